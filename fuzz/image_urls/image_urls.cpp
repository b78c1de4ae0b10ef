// Image references from records become URL candidates: never an empty or untrimmed entry,
// never one twice (except the two driver-profile places the rules list), none at all only for
// a blank reference; and the plain-HTTP rule for backend origins.
#include "fuzz_support.h"

#include "config/api_config.h"

#include <QHostAddress>
#include <QSet>
#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    ApiConfig::resetForTesting();
    ApiConfig::setCandidatesForTesting({QStringLiteral("https://cloud.test"), QStringLiteral("https://cloud2.test")}, {});
    if (input.flag())
        ApiConfig::setBaseUrlForTesting(QStringLiteral("http://127.0.0.1:3006"));

    const QString reference = input.text();
    const QStringList candidates = ApiConfig::getImageUrlCandidates(reference);
    FUZZ_CHECK(candidates.isEmpty() == reference.trimmed().isEmpty());
    FUZZ_CHECK(ApiConfig::getImageUrl(reference) == (candidates.isEmpty() ? QString() : candidates.first()));
    FUZZ_CHECK(ApiConfig::getImageUrlCandidates(std::nullopt).isEmpty());
    const bool driverProfile = reference.trimmed().startsWith(QStringLiteral("driver-profile-"))
        || reference.trimmed().startsWith(QStringLiteral("rovento-profile-"));
    for (const QString &candidate : candidates) {
        FUZZ_CHECK(!candidate.isEmpty());
        FUZZ_CHECK(candidate == candidate.trimmed());
    }
    if (!driverProfile)
        FUZZ_CHECK(QSet<QString>(candidates.begin(), candidates.end()).size() == candidates.size());

    const QString origin = input.text();
    ApiConfig::setDevelopmentBuildForTesting(input.flag());
    if (ApiConfig::isAllowedBackendOrigin(origin)) {
        const QUrl url(origin);
        FUZZ_CHECK(!url.host().isEmpty());
        if (url.scheme() != u"https") {
            FUZZ_CHECK(ApiConfig::isDevelopmentBuild() && url.scheme() == u"http");
            FUZZ_CHECK(url.host() == u"localhost" || QHostAddress(url.host()).isLoopback());
        }
    }
    return 0;
}
