// The onboarding steps; lead to the sign-in screen.
#pragma once

#include "shared/appearance/placeholder_page.h"

#include <QObject>

class OnboardingPageState : public QObject {
    Q_OBJECT

public:
    explicit OnboardingPageState(QObject *parent = nullptr) : QObject(parent) {}

signals:
    void changed();
};

class OnboardingPage : public PlaceholderPage {
    Q_OBJECT

public:
    explicit OnboardingPage(QWidget *parent = nullptr);
    OnboardingPageState *state() const { return m_state; }

private:
    OnboardingPageState *m_state;
};
