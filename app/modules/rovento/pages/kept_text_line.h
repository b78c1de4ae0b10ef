// One line of a painted card's text, laid out once and drawn from that layout until its text,
// its font or the room it is elided to changes. Shaping a line costs far more than drawing it,
// and a card in a scrolling list is painted every frame with the same text; a card bound to
// another row hands the line new text and it is laid out again on the next paint.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QStaticText>

class KeptTextLine {
public:
    // Lays the line out for `text` in `font`, elided at the right to `room` (no elision when
    // `room` is negative); does nothing when all three are as last time.
    void prepare(const QString &text, const QFont &font, qreal room = -1)
    {
        if (m_prepared && text == m_text && room == m_room && font == m_font)
            return;
        m_prepared = true;
        m_text = text;
        m_font = font;
        m_room = room;
        const QFontMetricsF metrics(font);
        const QString shown = room < 0 ? text : metrics.elidedText(text, Qt::ElideRight, room);
        m_line = QStaticText(shown);
        m_line.setTextFormat(Qt::PlainText);
        m_line.setPerformanceHint(QStaticText::AggressiveCaching);
        m_line.prepare(QTransform(), font);
        m_width = metrics.horizontalAdvance(shown);
        m_height = metrics.height();
    }

    // The shown (elided) line's advance and its height in its font.
    qreal width() const { return m_width; }
    qreal height() const { return m_height; }
    QString shownText() const { return m_line.text(); }

    // Draws the line in `box` as drawText would with `alignment` (horizontally left, right or
    // centred; vertically centred), in the painter's pen; sets the painter's font to the line's.
    void draw(QPainter &painter, const QRectF &box, Qt::Alignment alignment) const
    {
        qreal x = box.left();
        if (alignment & Qt::AlignRight)
            x = box.right() - m_width;
        else if (alignment & Qt::AlignHCenter)
            x = box.left() + (box.width() - m_width) / 2;
        const qreal y = box.top() + (box.height() - m_height) / 2;
        painter.setFont(m_font);
        // drawText clips a line that overflows its box; so does this.
        const bool overflows = m_width > box.width() || m_height > box.height();
        if (overflows) {
            painter.save();
            painter.setClipRect(box, Qt::IntersectClip);
        }
        painter.drawStaticText(QPointF(x, y), m_line);
        if (overflows)
            painter.restore();
    }

private:
    bool m_prepared = false;
    QString m_text;
    QFont m_font;
    qreal m_room = -1;
    QStaticText m_line;
    qreal m_width = 0;
    qreal m_height = 0;
};
