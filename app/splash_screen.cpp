/*
 * Draws a centred logo whose opacity and scale are computed from two running animations. The state
 * object owns the animations and sets all its timers when it is built, so each delay counts from
 * that moment and not from the step before. Every animation tick asks the screen to repaint, and
 * paintEvent reads the current values from the state. The last timer makes the screen ask its
 * navigator for the next page.
 */
#include "splash_screen.h"

#include "platform/clock.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/appearance/brand_logo.h"
#include "shared/navigation/navigator.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/velkaro_theme.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace {

using namespace std::chrono_literals;


// The share of `t` (0 ... 1) that lies within [begin, end], eased.
qreal interval(qreal t, qreal begin, qreal end, const QEasingCurve &curve)
{
    // Only the input is clamped, so a curve may still overshoot 1. For t = 0.3 within 0 to 0.6 the
    // curve is asked for its value at 0.5; end must be greater than begin.
    return curve.valueForProgress(std::clamp((t - begin) / (end - begin), 0.0, 1.0));
}

qreal progressOf(const QVariantAnimation &animation) { return animation.currentValue().toReal(); }

void prepare(QVariantAnimation &animation, std::chrono::milliseconds duration)
{
    animation.setStartValue(0.0);
    animation.setEndValue(1.0);
    animation.setDuration(VelkaroTheme::animationMs(duration));
}

void at(QObject *context, std::chrono::milliseconds when, std::function<void()> step)
{
    // The context object cancels the step when it is destroyed first, which is what allows the
    // steps to capture `this`.
    QTimer::singleShot(Platform::clock().scaled(when), context, std::move(step));
}

} // namespace

SplashScreenState::SplashScreenState(QObject *parent) : QObject(parent)
{
    prepare(_animationController, 2000ms);
    prepare(_splitController, 1200ms);
    connect(&_animationController, &QVariantAnimation::valueChanged, this, &SplashScreenState::changed);
    connect(&_splitController, &QVariantAnimation::valueChanged, this, &SplashScreenState::changed);

    _animationController.start();
    // The haptic ticks happen whatever the screen does; the exit and the hand-over only while
    // this state (and so the screen) exists.
    at(this, 400ms, [] { Platform::haptics().lightImpact(); });
    at(this, 1800ms, [this] {
        Platform::haptics().mediumImpact();
        _splitController.start();
    });
    at(this, 3200ms, [this] {
        Platform::haptics().mediumImpact();
        emit timelineEnded();
    });
}

qreal SplashScreenState::fadeAnimation() const
{
    return interval(progressOf(_animationController), 0, 0.5, QEasingCurve::InOutQuad);
}

qreal SplashScreenState::scaleAnimation() const
{
    QEasingCurve elastic(QEasingCurve::OutElastic);
    elastic.setAmplitude(1.0);
    elastic.setPeriod(0.4);
    return 0.5 + 0.5 * interval(progressOf(_animationController), 0, 0.6, elastic);
}

qreal SplashScreenState::logoFadeOut() const
{
    // Until the exit animation starts its progress reads 0, so this stays 1 and leaves the opacity
    // to the entrance. At 1200 ms the fade takes the first 360 ms.
    return 1 - interval(progressOf(_splitController), 0, 0.3, QEasingCurve::InOutQuad);
}

SplashScreen::SplashScreen(QWidget *parent) : AppView(parent), m_state(new SplashScreenState(this))
{
    setObjectName(QStringLiteral("SplashScreen"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The state's timers fire from the event loop, so connecting after it was built still catches
    // the end of the timeline.
    connect(m_state, &SplashScreenState::changed, this, qOverload<>(&QWidget::update));
    connect(m_state, &SplashScreenState::timelineEnded, this, &SplashScreen::leave);
}

void SplashScreen::leave()
{
    // Replaced from elsewhere meanwhile (and not yet deleted): it is no longer this screen's turn.
    Navigator *navigator = Navigator::of(this);
    if (!isVisible() || navigator == nullptr || navigator->currentPage() != this)
        return;
    navigator->pushReplacementNamed(QStringLiteral("/onboarding"));
}

void SplashScreen::paintEvent(QPaintEvent *)
{
    const bool light = AppSettings::instance().isLightMode(this);
    QPainter painter(this);
    // The opaque paint attribute promises Qt that every pixel is painted here, so this fill must
    // come before the return for a missing logo.
    painter.fillRect(rect(), light ? Qt::white : Qt::black);
    const QPixmap logo = BrandLogo::forBackground(light);
    if (logo.isNull())
        return;
    const qreal height = logoWidth * qreal(logo.height()) / logo.width();
    const qreal scale = m_state->scaleAnimation();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(std::clamp(m_state->fadeAnimation() * m_state->logoFadeOut(), 0.0, 1.0));
    // The origin moves to the middle before scaling, and the logo is drawn around it, so it grows
    // from its own centre.
    painter.translate(rect().center());
    painter.scale(scale, scale);
    painter.drawPixmap(QRectF(-logoWidth / 2.0, -height / 2.0, logoWidth, height), logo, logo.rect());
}
