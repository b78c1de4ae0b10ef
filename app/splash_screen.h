// The first screen of a first start: the logo fades in and grows with an elastic overshoot,
// fades out, and after 3.2 s the onboarding replaces it.
#pragma once

#include "shared/appearance/app_view.h"
#include "shared/appearance/brand_logo.h"

#include <QObject>
#include <QVariantAnimation>

class QTimer;

class SplashScreenState final : public QObject {
    Q_OBJECT

public:
    // Starts the timeline at once; every step follows the platform clock's scale.
    explicit SplashScreenState(QObject *parent = nullptr);

    QVariantAnimation _animationController;   // 2 s, the entrance
    QVariantAnimation _splitController;       // 1200 ms, the exit

    qreal fadeAnimation() const;    // 0 -> 1 over the first half of the entrance, ease-in-out
    qreal scaleAnimation() const;   // 0.5 -> 1 over the first 60 % of the entrance, elastic-out
    qreal logoFadeOut() const;      // 1 -> 0 over the first 30 % of the exit, ease-in-out

signals:
    void changed();
    // 3.2 s have passed: time to go on to the onboarding.
    void timelineEnded();
};

class SplashScreen final : public AppView {
    Q_OBJECT

public:
    // The logo's width on the splash, in logical pixels.
    static constexpr int logoWidth = BrandLogo::drawnWidth;

    explicit SplashScreen(QWidget *parent = nullptr);
    SplashScreenState *state() const { return m_state; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void leave();

    SplashScreenState *m_state;
};
