/*
 * Paints one product row by hand: rank, rounded picture tile, title, and the view count with an
 * eye icon. The layout is worked out anew in each paint from both edges inwards, and the title
 * gets the width left between them.
 */
#include "modules/ravevidi/home/dashboard_rows.h"

#include "shared/widgets/velkaro_theme.h"

#include <QPainter>
#include <QPainterPath>

TopProductRow::TopProductRow(int rank, QString title, QImage image, QString views, QWidget *parent)
    : QWidget(parent), m_rank(rank), m_title(std::move(title)), m_image(std::move(image)), m_views(std::move(views))
{
    setObjectName(QStringLiteral("topProductRow"));
    setFixedHeight(64);
}

void TopProductRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setFont(VelkaroTheme::font(14, 600));
    painter.setPen(VelkaroTheme::inkAt(this, 0.4));
    painter.drawText(QRectF(16, 0, 24, height()), Qt::AlignCenter, QString::number(m_rank));

    const QRectF tile(48, (height() - 48) / 2.0, 48, 48);
    QPainterPath rounded;
    rounded.addRoundedRect(tile, 10, 10);
    painter.fillPath(rounded, VelkaroTheme::inkAt(this, 0.05));
    if (!m_image.isNull()) {
        // The rounded clip must not outlive the picture, or the texts drawn later would be cut to
        // the tile; restore() lifts it.
        painter.save();
        painter.setClipPath(rounded);
        painter.drawImage(tile, m_image);
        painter.restore();
    } else {
        paintIcon(painter, tile, VelkaroIcons::inventory, 22, VelkaroTheme::inkAt(this, 0.3));
    }

    painter.setFont(VelkaroTheme::font(13));
    // Measured after the 13 font is set, since the eye and the title are placed from this width.
    const int viewsWidth = painter.fontMetrics().horizontalAdvance(m_views);
    const QRectF viewsBox(width() - 16 - viewsWidth, 0, viewsWidth, height());
    const QColor muted = VelkaroTheme::inkAt(this, 0.6);
    painter.setPen(muted);
    painter.drawText(viewsBox, Qt::AlignVCenter | Qt::AlignRight, m_views);
    const QRectF eye(viewsBox.left() - 22, (height() - 16) / 2.0, 16, 16);
    paintIcon(painter, eye, VelkaroIcons::visibility, 16, muted);

    painter.setFont(VelkaroTheme::font(15, 600));
    painter.setPen(VelkaroTheme::inkAt(this, 1.0));
    // At a width of 320 with views 40 wide, the eye starts at 242 and the title runs from 108 to
    // 230.
    const QRectF titleBox(tile.right() + 12, 0, eye.left() - 12 - (tile.right() + 12), height());
    painter.drawText(titleBox, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(m_title, Qt::ElideRight, int(titleBox.width())));
}
