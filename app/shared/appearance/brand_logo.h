// The brand's logo as the start-up and the splash draw it: dark ink for a light background,
// light ink for a dark one, decoded once and kept in the pixmap cache.
#pragma once

#include <QPixmap>

namespace BrandLogo {

// The logo for a light (or dark) background; a null pixmap when it cannot be decoded.
QPixmap forBackground(bool light);

// Decodes both logos into the cache (the light ink first); the resource path of the first one
// that cannot be decoded, or an empty text.
QString precache();

} // namespace BrandLogo
