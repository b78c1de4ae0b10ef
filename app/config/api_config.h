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

    // Plain HTTP only to this machine; anything else needs HTTPS.
    static bool isAllowedBackendOrigin(const QString &origin);

    // Tests: replace the candidate lists, the probe's time-out and the base URL the probe would
    // have fixed; reset puts everything back to the deployment's values and an unprobed state.
    static void setCandidatesForTesting(QStringList cloud, QStringList local);
    static void setProbeTimeoutForTesting(std::chrono::milliseconds timeout);
    static void setBaseUrlForTesting(QString baseUrl);
    static void resetForTesting();
};
