/*
 * Turns a progress value into geometry and paints it: markPath and pieces work out the shapes, and
 * the two paint methods only stroke or fill them. Nothing is kept between frames, so the caller
 * drives the animation by making a painter with the next progress.
 */
#include "auth/pages/driver_registration/driver_success_painters.h"
#include "shared/widgets/velkaro_paint.h"

#include <QPainter>

#include <cmath>
#include <numbers>
#include <random>

// On a 100 × 100 size, progress 0.25 ends halfway to B at (35, 60) and 0.75 halfway to C at (60,
// 50). Progress outside 0 to 1 is clamped.
QPainterPath CheckMarkPainter::markPath(QSizeF size, qreal progress)
{
    const qreal w = size.width();
    const qreal h = size.height();
    const QPointF a(0.25 * w, 0.5 * h);
    const QPointF b(0.45 * w, 0.7 * h);
    const QPointF c(0.75 * w, 0.3 * h);
    const qreal p = std::clamp(progress, 0.0, 1.0);
    QPainterPath path(a);
    if (p < 0.5) {
        path.lineTo(a + (b - a) * (2 * p));
    } else {
        path.lineTo(b);
        path.lineTo(b + (c - b) * (2 * p - 1));
    }
    return path;
}

void CheckMarkPainter::paint(QPainter &painter, QSizeF size) const
{
    QPen pen(m_color, 8);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(markPath(size, m_progress));
    painter.restore();
}

QList<ConfettiPainter::Piece> ConfettiPainter::pieces(QSizeF size) const
{
    // A fixed seed on every paint: each piece keeps its place, colour and base angle.
    std::mt19937 generator(42);
    // Dividing by 2^32 gives a value from 0 up to, but not including, 1.
    const auto fraction = [&generator] { return double(generator()) / 4294967296.0; };
    // All pieces share this height: on a page 800 high it runs from -50 through 425 to 900, so the
    // band starts and ends out of sight.
    const qreal y = m_progress * (size.height() + 150) - 50;
    QList<Piece> list;
    list.reserve(pieceCount);
    for (int i = 0; i < pieceCount; ++i) {
        // The order of the three draws matters: changing it, or adding one, rearranges every
        // piece.
        const double x = fraction();
        const double hue = fraction();
        const double angle = fraction();
        QColor color = QColor::fromHsvF(float(hue), 0.7f, m_light ? 0.8f : 0.9f);
        color.setAlphaF(0.8f);
        // Two full turns over the whole progress, plus a base angle of up to half a turn.
        list.append({QPointF(x * size.width(), y), m_progress * 4 * std::numbers::pi + angle * std::numbers::pi, color});
    }
    return list;
}

void ConfettiPainter::paint(QPainter &painter, QSizeF size) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const Piece &piece : pieces(size)) {
        painter.save();
        painter.translate(piece.centre);
        painter.rotate(piece.angle * 180 / std::numbers::pi);
        painter.setBrush(piece.color);
        VelkaroPaint::drawRoundedRect(painter, QRectF(-4, -6, 8, 12), 2, 2);
        painter.restore();
    }
    painter.restore();
}
