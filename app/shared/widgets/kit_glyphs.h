// The few glyphs of banners, sheets and desktop tabs, drawn as vector paths on the 24-unit
// grid of the Material icons, so they are crisp at every size and need no font.
#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

enum class KitGlyph {
    checkCircle,     // a tick in a filled circle
    error,           // an exclamation mark in a filled circle
    warning,         // an exclamation mark in a triangle
    info,            // the letter i in a filled circle
    close,           // ×
    fullscreen,      // four corners pointing outwards
    fullscreenExit,  // four corners pointing inwards
    stackedCards,    // two overlapping cards
    windowSidebar,   // a window with a right-hand sidebar
};

// Draws `glyph` filling the square `box` (the 24-unit grid scaled to it).
void paintKitGlyph(QPainter &painter, KitGlyph glyph, const QRectF &box, const QColor &colour);
