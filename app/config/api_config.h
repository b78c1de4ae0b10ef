// Which backend the application talks to, and the URLs built on it.
#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

class ApiConfig {
public:
    ApiConfig() = delete;

    static QStringList cloudBackendUrls();
    static QStringList localBackendUrls();
    static QString storagePublicOrigin();
    static QString storageBrowserOrigin();
    static QString uploadsBucket();
    static QString accountPictureOrigin();

    // Probes the candidates once and fixes the base URL; never fails.
    static QCoro::Task<void> initializeNetworking();

    static QString baseUrl();
    static QStringList fallbackUrls();
    static QString activeAuctionsUrl();
    static QString getAuctionBidUrl(qint64 auctionId);
    static QString getProductUrl(qint64 productId);
    static QString roventoOrdersUrl();

    static QStringList getImageUrlCandidates(const std::optional<QString> &reference);
    static QString getImageUrl(const std::optional<QString> &reference);

    // Tests: replace the candidate lists, the probe's time-out, and reset the probe's result.
    static void setCandidatesForTesting(QStringList cloud, QStringList local);
    static void setProbeTimeoutForTesting(std::chrono::milliseconds timeout);
    static void resetForTesting();
};
