// The easing curves of the kit's animations, as the design gives them (cubic Béziers).
#pragma once

#include <QEasingCurve>

namespace kitCurves {

// Keep x1 and x2 within 0 … 1, so that each moment has a single progress value.
QEasingCurve cubicBezier(qreal x1, qreal y1, qreal x2, qreal y2);

// Like the accessors below, builds its curve on the first call and then hands out the same object,
// so the reference stays valid until the program ends.
inline const QEasingCurve &easeOut()
{
    static const QEasingCurve curve = cubicBezier(0.0, 0.0, 0.58, 1.0);
    return curve;
}
inline const QEasingCurve &easeInOut()
{
    // The control points mirror each other, so half the time gives half the way.
    static const QEasingCurve curve = cubicBezier(0.42, 0.0, 0.58, 1.0);
    return curve;
}
inline const QEasingCurve &easeOutCubic()
{
    static const QEasingCurve curve = cubicBezier(0.215, 0.61, 0.355, 1.0);
    return curve;
}
inline const QEasingCurve &easeInCubic()
{
    static const QEasingCurve curve = cubicBezier(0.55, 0.055, 0.675, 0.19);
    return curve;
}
inline const QEasingCurve &easeOutQuart()
{
    static const QEasingCurve curve = cubicBezier(0.165, 0.84, 0.44, 1.0);
    return curve;
}
inline const QEasingCurve &easeInQuart()
{
    static const QEasingCurve curve = cubicBezier(0.895, 0.03, 0.685, 0.22);
    return curve;
}

} // namespace kitCurves
