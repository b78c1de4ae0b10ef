// Draws a widget faded, scaled about an anchor and shifted: the entrance of a section or a
// bubble. The widget keeps its place in the layout; only its picture moves, and it may be
// drawn up to `overflow` beyond its bounds (so a slide from outside is not cut off).
// An effect at rest (opacity 1, scale 1, no shift) can be removed; `atRest` tells when. A widget
// taller than `maximumPictureHeight` (a long list) is drawn as it stands: taking its picture on
// every frame would cost more than the look is worth.
#pragma once

#include "shared/appearance/staggered_entrance.h"

#include <QGraphicsEffect>
#include <QPixmap>
#include <QPointF>

class TransformEffect final : public QGraphicsEffect {
    Q_OBJECT

public:
    static constexpr int maximumPictureHeight = 4000;

    explicit TransformEffect(QObject *parent = nullptr, qreal overflow = 40);

    // `anchor` in fractions of the widget's size ((0.5, 1) is its bottom centre).
    void setLook(qreal opacity, qreal scale, QPointF anchor, QPointF offset);
    void setEntrance(const SectionEntrance &entrance);
    bool atRest() const;

    qreal opacity() const { return m_opacity; }
    qreal scale() const { return m_scale; }
    QPointF offset() const { return m_offset; }

    QRectF boundingRectFor(const QRectF &rect) const override;

protected:
    void draw(QPainter *painter) override;

private:
    void drawAsItStands(QPainter *painter);
    // The widget's picture for this frame, as sourcePixmap takes it, drawn into the memory of
    // the last frame's picture when it has the same size.
    const QPixmap &pictureOfSource(QPainter *painter, QPoint *origin);

    qreal m_overflow;
    qreal m_opacity = 1;
    qreal m_scale = 1;
    QPointF m_anchor{0.5, 0.5};
    QPointF m_offset;
    // Kept while the look changes: the system hands fresh memory out page by page on first
    // write, and a picture taken anew every frame of an entrance paid that on every frame.
    QPixmap m_picture;
};
