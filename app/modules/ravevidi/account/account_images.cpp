/*
 * Sorts a trimmed image reference by its prefix into a placeholder, an inline picture or addresses
 * that ApiConfig builds. Each function trims for itself, so callers may pass the raw field text.
 */
#include "modules/ravevidi/account/account_images.h"

#include "config/api_config.h"
#include "utils/image_decoding.h"

using namespace Qt::Literals::StringLiterals;

namespace AccountImages {

QStringList imageUrlCandidates(const QString &reference)
{
    const QString trimmed = reference.trimmed();
    if (trimmed.isEmpty())
        return {};
    if (trimmed.startsWith(u"data:"_s))
        return {trimmed};
    return ApiConfig::getImageUrlCandidates(trimmed);
}

QString imageUrl(const QString &reference)
{
    const QString trimmed = reference.trimmed();
    if (trimmed.startsWith(u"data:"_s) || trimmed.contains(u"http://"_s) || trimmed.contains(u"https://"_s))
        return trimmed;
    // A blank reference has no candidates, so ApiConfig::getImageUrl answers for it; otherwise the
    // first candidate wins.
    const QStringList candidates = imageUrlCandidates(trimmed);
    return candidates.isEmpty() ? ApiConfig::getImageUrl(trimmed) : candidates.first();
}

bool showsPlaceholder(const QString &reference)
{
    const QString trimmed = reference.trimmed();
    return trimmed.isEmpty() || trimmed.startsWith(u"<svg"_s);
}

std::optional<QImage> dataImage(const QString &reference, QSize shownSize)
{
    const QString trimmed = reference.trimmed();
    if (!trimmed.startsWith(u"data:image"_s))
        return std::nullopt;
    // "data:image/png;base64,AAAA" passes on "AAAA". Without a comma lastIndexOf gives -1, so
    // mid(0) passes the whole text to the decoder.
    const std::optional<QByteArray> bytes = ImageDecoding::base64(QStringView(trimmed).mid(trimmed.lastIndexOf(u',') + 1));
    if (!bytes)
        return std::nullopt;
    return ImageDecoding::decodeRaster(*bytes, shownSize, ImageDecoding::Fit::Cover);
}

} // namespace AccountImages
