// The first screen of a first start; leads to the onboarding.
#pragma once

#include "shared/appearance/placeholder_page.h"

#include <QObject>

class SplashScreenState : public QObject {
    Q_OBJECT

public:
    explicit SplashScreenState(QObject *parent = nullptr) : QObject(parent) {}

signals:
    void changed();
};

class SplashScreen : public PlaceholderPage {
    Q_OBJECT

public:
    explicit SplashScreen(QWidget *parent = nullptr);
    SplashScreenState *state() const { return m_state; }

private:
    SplashScreenState *m_state;
};
