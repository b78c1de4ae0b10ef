// The merchant registration.
#pragma once

#include "shared/appearance/placeholder_page.h"

#include <QObject>

class RegisterPageState : public QObject {
    Q_OBJECT

public:
    explicit RegisterPageState(QObject *parent = nullptr) : QObject(parent) {}

signals:
    void changed();
};

class RegisterPage : public PlaceholderPage {
    Q_OBJECT

public:
    explicit RegisterPage(QWidget *parent = nullptr);
    RegisterPageState *state() const { return m_state; }

private:
    RegisterPageState *m_state;
};
