// The load of the shown vehicle: its sections from front to rear, the warning, the section sheet.
#pragma once

#include <QPointer>
#include <QWidget>

class RoventoHomePageState;

class VehicleLoadView final : public QWidget {
    Q_OBJECT

public:
    // Redraws whenever `state` changes.
    explicit VehicleLoadView(RoventoHomePageState *state, QWidget *parent = nullptr);

private:
    QPointer<RoventoHomePageState> m_state;
};
