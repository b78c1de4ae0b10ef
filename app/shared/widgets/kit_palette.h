// Light or dark at a view, its ink colour and the kit's fonts, read from the view's palette
// and the text scale in force.
#pragma once

#include <QColor>
#include <QFont>

class QWidget;

namespace kitPalette {

// True where the view's window colour is dark (the dark theme, or a dark subtree).
bool isDark(const QWidget *context);
// Black on a light theme, white on a dark one.
QColor ink(const QWidget *context);
// `colour` with its alpha replaced by `opacity` (0 … 1).
QColor withOpacity(QColor colour, qreal opacity);
// The view's font at `pixelSize` logical pixels times the text scale in force, in `weight`.
QFont font(const QWidget *context, qreal pixelSize, int weight);

} // namespace kitPalette
