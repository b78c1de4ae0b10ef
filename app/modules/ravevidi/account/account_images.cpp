#include "modules/ravevidi/account/account_images.h"

#include "config/api_config.h"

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
    const QStringList candidates = imageUrlCandidates(trimmed);
    return candidates.isEmpty() ? ApiConfig::getImageUrl(trimmed) : candidates.first();
}

bool showsPlaceholder(const QString &reference)
{
    const QString trimmed = reference.trimmed();
    return trimmed.isEmpty() || trimmed.startsWith(u"<svg"_s);
}

std::optional<QImage> dataImage(const QString &reference)
{
    const QString trimmed = reference.trimmed();
    if (!trimmed.startsWith(u"data:image"_s))
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(trimmed.section(u',', -1).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    QImage image = QImage::fromData(decoded.decoded);
    if (image.isNull())
        return std::nullopt;
    return image;
}

} // namespace AccountImages
