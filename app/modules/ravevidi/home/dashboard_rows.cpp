#include "modules/ravevidi/home/dashboard_rows.h"

#include "platform/haptics.h"
#include "platform/platform.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

QColor ink(bool light, qreal alpha = 1.0)
{
    QColor colour = light ? Qt::black : Qt::white;
    colour.setAlphaF(float(alpha));
    return colour;
}

void paintBars(QPainter &painter, const QRectF &box, const QColor &colour)
{
    const qreal w = box.width() / 5;
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    const qreal heights[] = {0.45, 0.8, 0.6};
    for (int i = 0; i < 3; ++i) {
        const qreal h = box.height() * heights[i];
        painter.drawRoundedRect(QRectF(box.left() + i * 2 * w, box.bottom() - h, w, h), w / 2, w / 2);
    }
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
        painter.drawRoundedRect(QRectF(3.5, 5, 17, 15.5), 2.5, 2.5);
        painter.drawLine(QPointF(3.5, 9.5), QPointF(20.5, 9.5));
        painter.drawLine(QPointF(8, 3), QPointF(8, 6.5));
        painter.drawLine(QPointF(16, 3), QPointF(16, 6.5));
        break;
    }
    painter.restore();
}

DashboardFigureRow::DashboardFigureRow(DashboardIcon icon, QWidget *parent) : QWidget(parent), m_icon(icon)
{
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(56);
}

void DashboardFigureRow::setTexts(const QString &label, const QString &figure)
{
    m_label = label;
    m_figure = figure;
    update();
}

void DashboardFigureRow::setLight(bool isLight)
{
    m_light = isLight;
    update();
}

void DashboardFigureRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_hovered) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink(m_light, 0.04));
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }
    const QRectF iconBox(8, (height() - 40) / 2.0, 40, 40);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink(m_light, 0.06));
    painter.drawRoundedRect(iconBox, 10, 10);
    paintDashboardIcon(painter, m_icon, iconBox.adjusted(10, 10, -10, -10), ink(m_light));

    QFont title = font();
    title.setPixelSize(16);
    title.setWeight(QFont::Bold);
    painter.setFont(title);
    painter.setPen(ink(m_light));
    painter.drawText(QRectF(iconBox.right() + 12, 0, width() / 2.0, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);

    const QRectF bars(width() - 8 - 14, (height() - 14) / 2.0, 14, 14);
    paintBars(painter, bars, ink(m_light, 0.3));
    QFont figure = font();
    figure.setPixelSize(16);
    figure.setWeight(QFont::DemiBold);
    painter.setFont(figure);
    painter.setPen(ink(m_light));
    painter.drawText(QRectF(0, 0, bars.left() - 10, height()), Qt::AlignVCenter | Qt::AlignRight, m_figure);
}

void DashboardFigureRow::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    update();
}

void DashboardFigureRow::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

void DashboardFigureRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Platform::haptics().lightImpact();
        emit tapped();
    }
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
