/*
 * Derives colours and fonts from the widget passed as context; without one, the result is that of
 * a light theme and the default font.
 */
#include "shared/widgets/kit_palette.h"

#include "shared/appearance/appearance_controller.h"

#include <QWidget>

bool kitPalette::isDark(const QWidget *context)
{
    // The limit itself counts as light.
    return context != nullptr && context->palette().color(QPalette::Window).lightnessF() < 0.5;
}

QColor kitPalette::ink(const QWidget *context)
{
    return isDark(context) ? QColor(Qt::white) : QColor(Qt::black);
}

QColor kitPalette::withOpacity(QColor colour, qreal opacity)
{
    colour.setAlphaF(float(qBound<qreal>(0, opacity, 1)));
    return colour;
}

QFont kitPalette::font(const QWidget *context, qreal pixelSize, int weight)
{
    // Works on a copy, so the widget keeps its own font. A size of 13 at a scale of 1.3 gives
    // 16.9, rounded to 17.
    QFont font = context != nullptr ? context->font() : QFont();
    // The application font already follows the text size; pixel sizes here are the design's.
    font.setPixelSize(qMax(1, qRound(pixelSize * AppearanceController::instance().textScale())));
    font.setWeight(QFont::Weight(weight));
    return font;
}
