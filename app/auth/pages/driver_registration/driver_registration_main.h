// The driver sign-up wizard frame.
#pragma once

#include "shared/appearance/placeholder_page.h"

#include <QObject>

class DriverRegistrationMainState : public QObject {
    Q_OBJECT

public:
    explicit DriverRegistrationMainState(QObject *parent = nullptr) : QObject(parent) {}

signals:
    void changed();
};

class DriverRegistrationMain : public PlaceholderPage {
    Q_OBJECT

public:
    explicit DriverRegistrationMain(QWidget *parent = nullptr);
    DriverRegistrationMainState *state() const { return m_state; }

private:
    DriverRegistrationMainState *m_state;
};
