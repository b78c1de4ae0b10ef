// A soft drop shadow around a rounded box, drawn from a cached nine-patch so an animation
// frame costs a few image blits.
#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>

class QPainter;

// `blurRadius` as designers give it (the shadow fades out over about that distance).
void paintBoxShadow(QPainter &painter, const QRectF &box, qreal cornerRadius, const QColor &colour,
                    QPointF offset, qreal blurRadius);
// How far beyond the box (offset included) the shadow reaches.
qreal boxShadowExtent(qreal blurRadius, QPointF offset);
