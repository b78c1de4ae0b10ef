// The card of the vehicle the dashboard shows, with the vehicle selector it opens.
#pragma once

#include <QPointer>
#include <QWidget>

class RoventoHomePageState;

class ActiveVehicleCard final : public QWidget {
    Q_OBJECT

public:
    // Redraws whenever `state` changes.
    explicit ActiveVehicleCard(RoventoHomePageState *state, QWidget *parent = nullptr);

private:
    QPointer<RoventoHomePageState> m_state;
};
