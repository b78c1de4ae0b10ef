// The fuel and emissions block of the dashboard.
#pragma once

#include <QPointer>
#include <QWidget>

class RoventoHomePageState;

class FuelEmissionsSection final : public QWidget {
    Q_OBJECT

public:
    // Redraws whenever `state` changes.
    explicit FuelEmissionsSection(RoventoHomePageState *state, QWidget *parent = nullptr);

private:
    QPointer<RoventoHomePageState> m_state;
};
