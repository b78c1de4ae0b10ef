/*
 * Computes how far a section has entered for a given animation value and paints the section's
 * widget accordingly. The progress function delays and rescales the value, sectionEntranceAt()
 * eases it into opacity, offset and scale, and the effect draws a pixmap of its source with that
 * frame. Whoever runs the animation drives it through setValue().
 */
#include "modules/ravevidi/account/section_entrance.h"

#include "shared/widgets/velkaro_theme.h"

#include <QPainter>

#include <algorithm>

namespace {

constexpr double travel = 30;

} // namespace

double sectionEntranceProgress(double value, int index)
{
    // Section 5 has delay 0.4 and span 0.6, so at value 0.7 its progress is 0.3 / 0.6 = 0.5. The
    // lower bound of 0.1 keeps the divisor above zero for high indexes.
    const double delay = 0.08 * index;
    const double span = std::clamp(1.0 - delay, 0.1, 1.0);
    const double progressed = std::clamp(value - delay, 0.0, 1.0);
    return progressed > 0 ? std::clamp(progressed / span, 0.0, 1.0) : 0.0;
}

SectionEntranceFrame sectionEntranceAt(double value, int index, bool fromBelow)
{
    static const QEasingCurve curve = VelkaroTheme::easeOutCubic();
    const double eased = curve.valueForProgress(sectionEntranceProgress(value, index));
    return {eased, (fromBelow ? travel : -travel) * (1.0 - eased), 0.95 + 0.05 * eased};
}

SectionEntranceEffect::SectionEntranceEffect(int index, bool fromBelow, QObject *parent)
    : QGraphicsEffect(parent), m_index(index), m_fromBelow(fromBelow)
{
}

void SectionEntranceEffect::setValue(double value)
{
    if (value == m_value)
        return;
    m_value = value;
    update();
}

QRectF SectionEntranceEffect::boundingRectFor(const QRectF &sourceRect) const
{
    // Leaves room for the full travel both ways; otherwise a shifted picture would be clipped.
    return sourceRect.adjusted(0, -travel, 0, travel);
}

void SectionEntranceEffect::draw(QPainter *painter)
{
    const SectionEntranceFrame now = frame();
    if (now.opacity <= 0)
        return;
    QPoint offset;
    const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (picture.isNull())
        return;
    const QRectF box(offset, picture.deviceIndependentSize());
    // Grows about its bottom centre when it rises from below, about its top centre otherwise.
    const QPointF anchor(box.center().x(), m_fromBelow ? box.bottom() : box.top());
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setOpacity(painter->opacity() * now.opacity);
    painter->translate(0, now.offsetY);
    painter->translate(anchor);
    painter->scale(now.scale, now.scale);
    painter->translate(-anchor);
    painter->drawPixmap(box.topLeft(), picture);
    painter->restore();
}
