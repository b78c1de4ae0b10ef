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
    static QString businessUploadsBucket();
    // Texts that mark a chat attachment's address as one of an old host (see the deployment).
    static QStringList legacyImageHosts();
    static QStringList legacyPdfHosts();
    static QString accountPictureOrigin();

    // Probes the candidates once per process and fixes the base URL; never fails. Later calls
    // (also one made while the probe still runs) return at once.
    static QCoro::Task<void> initializeNetworking();

    static QString baseUrl();
    static QStringList fallbackUrls();
    static QString activeAuctionsUrl();
    static QString getAuctionBidUrl(qint64 auctionId);
    static QString getProductUrl(qint64 productId);
    static QString roventoOrdersUrl();

    static QStringList getImageUrlCandidates(const std::optional<QString> &reference);
    static QString getImageUrl(const std::optional<QString> &reference);

    // HTTPS anywhere; plain HTTP only to this machine, and only in a development build.
    static bool isAllowedBackendOrigin(const QString &origin);

    // A development build (see cmake/DeploySettings.cmake): it has the loopback candidates and
    // may send the session token over plain HTTP to this machine.
    static bool isDevelopmentBuild();
    // What the development server's health answer names as its `service`; a loopback candidate
    // that answers anything else is not taken (any local program can listen on its port).
    static constexpr const char *developmentServerName = "penvira-devserver";

    // Tests: replace the candidate lists, the probe's time-out and the base URL the probe would
    // have fixed; reset puts everything back to the deployment's values and an unprobed state.
    static void setCandidatesForTesting(QStringList cloud, QStringList local);
    static void setProbeTimeoutForTesting(std::chrono::milliseconds timeout);
    static void setBaseUrlForTesting(QString baseUrl);
    static void setDevelopmentBuildForTesting(bool developmentBuild);
    static void resetForTesting();
};
