// The two kinds of animation the kit's controls are made of, both on Qt's animation framework
// and both timed through the platform clock (tests shrink every period):
//   - `VelkaroController`: a value from 0 to 1 run forward or back, for press scales and
//     other two-state looks (a run from the middle takes the remaining part of the duration);
//   - `Implicit<T>`: a colour, number or rectangle that moves to each new target from wherever
//     it is, over the full duration (the way a colour fades after a hover or state change).
// Both repaint their owner on every step.
#pragma once

#include "shared/widgets/velkaro_theme.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <chrono>

class VelkaroController final : public QObject {
    Q_OBJECT

public:
    VelkaroController(std::chrono::milliseconds duration, QObject *parent);

    qreal value() const { return m_value; }
    bool isAnimating() const { return m_run->state() == QAbstractAnimation::Running; }
    std::chrono::milliseconds duration() const { return m_duration; }

    void forward() { animateTo(1.0); }
    void reverse() { animateTo(0.0); }
    // Runs to `target` over the part of the duration the distance takes.
    void animateTo(qreal target);
    // Jumps (and stops a run).
    void setValue(qreal value);
    void stop() { m_run->stop(); }

signals:
    void valueChanged(qreal value);
    void completed();

private:
    void step(qreal value);

    std::chrono::milliseconds m_duration;
    QVariantAnimation *m_run;
    qreal m_value = 0;
};

template <typename T>
class Implicit {
public:
    Implicit(QWidget *owner, std::chrono::milliseconds duration, QEasingCurve curve, T initial = T())
        : m_owner(owner), m_run(new QVariantAnimation(owner)), m_duration(duration), m_value(initial), m_target(initial)
    {
        m_run->setEasingCurve(curve);
        QObject::connect(m_run, &QVariantAnimation::valueChanged, owner, [this](const QVariant &value) {
            m_value = value.value<T>();
            if (m_owner)
                m_owner->update();
        });
    }
    Implicit(const Implicit &) = delete;
    Implicit &operator=(const Implicit &) = delete;

    const T &value() const { return m_value; }
    const T &target() const { return m_target; }
    bool isAnimating() const { return m_run->state() == QAbstractAnimation::Running; }

    void animateTo(const T &target)
    {
        if (target == m_target)
            return;
        m_target = target;
        m_run->stop();
        // A hidden owner has nothing to animate: it shows the new look when it shows.
        if (m_owner == nullptr || !m_owner->isVisible()) {
            m_value = target;
            return;
        }
        m_run->setDuration(VelkaroTheme::animationMs(m_duration));
        m_run->setStartValue(QVariant::fromValue(m_value));
        m_run->setEndValue(QVariant::fromValue(target));
        m_run->start();
    }
    void jumpTo(const T &value)
    {
        m_run->stop();
        m_target = value;
        m_value = value;
        if (m_owner)
            m_owner->update();
    }

private:
    QPointer<QWidget> m_owner;
    QVariantAnimation *m_run;
    std::chrono::milliseconds m_duration;
    T m_value;
    T m_target;
};
