/*
 * Draws a ring of fading ticks, either as a widget that animates itself or through the static
 * paint on another widget's painter. The animation supplies a phase from 0 to 1, tickAlpha turns
 * it into one alpha per tick, and paint rotates a single bar around the centre. The turn runs only
 * between show and hide, so a hidden spinner causes no repaints.
 */
#include "shared/widgets/penvira_spinner.h"

#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_theme.h"

#include <QPainter>
#include <QVariantAnimation>

#include <array>
#include <cmath>

PenviraLoadingIndicator::PenviraLoadingIndicator(qreal size, QWidget *parent)
    : QWidget(parent), m_turn(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("penviraLoadingIndicator"));
    const int side = qCeil(qMax(size, 2 * radius));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The turn is a look, not a wait: it keeps its second under a shrunk test clock.
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(1.0);
    m_turn->setDuration(1000);
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

int PenviraLoadingIndicator::tickAlpha(int tick, qreal phase)
{
    static constexpr std::array<int, tickCount> alphas{47, 47, 47, 47, 72, 97, 122, 147};
    // At phase 0.3, active is floor(2.4) = 2: tick 1 gets index 7 and alpha 147, tick 2 gets index
    // 0 and alpha 47. The cap below 1 keeps active at 7 or less, and the double modulo keeps the
    // index from going negative.
    const int active = int(std::floor(tickCount * qBound(0.0, phase, 0.999999)));
    return alphas[size_t(((tick - active) % tickCount + tickCount) % tickCount)];
}

QColor PenviraLoadingIndicator::tickColor(bool light)
{
    return light ? QColor(0xFF3C3C44u) : QColor(0xFFEBEBF5u);
}

void PenviraLoadingIndicator::paint(QPainter &painter, QPointF centre, qreal phase, QColor colour)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.translate(centre);
    // One tick: a rounded bar from a third of the radius out to the radius, pointing up.
    const qreal half = radius / 10;
    const QRectF tick(-half, -radius, 2 * half, radius - radius / 3);
    for (int i = 0; i < tickCount; ++i) {
        // Replaces the alpha of the colour passed in, so a caller that wants a fainter spinner
        // sets the painter's opacity instead.
        colour.setAlpha(tickAlpha(i, phase));
        painter.setBrush(colour);
        VelkaroPaint::drawRoundedRect(painter, tick, half, half);
        painter.rotate(360.0 / tickCount);
    }
    painter.restore();
}

qreal PenviraLoadingIndicator::phase() const
{
    return m_turn->currentValue().toReal();
}

bool PenviraLoadingIndicator::isSpinning() const
{
    return m_turn->state() == QAbstractAnimation::Running;
}

void PenviraLoadingIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()).center(), phase(), tickColor(VelkaroTheme::isLight(this)));
}

void PenviraLoadingIndicator::showEvent(QShowEvent *event)
{
    m_turn->start();
    QWidget::showEvent(event);
}

void PenviraLoadingIndicator::hideEvent(QHideEvent *event)
{
    m_turn->stop();
    QWidget::hideEvent(event);
}
