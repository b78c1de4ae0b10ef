/*
 * Draws a round button whose size follows one animation, _ctrl, running from 0 to 1 on press and
 * back on release or cancel. The tap wrapper's press events set the direction, each animation tick
 * repaints the face, and the face asks scale() for the size to draw. The caller's callback runs on
 * release only, while the button is still growing back.
 */
#include "modules/rovento/pages/nav_close_button.h"

#include "platform/clock.h"
#include "platform/platform.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/velkaro_icons.h"
#include "shared/widgets/velkaro_tap.h"

#include <QEasingCurve>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr int navCloseDiameter = 36;
constexpr int navCloseIconSize = 16;
constexpr double navClosePressedScale = 0.76;

} // namespace

class NavCloseButton::Face final : public QWidget {
public:
    // The face keeps a plain pointer to the button, which is also its owner through the widget
    // tree and so outlives it.
    explicit Face(const NavCloseButton *owner) : m_owner(owner) { setFixedSize(navCloseDiameter, navCloseDiameter); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double scale = m_owner->scale();
        // Moving the origin to the centre and back makes the circle shrink about its middle, not
        // towards the top left corner.
        painter.translate(width() / 2.0, height() / 2.0);
        painter.scale(scale, scale);
        painter.translate(-width() / 2.0, -height() / 2.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AccentColors::systemRed);
        painter.drawEllipse(rect());
        paintIcon(painter, QRectF(rect()), VelkaroIcons::close, navCloseIconSize, Qt::white);
    }

private:
    const NavCloseButton *m_owner;
};

NavCloseButton::NavCloseButton(std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_onTap(std::move(onTap)), _ctrl(new QVariantAnimation(this))
{
    setObjectName(u"navCloseButton"_s);
    _ctrl->setStartValue(0.0);
    _ctrl->setEndValue(1.0);
    _ctrl->setDuration(int(Platform::clock().scaled(140ms).count()));
    auto *face = new Face(this);
    connect(_ctrl, &QVariantAnimation::valueChanged, face, qOverload<>(&QWidget::update));
    m_tap = new VelkaroTap(face);
    // No tap action of its own: the wrapper neither scales nor gives feedback; only its press
    // events drive the button.
    m_tap->setOnTapDown([this](const VelkaroTap::PointerDetails &) {
        // A running animation only changes direction and carries on from its present value, so a
        // quick press and release does not jump; a stopped one has to be started.
        _ctrl->setDirection(QAbstractAnimation::Forward);
        if (_ctrl->state() != QAbstractAnimation::Running)
            _ctrl->start();
    });
    m_tap->setOnTapUp([this](const VelkaroTap::PointerDetails &) {
        _ctrl->setDirection(QAbstractAnimation::Backward);
        if (_ctrl->state() != QAbstractAnimation::Running)
            _ctrl->start();
        // The callback comes last, so this handler touches nothing of the button after it.
        if (m_onTap)
            m_onTap();
    });
    m_tap->setOnTapCancel([this] {
        _ctrl->setDirection(QAbstractAnimation::Backward);
        if (_ctrl->state() != QAbstractAnimation::Running)
            _ctrl->start();
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tap);
    setFixedSize(navCloseDiameter, navCloseDiameter);
}

NavCloseButton::~NavCloseButton() = default;

double NavCloseButton::scale() const
{
    // The eased progress is mapped onto 1.0 to 0.76: at t = 0.25 the curve gives 0.125 and the
    // scale is 0.97, at t = 0.5 it is 0.88.
    const double t = _ctrl->currentValue().toDouble();
    return 1.0 + (navClosePressedScale - 1.0) * QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(t);
}
