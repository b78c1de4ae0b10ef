/*
 * One run value drives every held section: hold() wraps a section and registers its effect,
 * start() waits out the delay and animates the value from 0 to 1, and setValue() passes it on to
 * each registered effect. At 1 the effects are dropped, and a section held after that gets a plain
 * holder.
 */
#include "shared/appearance/page_entrance.h"

#include "platform/clock.h"
#include "platform/platform.h"
#include "shared/appearance/transform_effect.h"
#include "shared/widgets/velkaro_theme.h"

#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWidget>

#include <utility>

PageEntrance::PageEntrance(std::chrono::milliseconds delay, std::chrono::milliseconds duration, double stagger,
                           QWidget *page)
    : QObject(page), m_delay(delay), m_duration(duration), m_stagger(stagger)
{
}

QWidget *PageEntrance::hold(QWidget *section, int index, bool fromBelow)
{
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(section);
    if (m_value < 1.0) {
        auto *effect = new TransformEffect(holder);
        effect->setEntrance(staggeredEntrance(m_value, index, fromBelow, m_stagger));
        holder->setGraphicsEffect(effect);
        m_held.append({effect, index, fromBelow});
    }
    return holder;
}

void PageEntrance::start()
{
    if (std::exchange(m_scheduled, true))
        return;
    QTimer::singleShot(Platform::clock().scaled(m_delay), this, [this] {
        // Set before the signal, so slots already see hasBegun() as true; what they hold joins
        // m_held before the run moves.
        m_begun = true;
        emit beginning();
        auto *run = new QVariantAnimation(this);
        run->setStartValue(0.0);
        run->setEndValue(1.0);
        run->setDuration(VelkaroTheme::animationMs(m_duration));
        connect(run, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) { setValue(value.toDouble()); });
        // Makes the run end on exactly 1; a repeated call is harmless because m_held is empty by
        // then.
        connect(run, &QVariantAnimation::finished, this, [this] { setValue(1.0); });
        run->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

void PageEntrance::setValue(double value)
{
    m_value = value;
    for (const Held &held : std::as_const(m_held))
        held.effect->setEntrance(staggeredEntrance(value, held.index, held.fromBelow, m_stagger));
    if (value < 1.0)
        return;
    // Once in place, the sections draw directly again.
    for (const Held &held : std::as_const(m_held)) {
        // Clearing a widget's graphics effect deletes the effect, so the pointers in m_held are
        // dead after this loop and the list must be emptied before setValue() can run again.
        if (auto *holder = qobject_cast<QWidget *>(held.effect->parent()))
            holder->setGraphicsEffect(nullptr);
    }
    m_held.clear();
}
