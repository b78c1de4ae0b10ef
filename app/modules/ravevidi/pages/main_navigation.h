// The merchant's main window frame.
#pragma once

#include "shared/appearance/placeholder_page.h"

#include <QObject>

class MainNavigationPageState : public QObject {
    Q_OBJECT

public:
    explicit MainNavigationPageState(QObject *parent = nullptr) : QObject(parent) {}

signals:
    void changed();
};

class MainNavigationPage : public PlaceholderPage {
    Q_OBJECT

public:
    explicit MainNavigationPage(QWidget *parent = nullptr);
    MainNavigationPageState *state() const { return m_state; }

private:
    MainNavigationPageState *m_state;
};
