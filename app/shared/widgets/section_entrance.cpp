/*
 * Lets the sections of a page fade, slide and grow into place one after another. A single value
 * running from 0 to 1 drives them all: SectionEntrance passes it to the effect on each holder, and
 * the effect works out its own share from its index and the stagger. hold wraps a section and may
 * be called before, during or after the run; start begins the run after the delay. At the end the
 * effects are removed.
 */
#include "shared/widgets/section_entrance.h"

#include "platform/clock.h"
#include "platform/platform.h"
#include "shared/widgets/velkaro_theme.h"

#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace {

constexpr double travel = 30;

} // namespace

double sectionEntranceProgress(double value, int index, double stagger)
{
    // With stagger 0.1, index 3 waits until 0.3 and has 0.7 left: at value 0.65 it stands at 0.35
    // / 0.7 = 0.5. The lower limit of 0.1 keeps the divisor above zero; with a delay of 1 or more
    // the section stays at 0 until its effect is removed.
    const double delay = stagger * index;
    const double span = std::clamp(1.0 - delay, 0.1, 1.0);
    const double progressed = std::clamp(value - delay, 0.0, 1.0);
    return progressed > 0 ? std::clamp(progressed / span, 0.0, 1.0) : 0.0;
}

SectionEntranceFrame sectionEntranceAt(double value, int index, double stagger, bool fromBelow)
{
    static const QEasingCurve curve = VelkaroTheme::easeOutCubic();
    const double eased = curve.valueForProgress(sectionEntranceProgress(value, index, stagger));
    // Halfway from below, eased 0.5: opacity 0.5, 15 pixels too low, scale 0.975. At 1 the section
    // is exactly in place.
    return {eased, (fromBelow ? travel : -travel) * (1.0 - eased), 0.95 + 0.05 * eased};
}

SectionEntranceEffect::SectionEntranceEffect(int index, double stagger, bool fromBelow, QObject *parent)
    : QGraphicsEffect(parent), m_index(index), m_stagger(stagger), m_fromBelow(fromBelow)
{
}

void SectionEntranceEffect::setValue(double value)
{
    if (value == m_value)
        return;
    m_value = value;
    update();
}

QRectF SectionEntranceEffect::boundingRectFor(const QRectF &sourceRect) const
{
    // Leaves room for the shift in both directions; without it the moved picture would be cut off
    // at the section's edge.
    return sourceRect.adjusted(0, -travel, 0, travel);
}

void SectionEntranceEffect::draw(QPainter *painter)
{
    // Taller sections are drawn directly, without entrance or intermediate pixmap, and so are
    // visible from the start.
    if (sourceBoundingRect(Qt::LogicalCoordinates).height() > maximumHeight) {
        drawSource(painter);
        return;
    }
    const SectionEntranceFrame now = frame();
    if (now.opacity <= 0)
        return;
    QPoint offset;
    const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (picture.isNull())
        return;
    const QRectF box(offset, picture.deviceIndependentSize());
    // Grows about its bottom centre when it rises from below, about its top centre otherwise.
    const QPointF anchor(box.center().x(), m_fromBelow ? box.bottom() : box.top());
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setOpacity(painter->opacity() * now.opacity);
    // Painter transforms reach the points in reverse order: the anchor goes to the origin, the
    // picture is scaled there and moved back, and the shift comes last, unscaled.
    painter->translate(0, now.offsetY);
    painter->translate(anchor);
    painter->scale(now.scale, now.scale);
    painter->translate(-anchor);
    painter->drawPixmap(box.topLeft(), picture);
    painter->restore();
}

SectionEntrance::SectionEntrance(std::chrono::milliseconds delay, std::chrono::milliseconds duration, double stagger,
                                 QWidget *page)
    : QObject(page), m_delay(delay), m_duration(duration), m_stagger(stagger)
{
}

QWidget *SectionEntrance::hold(QWidget *section, int index, bool fromBelow)
{
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(section);
    // A section added during the run joins at the current value; one added after it needs no
    // effect.
    if (m_value < 1.0) {
        auto *effect = new SectionEntranceEffect(index, m_stagger, fromBelow, holder);
        effect->setValue(m_value);
        holder->setGraphicsEffect(effect);
        m_effects << effect;
    }
    return holder;
}

void SectionEntrance::start()
{
    // Only the first call counts, even while the delay is still running.
    if (std::exchange(m_scheduled, true))
        return;
    QTimer::singleShot(Platform::clock().scaled(m_delay), this, [this] {
        auto *run = new QVariantAnimation(this);
        run->setStartValue(0.0);
        run->setEndValue(1.0);
        run->setDuration(VelkaroTheme::animationMs(m_duration));
        connect(run, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) { setValue(value.toDouble()); });
        // Makes sure the run ends at 1. If the last value was already 1, this second call finds an
        // empty list.
        connect(run, &QVariantAnimation::finished, this, [this] { setValue(1.0); });
        run->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

void SectionEntrance::setValue(double value)
{
    // Stored first, so that hold gives later sections the same value.
    m_value = value;
    for (SectionEntranceEffect *effect : std::as_const(m_effects))
        effect->setValue(value);
    if (value < 1.0)
        return;
    // Once in place, the sections draw directly again.
    for (SectionEntranceEffect *effect : std::as_const(m_effects)) {
        // hold made the holder the effect's parent, which is how it is found here. Taking the
        // effect off deletes it, so the list must be emptied afterwards.
        if (auto *holder = qobject_cast<QWidget *>(effect->parent()))
            holder->setGraphicsEffect(nullptr);
    }
    m_effects.clear();
}
