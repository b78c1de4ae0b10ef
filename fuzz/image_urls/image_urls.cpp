// Image references from records become URL candidates: never an empty or untrimmed entry,
// never one twice (except the two driver-profile places the rules list), none at all only for
// a blank reference; the plain-HTTP rule for backend origins; what the media loader would
// fetch (http and https only) and what it takes from a data address.
#include "fuzz_support.h"

#include "config/api_config.h"
#include "shared/media/media_loader.h"
#include "utils/image_decoding.h"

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
    for (const QString &candidate : MediaLoader::allowedOnly(candidates, MediaLoader::Use::Avatar)) {
        const QUrl url(candidate, QUrl::StrictMode);
        FUZZ_CHECK(url.scheme() == u"https" || url.scheme() == u"http");
        FUZZ_CHECK(MediaLoader::isAllowed(url, MediaLoader::Use::Avatar));
    }
    if (const std::optional<QByteArray> bytes = MediaLoader::dataUrlBytes(reference)) {
        FUZZ_CHECK(MediaLoader::isDataUrl(reference));
        FUZZ_CHECK(reference.trimmed().startsWith(u"data:image/", Qt::CaseInsensitive));
    }
    // Read last, so the seeds written before these checks keep their meaning.
    const auto side = [&input] {
        const int high = input.byte();
        return high << 8 | input.byte();
    };
    const int shownWidth = side();
    const int shownHeight = side();
    const int width = side();
    const QSize claimed(width, side());
    const QSize shown(shownWidth, shownHeight);
    for (const ImageDecoding::Fit fit : {ImageDecoding::Fit::Within, ImageDecoding::Fit::Cover}) {
        const QSize scaled = ImageDecoding::scaledSizeFor(claimed, shown, fit);
        FUZZ_CHECK(scaled.width() <= claimed.width() && scaled.height() <= claimed.height());
    }
    return 0;
}
