// The driver's main window frame with its five pages.
#pragma once

#include "shared/appearance/placeholder_page.h"

#include <QObject>
#include <QString>

class RoventoMainPageState : public QObject {
    Q_OBJECT

public:
    // Starts the driver location reports, marks the driver shell as the last application used
    // and reads the signed-in driver. Its removal stops the reports.
    explicit RoventoMainPageState(QObject *parent = nullptr);
    ~RoventoMainPageState() override;

    QString username;
    QString email;

signals:
    void changed();
};

class RoventoMainPage : public PlaceholderPage {
    Q_OBJECT

public:
    explicit RoventoMainPage(QWidget *parent = nullptr);
    RoventoMainPageState *state() const { return m_state; }

private:
    RoventoMainPageState *m_state;
};
