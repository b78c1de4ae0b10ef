// The glyphs of the merchant and driver windows (page icons, the split chip, the tab's cross,
// the user card's chevron), drawn as vector paths on a 24-unit grid so they are crisp at every
// size.
#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

enum class ShellGlyph {
    house, houseFilled,
    cube, cubeFilled,
    document, documentFilled,
    bubble, bubbleFilled,
    map, mapFilled,      // a folded map of three panels
    person, personFilled,
    splitColumnsFilled,  // a rectangle split into three columns
    cross,
    chevronRight,
};

// Draws `glyph` filling the square `box`.
void paintShellGlyph(QPainter &painter, ShellGlyph glyph, const QRectF &box, const QColor &colour);
