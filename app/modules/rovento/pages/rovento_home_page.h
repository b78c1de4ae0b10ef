// The driver's home dashboard.
#pragma once

#include "shared/appearance/placeholder_page.h"

#include <QObject>

class RoventoHomePageState : public QObject {
    Q_OBJECT

public:
    explicit RoventoHomePageState(QObject *parent = nullptr) : QObject(parent) {}

signals:
    void changed();
};

class RoventoHomePage : public PlaceholderPage {
    Q_OBJECT

public:
    explicit RoventoHomePage(QWidget *parent = nullptr);
    RoventoHomePageState *state() const { return m_state; }

private:
    RoventoHomePageState *m_state;
};
