// What lies behind a floating panel, frosted: the widget below is drawn small and stretched back
// over the panel, so shapes and colours come through and text does not. Draw the panel's own
// translucent surface on top.
#pragma once

#include <QRectF>

class QPainter;
class QWidget;

// Paints `behind`'s content under `area` (in `panel`'s coordinates) onto `painter`, which
// paints `panel`. `behind` must not be `panel` or one of its ancestors or children; nothing is
// drawn when it is hidden or does not lie under the area.
void paintFrostedBackdrop(QPainter &painter, const QWidget &panel, const QRectF &area, QWidget *behind);
