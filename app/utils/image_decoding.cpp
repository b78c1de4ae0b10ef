#include "utils/image_decoding.h"

#include <QBuffer>
#include <QImageReader>

namespace ImageDecoding {

namespace {

std::optional<QImage> decodeBounded(const QByteArray &encoded, QSize bound, Fit fit, bool rasterOnly)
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
    QSize size = reader.size();
    // A GIF tells the size of its first frame, but decodes at the size of its logical screen
    // (bytes 6 to 9, little-endian), which may be far larger.
    if (reader.format() == "gif" && encoded.size() >= 10) {
        const auto word = [&encoded](int at) { return int(quint8(encoded[at])) | int(quint8(encoded[at + 1])) << 8; };
        size = size.expandedTo(QSize(word(6), word(8)));
    }
    // A format that cannot tell its size before decoding is not trusted with memory.
    if (!size.isValid() || size.isEmpty() || size.width() > maxSide || size.height() > maxSide
        || qint64(size.width()) * size.height() > maxPixels)
        return std::nullopt;
    const QSize scaled = scaledSizeFor(size, bound, fit);
    if (scaled != size)
        reader.setScaledSize(scaled);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // A picture larger than its header said lied about its size: refused.
    if (image.width() > scaled.width() || image.height() > scaled.height())
        return std::nullopt;
    return image;
}

} // namespace

QSize scaledSizeFor(QSize size, QSize bound, Fit fit)
{
    if (!size.isValid() || size.isEmpty() || !bound.isValid() || bound.isEmpty())
        return size;
    const QSize scaled = size.scaled(bound, fit == Fit::Cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    if (scaled.width() >= size.width() || scaled.height() >= size.height())
        return size;
    return scaled.expandedTo(QSize(1, 1));
}

std::optional<QImage> decode(const QByteArray &encoded, QSize bound, Fit fit)
{
    return decodeBounded(encoded, bound, fit, false);
}

std::optional<QImage> decodeRaster(const QByteArray &encoded, QSize bound, Fit fit)
{
    return decodeBounded(encoded, bound, fit, true);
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
