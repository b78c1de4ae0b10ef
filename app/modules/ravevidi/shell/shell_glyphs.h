// The glyphs of the merchant window (page icons, split and tab actions), drawn as vector paths
// on a 24-unit grid so they are crisp at every size and need no font.
#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

enum class ShellGlyph {
    house, houseFilled,
    cube, cubeFilled,
    document, documentFilled,
    bubble, bubbleFilled,
    person, personFilled,
    splitColumns,        // a rectangle split into three columns
    splitColumnsFilled,
    rectangle,
    plus,
    cross,
    chevronRight,
    circleArrowRight,    // a filled circle with a right arrow
    circleCross,         // a filled circle with a bold cross
};

// Draws `glyph` filling the square `box`.
void paintShellGlyph(QPainter &painter, ShellGlyph glyph, const QRectF &box, const QColor &colour);
