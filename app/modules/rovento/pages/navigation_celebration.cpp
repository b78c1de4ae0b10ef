/*
 * Paints the completion view in a single pass from four animation values read from the navigation
 * state: scale, fade, check mark and confetti. The widget keeps no progress and starts no timer,
 * so whoever drives the animation must call update() for each new frame. Confetti is painted
 * first, then the card, the check mark and the two lines of text, so each layer covers the one
 * before. The heights in sizeHint() and the positions in paintEvent() describe the same stack and
 * have to change together.
 */
#include "modules/rovento/pages/navigation_celebration.h"

#include "modules/rovento/navigation/navigation_modal_state.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int celebrationConfettiDots = 12;
constexpr qreal celebrationCheckSize = 56;
constexpr qreal celebrationCardRadius = 20;

const QColor &celebrationConfettiColour(int index)
{
    // The index wraps round the six colours, so the twelve dots use each colour twice, with dot 6
    // matching dot 0.
    static const QColor colours[] = {AccentColors::systemGreen, AccentColors::systemBlue, AccentColors::systemOrange,
                                     AccentColors::systemRed,   AccentColors::violet500,  AccentColors::amber500};
    return colours[index % std::size(colours)];
}

QString celebrationTitle()
{
    return u"🎉 Delivery Completed!"_s;
}

QString celebrationThanks()
{
    return localizedText(u"thankYouForUsingPenvira", u"Thank you for using Penvira Ravevidi"_s);
}

} // namespace

NavigationCelebration::NavigationCelebration(const NavigationModalState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(u"navigationCelebration"_s);
    setAccessibleName(text());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString NavigationCelebration::text() const
{
    return celebrationTitle() + u'\n' + celebrationThanks();
}

// The outer 24s are the card's 8 pixel inset plus 16 of padding; 12 and 6 are the gaps above the
// title and above the thanks. Without the two text heights that makes 122 pixels.
QSize NavigationCelebration::sizeHint() const
{
    const QFontMetricsF title(VelkaroTheme::font(20, 800));
    const QFontMetricsF thanks(VelkaroTheme::font(14, 500));
    return {320, int(std::ceil(24 + celebrationCheckSize + 12 + title.height() + 6 + thanks.height() + 24))};
}

NavigationCelebration::Dot NavigationCelebration::confettiDot(int index, qreal progress)
{
    // Dots start 30 degrees apart, so twelve make a full circle. For index 3 at progress 0.5 the
    // direction is 90 degrees, the offset (0, 50 - 10) = (0, 40) and the opacity 0.5; at progress
    // 1 a dot is fully transparent.
    const qreal v = std::clamp(progress, 0.0, 1.0);
    const qreal direction = qDegreesToRadians(index * 30.0);
    Dot dot;
    // Outward by 100 units along its direction, rising by 20 as it goes (up is negative y).
    dot.offset = QPointF(std::cos(direction) * 100 * v, std::sin(direction) * 100 * v - 20 * v);
    dot.turn = direction + 4 * v;
    dot.opacity = 1 - v;
    return dot;
}

void NavigationCelebration::paintEvent(QPaintEvent *)
{
    // The state is held by a QPointer, which turns null when the state is destroyed, so a late
    // repaint draws nothing.
    if (!m_state)
        return;
    // The scale is not clamped as the fade and the check are, so a value above 1 draws the view
    // larger for that moment.
    const qreal scale = m_state->_completionScaleAnimation();
    const qreal fade = std::clamp(m_state->_completionFadeAnimation(), 0.0, 1.0);
    const qreal check = std::clamp(m_state->_checkmarkAnimation(), 0.0, 1.0);
    const qreal confetti = m_state->_confettiAnimation();
    if (fade <= 0 || scale <= 0)
        return;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(fade);
    const QPointF centre = QRectF(rect()).center();
    // Scales about the widget's centre; everything painted below goes through this transform.
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);

    // The confetti, behind the card.
    for (int k = 0; k < celebrationConfettiDots; ++k) {
        const Dot dot = confettiDot(k, confetti);
        if (dot.opacity <= 0)
            continue;
        painter.save();
        // setOpacity() replaces the painter's opacity and does not multiply it, so the fade is
        // worked in by hand. The restore() below brings back the plain fade for the next dot and
        // the card.
        painter.setOpacity(fade * dot.opacity);
        painter.translate(centre + dot.offset);
        painter.rotate(qRadiansToDegrees(dot.turn));
        painter.setPen(Qt::NoPen);
        painter.setBrush(celebrationConfettiColour(k));
        painter.drawEllipse(QPointF(), 4, 4);
        painter.restore();
    }

    // The card: translucent, green into blue.
    const QRectF card = QRectF(rect()).adjusted(16, 8, -16, -8);
    QLinearGradient ground(card.topLeft(), card.bottomRight());
    QColor green = AccentColors::systemGreen;
    QColor blue = AccentColors::systemBlue;
    green.setAlphaF(0.85);
    blue.setAlphaF(0.85);
    ground.setColorAt(0, green);
    ground.setColorAt(1, blue);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ground);
    VelkaroPaint::drawRoundedRect(painter, card, celebrationCardRadius, celebrationCardRadius);

    // The check mark draws itself along its two strokes.
    const QRectF mark(centre.x() - celebrationCheckSize / 2, card.top() + 16, celebrationCheckSize, celebrationCheckSize);
    painter.setBrush(QColor(255, 255, 255, 60));
    painter.drawEllipse(mark);
    if (check > 0) {
        // The three corners are fractions of the mark's box, so the check keeps its shape if
        // celebrationCheckSize changes.
        const QPointF a(mark.left() + mark.width() * 0.27, mark.top() + mark.height() * 0.52);
        const QPointF b(mark.left() + mark.width() * 0.44, mark.top() + mark.height() * 0.68);
        const QPointF c(mark.left() + mark.width() * 0.74, mark.top() + mark.height() * 0.36);
        const qreal first = QLineF(a, b).length();
        const qreal second = QLineF(b, c).length();
        // Progress is measured along the length of both strokes, so the pen moves at an even pace
        // round the corner. In the 56 pixel box they are about 13.1 and 24.6 long: at check = 0.5,
        // 18.8 is drawn, all of the first and 23% of the second.
        const qreal drawn = check * (first + second);
        QPainterPath stroke(a);
        if (drawn <= first) {
            stroke.lineTo(a + (b - a) * (drawn / first));
        } else {
            stroke.lineTo(b);
            stroke.lineTo(b + (c - b) * ((drawn - first) / second));
        }
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(stroke);
    }

    // The two lines of thanks.
    painter.setPen(Qt::white);
    // The same two fonts as in sizeHint(); a different size here would no longer fit the height
    // asked for there.
    const QFont titleFont = VelkaroTheme::font(20, 800);
    const QFont thanksFont = VelkaroTheme::font(14, 500);
    const qreal titleTop = mark.bottom() + 12;
    const qreal titleHeight = QFontMetricsF(titleFont).height();
    painter.setFont(titleFont);
    painter.drawText(QRectF(card.left(), titleTop, card.width(), titleHeight), Qt::AlignCenter, celebrationTitle());
    painter.setFont(thanksFont);
    painter.drawText(QRectF(card.left(), titleTop + titleHeight + 6, card.width(), QFontMetricsF(thanksFont).height()),
                     Qt::AlignCenter, celebrationThanks());
}
