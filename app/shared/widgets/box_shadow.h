// A soft drop shadow around a rounded box, drawn from a cached nine-patch so an animation
// frame costs a few image blits.
#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>

class QPainter;

// `blurRadius` as designers give it (the shadow fades out over about that distance). Only the
// part around the box is drawn, not what lies under it: draw the box on top.
void paintBoxShadow(QPainter &painter, const QRectF &box, qreal cornerRadius, const QColor &colour,
                    QPointF offset, qreal blurRadius);
// How far beyond the box (offset included) the shadow reaches.
qreal boxShadowExtent(qreal blurRadius, QPointF offset);
