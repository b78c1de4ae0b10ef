#include "modules/ravevidi/home/dashboard_rows.h"

#include <QPainter>
#include <QPainterPath>

namespace {

QColor ink(bool light, qreal alpha = 1.0)
{
    QColor colour = light ? Qt::black : Qt::white;
    colour.setAlphaF(float(alpha));
    return colour;
}

void paintCubeOutline(QPainter &painter, const QRectF &box, const QColor &colour)
{
    painter.save();
    painter.translate(box.topLeft());
    painter.scale(box.width() / 24, box.height() / 24);
    painter.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    const QPointF outline[] = {{12, 3}, {20, 7.5}, {20, 16.5}, {12, 21}, {4, 16.5}, {4, 7.5}};
    painter.drawPolygon(outline, 6);
    painter.drawLine(QPointF(4, 7.5), QPointF(12, 12));
    painter.drawLine(QPointF(20, 7.5), QPointF(12, 12));
    painter.drawLine(QPointF(12, 12), QPointF(12, 21));
    painter.restore();
}

} // namespace

void paintDashboardIcon(QPainter &painter, DashboardIcon icon, const QRectF &box, const QColor &colour)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    painter.scale(box.width() / 24, box.height() / 24);
    painter.setPen(QPen(colour, 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    switch (icon) {
    case DashboardIcon::bag: {
        painter.drawRoundedRect(QRectF(4.5, 8, 15, 13), 2.5, 2.5);
        QPainterPath handle;
        handle.moveTo(8.5, 10);
        handle.lineTo(8.5, 7);
        handle.arcTo(QRectF(8.5, 3.5, 7, 7), 180, -180);
        handle.lineTo(15.5, 10);
        painter.drawPath(handle);
        break;
    }
    case DashboardIcon::persons:
        painter.drawEllipse(QPointF(9, 8.5), 3.2, 3.2);
        painter.drawArc(QRectF(3, 13, 12, 10), 0, 180 * 16);
        painter.drawEllipse(QPointF(16.5, 9), 2.6, 2.6);
        painter.drawArc(QRectF(13, 14, 9, 8), 0, 180 * 16);
        break;
    case DashboardIcon::eye: {
        QPainterPath lids;
        lids.moveTo(2.5, 12);
        lids.quadTo(12, 3, 21.5, 12);
        lids.quadTo(12, 21, 2.5, 12);
        painter.drawPath(lids);
        painter.drawEllipse(QPointF(12, 12), 3, 3);
        break;
    }
    case DashboardIcon::calendar:
    case DashboardIcon::calendarMonth:
    case DashboardIcon::dateRange:
        painter.drawRoundedRect(QRectF(3.5, 5, 17, 15.5), 2.5, 2.5);
        painter.drawLine(QPointF(3.5, 9.5), QPointF(20.5, 9.5));
        painter.drawLine(QPointF(8, 3), QPointF(8, 6.5));
        painter.drawLine(QPointF(16, 3), QPointF(16, 6.5));
        if (icon == DashboardIcon::calendarMonth) {
            painter.drawLine(QPointF(7.5, 13), QPointF(16.5, 13));
            painter.drawLine(QPointF(7.5, 16.5), QPointF(13, 16.5));
        } else if (icon == DashboardIcon::dateRange) {
            painter.drawLine(QPointF(7.5, 14.5), QPointF(16.5, 14.5));
        }
        break;
    case DashboardIcon::note:
        painter.drawRoundedRect(QRectF(5, 3.5, 14, 17), 2, 2);
        painter.drawLine(QPointF(8.5, 8.5), QPointF(15.5, 8.5));
        painter.drawLine(QPointF(8.5, 12), QPointF(15.5, 12));
        painter.drawLine(QPointF(8.5, 15.5), QPointF(12.5, 15.5));
        break;
    case DashboardIcon::infinity: {
        QPainterPath loop;
        loop.moveTo(12, 12);
        loop.cubicTo(9, 7, 3, 8, 3, 12);
        loop.cubicTo(3, 16, 9, 17, 12, 12);
        loop.cubicTo(15, 7, 21, 8, 21, 12);
        loop.cubicTo(21, 16, 15, 17, 12, 12);
        painter.drawPath(loop);
        break;
    }
    case DashboardIcon::history:
        painter.drawArc(QRectF(4, 4, 16, 16), 200 * 16, -320 * 16);
        painter.drawLine(QPointF(12, 8), QPointF(12, 12));
        painter.drawLine(QPointF(12, 12), QPointF(15, 14));
        painter.drawLine(QPointF(3, 9), QPointF(4.6, 11.8));
        break;
    case DashboardIcon::cube:
        painter.restore();
        paintCubeOutline(painter, box, colour);
        return;
    }
    painter.restore();
}

TopProductRow::TopProductRow(int rank, QString title, QImage image, QString views, bool isLight, QWidget *parent)
    : QWidget(parent), m_rank(rank), m_title(std::move(title)), m_image(std::move(image)), m_views(std::move(views)),
      m_light(isLight)
{
    setObjectName(QStringLiteral("topProductRow"));
    setFixedHeight(64);
}

void TopProductRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QFont rank = font();
    rank.setPixelSize(14);
    rank.setWeight(QFont::DemiBold);
    painter.setFont(rank);
    painter.setPen(ink(m_light, 0.4));
    painter.drawText(QRectF(16, 0, 24, height()), Qt::AlignCenter, QString::number(m_rank));

    const QRectF tile(48, (height() - 48) / 2.0, 48, 48);
    QPainterPath rounded;
    rounded.addRoundedRect(tile, 10, 10);
    painter.fillPath(rounded, ink(m_light, 0.05));
    if (!m_image.isNull()) {
        painter.save();
        painter.setClipPath(rounded);
        painter.drawImage(tile, m_image);
        painter.restore();
    } else {
        paintCubeOutline(painter, tile.adjusted(14, 14, -14, -14), ink(m_light, 0.3));
    }

    QFont views = font();
    views.setPixelSize(13);
    painter.setFont(views);
    const int viewsWidth = painter.fontMetrics().horizontalAdvance(m_views);
    const QRectF viewsBox(width() - 16 - viewsWidth, 0, viewsWidth, height());
    painter.setPen(ink(m_light, 0.6));
    painter.drawText(viewsBox, Qt::AlignVCenter | Qt::AlignRight, m_views);
    const QRectF eye(viewsBox.left() - 22, (height() - 16) / 2.0, 16, 16);
    paintDashboardIcon(painter, DashboardIcon::eye, eye, ink(m_light, 0.6));

    QFont title = font();
    title.setPixelSize(15);
    title.setWeight(QFont::DemiBold);
    painter.setFont(title);
    painter.setPen(ink(m_light));
    const QRectF titleBox(tile.right() + 12, 0, eye.left() - 12 - (tile.right() + 12), height());
    painter.drawText(titleBox, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(m_title, Qt::ElideRight, int(titleBox.width())));
}
