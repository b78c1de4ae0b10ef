#include "shared/appearance/transform_effect.h"

#include <QPaintEngine>
#include <QPainter>
#include <QWidget>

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

void TransformEffect::drawAsItStands(QPainter *painter)
{
    m_picture = QPixmap();
    // drawSource() hands the widget the device this painter is open on, with no painter to share:
    // an effect nested inside it then opens a second painter on that device, which fails, and
    // its widget is not drawn. Rendering through this painter lets it share the painter.
    auto *widget = qobject_cast<QWidget *>(parent());
    QPaintEngine *engine = painter->paintEngine();
    if (!widget || widget->graphicsEffect() != this || !engine) {
        drawSource(painter);
        return;
    }
    // Only the part being repainted: the rest of a tall section is not asked to paint.
    QRegion region(widget->rect());
    if (const QRegion clip = engine->systemClip(); !clip.isEmpty())
        region &= painter->deviceTransform().inverted().map(clip);
    if (!region.isEmpty())
        widget->render(painter, QPoint(), region, QWidget::DrawChildren);
}

void TransformEffect::draw(QPainter *painter)
{
    if (atRest() || sourceBoundingRect(Qt::LogicalCoordinates).height() > maximumPictureHeight) {
        drawAsItStands(painter);
        return;
    }
    // A widget with no area (a title squeezed to nothing) has no picture to take.
    if (m_opacity <= 0 || sourceBoundingRect(Qt::LogicalCoordinates).isEmpty())
        return;
    QPoint origin;
    const QPixmap &pixmap = pictureOfSource(painter, &origin);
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

const QPixmap &TransformEffect::pictureOfSource(QPainter *painter, QPoint *origin)
{
    auto *widget = qobject_cast<QWidget *>(parent());
    if (!widget || widget->graphicsEffect() != this || !painter->device()) {
        m_picture = sourcePixmap(Qt::LogicalCoordinates, origin, QGraphicsEffect::NoPad);
        return m_picture;
    }
    // What sourcePixmap gives for a widget unpadded: its rectangle at the pixel ratio of the
    // device painted on, cleared, the widget and its children rendered into it.
    const qreal ratio = painter->device()->devicePixelRatio();
    const QSize pixels = widget->size() * ratio;
    // A picture someone else still holds would be copied, not drawn over.
    if (m_picture.size() != pixels || !m_picture.isDetached())
        m_picture = QPixmap(pixels);
    m_picture.setDevicePixelRatio(ratio);
    m_picture.fill(Qt::transparent);
    widget->render(&m_picture, QPoint(), QRegion(), QWidget::DrawChildren);
    *origin = QPoint();
    return m_picture;
}
