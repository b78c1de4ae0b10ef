/*
 * Paints a list row by hand and turns a left release inside it into a tapped signal with a light
 * haptic. The setters and the hover events only store state and ask for a repaint, so the whole
 * look is worked out in paintEvent. There the right-hand content is measured first, because it
 * decides how much width the title may take before it is elided.
 */
#include "modules/ravevidi/shell/list_row.h"

#include "platform/haptics.h"
#include "platform/platform.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

// The icon painter is called on each paint without a check, so it must hold a callable; an empty
// std::function would throw there.
ListRow::ListRow(IconPainter icon, QString title, bool isLight, QWidget *parent)
    : QWidget(parent), m_icon(std::move(icon)), m_title(std::move(title)), m_light(isLight)
{
    setObjectName(QStringLiteral("listRow"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(52);
}

void ListRow::setFigure(const QString &figure)
{
    m_figure = figure;
    update();
}

void ListRow::setTitle(const QString &title)
{
    m_title = title;
    update();
}

void ListRow::setLight(bool isLight)
{
    m_light = isLight;
    update();
}

void ListRow::setAccent(std::optional<QColor> colour, bool checked)
{
    m_accent = colour;
    m_checked = checked;
    update();
}

void ListRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ink = m_light ? Qt::black : Qt::white;
    if (m_hovered) {
        QColor hover = ink;
        hover.setAlphaF(0.05f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(hover);
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }
    // The accent reaches the icon, the title and the tick, while the hover fill, the icon's box
    // and the figure keep the theme's ink.
    const QColor content = m_accent.value_or(ink);
    QColor fill = ink;
    fill.setAlphaF(0.06f);
    const QRectF box(6, (height() - 40) / 2.0, 40, 40);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 10, 10);
    // The inset of 10 on each side leaves the icon a 20 by 20 square inside the box of 40.
    m_icon(painter, box.adjusted(10, 10, -10, -10), content);

    QFont font = this->font();
    font.setPixelSize(16);
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.setPen(content);
    qreal right = width() - 12;
    if (!m_figure.isEmpty()) {
        QColor bars = ink;
        bars.setAlphaF(0.3f);
        const QRectF glyph(width() - 8 - 14, (height() - 14) / 2.0, 14, 14);
        // Three bars and two gaps of equal width share the glyph: 14 / 5 gives 2.8, so the bars
        // start at 0, 5.6 and 11.2 and stand on its bottom edge.
        const qreal w = glyph.width() / 5;
        const qreal heights[] = {0.45, 0.8, 0.6};
        painter.setPen(Qt::NoPen);
        painter.setBrush(bars);
        for (int i = 0; i < 3; ++i) {
            const qreal h = glyph.height() * heights[i];
            painter.drawRoundedRect(QRectF(glyph.left() + i * 2 * w, glyph.bottom() - h, w, h), w / 2, w / 2);
        }
        QFont figure = this->font();
        figure.setPixelSize(16);
        figure.setWeight(QFont::DemiBold);
        painter.setFont(figure);
        painter.setPen(ink);
        const int figureWidth = painter.fontMetrics().horizontalAdvance(m_figure);
        painter.drawText(QRectF(glyph.left() - 10 - figureWidth, 0, figureWidth, height()), Qt::AlignVCenter | Qt::AlignRight,
                         m_figure);
        // The title ends 10 pixels before the figure. In a row 280 wide with a figure of 40, the
        // glyph starts at 258, the figure at 208, and the title stops at 198.
        right = glyph.left() - 20 - figureWidth;
        // The title's font has to be back before its text is elided, since the painter's metrics
        // follow the current font.
        painter.setFont(font);
    } else if (m_checked) {
        // Leaves 10 pixels before the tick, which starts 34 from the right edge.
        right = width() - 44;
    }
    painter.setPen(content);
    const QRectF text(box.right() + 12, 0, right - box.right() - 12, height());
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(m_title, Qt::ElideRight, int(text.width())));
    if (m_checked) {
        QPainterPath tick;
        tick.moveTo(width() - 34, height() / 2.0);
        tick.lineTo(width() - 28, height() / 2.0 + 6);
        tick.lineTo(width() - 16, height() / 2.0 - 6);
        painter.setPen(QPen(content, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
    }
}

void ListRow::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    update();
}

void ListRow::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

void ListRow::mouseReleaseEvent(QMouseEvent *event)
{
    // The release also arrives here when the pointer was dragged off during the press; the
    // position check makes that a way to cancel the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Platform::haptics().lightImpact();
        emit tapped();
    }
}
