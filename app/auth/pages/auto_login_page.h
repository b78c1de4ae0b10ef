// The automatic sign-in with the stored session.
#pragma once

#include "shared/appearance/placeholder_page.h"

#include <QObject>

class AutoLoginPageState : public QObject {
    Q_OBJECT

public:
    explicit AutoLoginPageState(QObject *parent = nullptr) : QObject(parent) {}

signals:
    void changed();
};

class AutoLoginPage : public PlaceholderPage {
    Q_OBJECT

public:
    explicit AutoLoginPage(QWidget *parent = nullptr);
    AutoLoginPageState *state() const { return m_state; }

private:
    AutoLoginPageState *m_state;
};
