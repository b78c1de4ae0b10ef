/*
 * Runs a linear value between 0 and 1, leaving any easing to the owner; a run that is stopped
 * midway emits no completed.
 */
#include "shared/widgets/velkaro_animation.h"

#include <cmath>

VelkaroController::VelkaroController(std::chrono::milliseconds duration, QObject *parent)
    : QObject(parent), m_duration(duration), m_run(new QVariantAnimation(this))
{
    connect(m_run, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) { step(value.toReal()); });
    connect(m_run, &QVariantAnimation::finished, this, &VelkaroController::completed);
}

void VelkaroController::animateTo(qreal target)
{
    target = qBound(0.0, target, 1.0);
    m_run->stop();
    const qreal distance = std::abs(target - m_value);
    // Only the remaining distance is timed: with a 200 ms period, going from 0.75 to 1 takes 50
    // ms. A result of 0 ms jumps and still emits completed, so listeners are not left waiting.
    const int ms = int(std::lround(VelkaroTheme::animationMs(m_duration) * distance));
    if (ms <= 0) {
        step(target);
        emit completed();
        return;
    }
    m_run->setDuration(ms);
    m_run->setStartValue(m_value);
    m_run->setEndValue(target);
    m_run->start();
}

void VelkaroController::setValue(qreal value)
{
    m_run->stop();
    step(qBound(0.0, value, 1.0));
}

void VelkaroController::step(qreal value)
{
    if (value == m_value)
        return;
    m_value = value;
    emit valueChanged(value);
}
