/*
 * Paints a bank card as a single widget without child labels. The constructor stores the three
 * strings, and paintEvent() draws from back to front: gradient, clipped pattern, icon and badge,
 * number, then the bank's name and status. The painter and one QFont carry their state from step
 * to step, so moving a step means checking the font, pen and brush it inherits. Text is placed in
 * fixed pixels from the edges of the content area, while the pattern scales with the face.
 */
#include "modules/ravevidi/payments/bank_face.h"

#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/velkaro_icons.h"
#include "shared/widgets/velkaro_paint.h"

#include <QPainter>
#include <QPainterPath>

using namespace Qt::Literals::StringLiterals;

// The number is painted and announced as given, so it has to arrive masked.
BankFace::BankFace(QString badge, QString maskedNumber, QString bankName, QWidget *parent)
    : QWidget(parent), m_badge(std::move(badge)), m_number(std::move(maskedNumber)), m_bankName(std::move(bankName))
{
    setFixedHeight(180);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The text is painted, so a screen reader needs this name. It is built from the members
    // because the parameters have been moved from.
    setAccessibleName(m_bankName + u' ' + m_number);
}

void BankFace::paintPattern(QPainter &painter, const QRectF &rect)
{
    const qreal w = rect.width();
    const qreal h = rect.height();
    // Maps fractions of the face to points, so at(0.5, 0.3) on a face 340 by 179 is (170, 53.7).
    const auto at = [&](qreal x, qreal y) { return rect.topLeft() + QPointF(x * w, y * h); };
    painter.save();
    painter.setPen(QPen(QColor(255, 255, 255, int(0.03 * 255)), 1));
    painter.setBrush(Qt::NoBrush);
    QPainterPath first(at(0.7, 0));
    first.quadTo(at(0.5, 0.3), at(0.8, 0.5));
    first.quadTo(at(1.1, 0.7), at(0.9, 1));
    painter.drawPath(first);
    QPainterPath second(at(0.9, 0));
    second.quadTo(at(0.7, 0.4), at(1, 0.6));
    painter.drawPath(second);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, int(0.02 * 255)));
    // Both radii come from the width, which keeps these circles round at any proportion.
    painter.drawEllipse(at(0.85, 0.2), 0.15 * w, 0.15 * w);
    // On a face 340 wide the centre is at 34 and the radius is 68, so the circle passes the left
    // edge and relies on the caller's clip.
    painter.drawEllipse(at(0.1, 0.8), 0.2 * w, 0.2 * w);
    painter.restore();
}

void BankFace::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF face = QRectF(rect()).adjusted(0, 0, 0, -1);
    QPainterPath outline;
    outline.addRoundedRect(face, 20, 20);
    // Asked at each paint, so a repaint is enough to follow a change of mode.
    const bool light = AppSettings::instance().isLightMode(this);
    QLinearGradient gradient(face.topLeft(), face.bottomRight());
    if (light) {
        gradient.setColorAt(0, Qt::black);
        gradient.setColorAt(0.5, QColor(0, 0, 0, int(0.85 * 255)));
        gradient.setColorAt(1, Qt::black);
    } else {
        gradient.setColorAt(0, QColor(255, 255, 255, int(0.15 * 255)));
        gradient.setColorAt(0.5, QColor(255, 255, 255, int(0.25 * 255)));
        gradient.setColorAt(1, QColor(255, 255, 255, int(0.10 * 255)));
    }
    painter.fillPath(outline, gradient);
    // Keeps the pattern inside the rounded corners; clipping is turned off again before the
    // content is drawn.
    painter.setClipPath(outline);
    paintPattern(painter, face);
    painter.setClipping(false);

    // For a face 340 by 179 this leaves x from 20 to 320 and y from 18 to 161.
    const QRectF content = face.adjusted(20, 18, -20, -18);
    QColor translucent(255, 255, 255, 40);
    painter.setPen(Qt::NoPen);
    painter.setBrush(translucent);
    VelkaroPaint::drawRoundedRect(painter, QRectF(content.topLeft(), QSizeF(40, 40)), 12, 12);
    paintIcon(painter, QRectF(content.topLeft(), QSizeF(40, 40)), VelkaroIcons::accountBalance, 22, Qt::white);

    QFont font = this->font();
    font.setBold(true);
    font.setPixelSize(12);   // fixed: drawn to the 180 px card face, like print on a card
    painter.setFont(font);
    // Measured after the font is set, since the metrics follow the painter's font. The extra 20
    // leaves 10 on either side.
    const qreal badgeWidth = painter.fontMetrics().horizontalAdvance(m_badge) + 20;
    const QRectF badge(content.right() - badgeWidth, content.top() + 8, badgeWidth, 24);
    VelkaroPaint::drawRoundedRect(painter, badge, 12, 12);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, m_badge);

    font.setPixelSize(22);   // fixed: drawn to the 180 px card face, like print on a card
    font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    painter.setFont(font);
    painter.drawText(QRectF(content.left(), content.center().y() - 16, content.width(), 32), Qt::AlignLeft | Qt::AlignVCenter,
                     m_number);

    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    font.setPixelSize(10);   // fixed: drawn to the 180 px card face, like print on a card
    font.setBold(false);
    painter.setFont(font);
    painter.setPen(QColor(255, 255, 255, 150));
    painter.drawText(QRectF(content.left(), content.bottom() - 38, content.width() / 2, 14), Qt::AlignLeft | Qt::AlignVCenter,
                     localizedText(u"bank", u"BANK"_s));
    font.setPixelSize(14);   // fixed: drawn to the 180 px card face, like print on a card
    font.setBold(true);
    // Takes back the spacing set for the number and the small label, which the reused font would
    // otherwise keep.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // With a content width of 300 the name gets 195 and is elided beyond that, leaving 105 for the
    // status.
    const qreal nameWidth = content.width() * 0.65;
    painter.drawText(QRectF(content.left(), content.bottom() - 20, nameWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(m_bankName, Qt::ElideRight, int(nameWidth)));
    font.setPixelSize(12);   // fixed: drawn to the 180 px card face, like print on a card
    font.setBold(false);
    painter.setFont(font);
    const QString connected = localizedText(u"connected", u"Connected"_s);
    const qreal textWidth = painter.fontMetrics().horizontalAdvance(connected);
    painter.drawText(QRectF(content.right() - textWidth, content.bottom() - 20, textWidth, 20), Qt::AlignRight | Qt::AlignVCenter,
                     connected);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x22, 0xC5, 0x5E));
    // Centred 10 left of the text with radius 4, which leaves a gap of 6, and halfway up the 20
    // high row.
    painter.drawEllipse(QPointF(content.right() - textWidth - 10, content.bottom() - 10), 4, 4);
}
