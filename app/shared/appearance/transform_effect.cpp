#include "shared/appearance/transform_effect.h"

#include <QPainter>

TransformEffect::TransformEffect(QObject *parent, qreal overflow) : QGraphicsEffect(parent), m_overflow(overflow) {}

void TransformEffect::setLook(qreal opacity, qreal scale, QPointF anchor, QPointF offset)
{
    if (qFuzzyCompare(m_opacity, opacity) && qFuzzyCompare(m_scale, scale) && m_anchor == anchor && m_offset == offset)
        return;
    m_opacity = opacity;
    m_scale = scale;
    m_anchor = anchor;
    m_offset = offset;
    update();
}

void TransformEffect::setEntrance(const SectionEntrance &entrance)
{
    setLook(entrance.opacity, entrance.scale, QPointF(0.5, entrance.anchoredAtBottom ? 1.0 : 0.0),
            QPointF(0, entrance.offsetY));
}

bool TransformEffect::atRest() const
{
    return qFuzzyCompare(m_opacity, 1.0) && qFuzzyCompare(m_scale, 1.0) && m_offset.isNull();
}

QRectF TransformEffect::boundingRectFor(const QRectF &rect) const
{
    return rect.adjusted(-m_overflow, -m_overflow, m_overflow, m_overflow);
}

void TransformEffect::draw(QPainter *painter)
{
    if (atRest() || sourceBoundingRect(Qt::LogicalCoordinates).height() > maximumPictureHeight) {
        drawSource(painter);
        return;
    }
    if (m_opacity <= 0)
        return;
    QPoint origin;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &origin, QGraphicsEffect::NoPad);
    const QRectF bounds = sourceBoundingRect(Qt::LogicalCoordinates);
    const QPointF anchor(bounds.left() + bounds.width() * m_anchor.x(), bounds.top() + bounds.height() * m_anchor.y());
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setOpacity(painter->opacity() * m_opacity);
    painter->translate(m_offset + anchor);
    painter->scale(m_scale, m_scale);
    painter->translate(-anchor);
    painter->drawPixmap(origin, pixmap);
    painter->restore();
}
