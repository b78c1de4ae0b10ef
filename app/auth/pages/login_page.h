// The sign-in screen: merchant and driver modes.
#pragma once

#include "shared/appearance/placeholder_page.h"

#include <QObject>

class LoginPageState : public QObject {
    Q_OBJECT

public:
    explicit LoginPageState(QObject *parent = nullptr) : QObject(parent) {}

signals:
    void changed();
};

class LoginPage : public PlaceholderPage {
    Q_OBJECT

public:
    explicit LoginPage(QWidget *parent = nullptr);
    LoginPageState *state() const { return m_state; }

private:
    LoginPageState *m_state;
};
