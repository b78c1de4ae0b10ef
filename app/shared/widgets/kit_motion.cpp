/*
 * Builds an easing curve from its two inner control points; the ends stay at (0, 0) and (1, 1).
 */
#include "shared/widgets/kit_motion.h"

#include <QPointF>

QEasingCurve kitCurves::cubicBezier(qreal x1, qreal y1, qreal x2, qreal y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1.0, 1.0));
    return curve;
}
