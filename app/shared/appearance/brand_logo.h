// The brand's logo as the start-up and the splash draw it: dark ink for a light background,
// light ink for a dark one, decoded once at the width those screens draw it and kept.
#pragma once

#include <QPixmap>

namespace BrandLogo {

// The width the start-up and the splash draw the logo at, in logical pixels.
constexpr int drawnWidth = 220;

// The logo for a light (or dark) background, `drawnWidth` logical pixels wide at the
// application's device pixel ratio; a null pixmap when it cannot be decoded.
QPixmap forBackground(bool light);

// Decodes both logos into the cache (the light ink first); the resource path of the first one
// that cannot be decoded, or an empty text.
QString precache();

} // namespace BrandLogo
