#include "utils/image_decoding.h"

#include <QBuffer>
#include <QImageReader>

namespace ImageDecoding {

namespace {

std::optional<QImage> decodeBounded(const QByteArray &encoded, QSize fitWithin, bool rasterOnly)
{
    if (encoded.isEmpty() || encoded.size() > maxEncodedBytes)
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(encoded);
    buffer.open(QIODevice::ReadOnly);
    static const QList<QByteArray> rasterFormats{"png", "jpeg", "jpg", "gif", "webp", "bmp"};
    if (rasterOnly && !rasterFormats.contains(QImageReader::imageFormat(&buffer)))
        return std::nullopt;
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // A format that cannot tell its size before decoding is not trusted with memory.
    if (!size.isValid() || size.isEmpty() || size.width() > maxSide || size.height() > maxSide
        || qint64(size.width()) * size.height() > maxPixels)
        return std::nullopt;
    if (fitWithin.isValid() && !fitWithin.isEmpty()
        && (size.width() > fitWithin.width() || size.height() > fitWithin.height()))
        reader.setScaledSize(size.scaled(fitWithin, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

} // namespace

std::optional<QImage> decode(const QByteArray &encoded, QSize fitWithin)
{
    return decodeBounded(encoded, fitWithin, false);
}

std::optional<QImage> decodeRaster(const QByteArray &encoded, QSize fitWithin)
{
    return decodeBounded(encoded, fitWithin, true);
}

std::optional<QByteArray> base64(QStringView text)
{
    const QString trimmed = text.trimmed().toString();
    for (QChar c : trimmed) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
    }
    auto decoded = QByteArray::fromBase64Encoding(trimmed.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return decoded.decoded;
}

} // namespace ImageDecoding
