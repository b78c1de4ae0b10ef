// Image references of the account page (a logo, an avatar: an address, a path on the backend, a
// bare file name, a data URI or SVG markup) turned into what can be shown.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

namespace AccountImages {

// The addresses to try, in order: none for a blank reference, a data URI alone, otherwise the
// backend's candidates (`ApiConfig::getImageUrlCandidates`).
QStringList imageUrlCandidates(const QString &reference);
// One address: a data URI or an absolute address unchanged, else the first candidate.
QString imageUrl(const QString &reference);
// A reference the views draw as the person icon: blank, or SVG markup.
bool showsPlaceholder(const QString &reference);
// The picture of a "data:image" reference (the Base64 text after its last comma), decoded to
// cover `shownSize` (device pixels; empty: its own size) under the bounds of `ImageDecoding`;
// nothing when it is no such reference or no raster picture within them.
std::optional<QImage> dataImage(const QString &reference, QSize shownSize = {});

} // namespace AccountImages
