// Pictures that arrive as bytes from outside (a backend record, a data URI, a download) decoded
// with a bound: a picture whose header claims more than `maxSide` pixels on a side or more than
// `maxPixels` in all is refused before any pixel is decoded, and the rest are decoded already
// scaled down to the size they are shown at, so a hostile or merely huge picture can neither
// exhaust memory nor stall the window.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QStringView>
#include <optional>

namespace ImageDecoding {

inline constexpr int maxSide = 8192;
inline constexpr qint64 maxPixels = 40'000'000;
// Larger inputs are not even looked at.
inline constexpr qsizetype maxEncodedBytes = 32 * 1024 * 1024;

// How a picture meets the size it is decoded for: fitting within it, or covering it (the
// shorter side reaches the box; a view that fills its box and cuts the rest draws it sharp).
// Either way the aspect is kept and a picture is never enlarged.
enum class Fit { Within, Cover };

// The picture of `encoded` at `bound` (an empty size keeps the picture's own); nothing when it
// is no picture, too large, or broken.
std::optional<QImage> decode(const QByteArray &encoded, QSize bound = {}, Fit fit = Fit::Within);

// The same for pictures in a raster format only (PNG, JPEG, GIF, WebP, BMP): markup that an
// image plug-in could render (SVG) is not taken from outside.
std::optional<QImage> decodeRaster(const QByteArray &encoded, QSize bound = {}, Fit fit = Fit::Within);

// The size a picture of `size` is decoded at for `bound` (see above).
QSize scaledSizeFor(QSize size, QSize bound, Fit fit);

// Standard Base64 text decoded strictly: nothing for any character outside the alphabet.
std::optional<QByteArray> base64(QStringView text);

} // namespace ImageDecoding
