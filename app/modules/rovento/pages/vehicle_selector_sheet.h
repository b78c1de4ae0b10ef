// The sheet in which the driver picks the vehicle the dashboard shows: one row per vehicle with
// its icon, name, year, plate and type, its capacity and sections, the shown one marked. The
// sheet is built from the vehicles present when it opens and does not follow later changes.
#pragma once

#include "modules/rovento/records/vehicle_record.h"
#include "shared/appearance/app_view.h"

#include <QList>
#include <optional>

class RoventoHomePageState;
class VelkaroText;

class VehicleSelectorSheet final : public AppView {
    Q_OBJECT

public:
    VehicleSelectorSheet(QList<VehicleRecord> vehicles, std::optional<VehicleRecord> selected,
                         QWidget *parent = nullptr);

    // Opens the selector over `context` with the state's vehicles. A choice closes the sheet,
    // then hands the vehicle to `chooseVehicle` (which shows it at once with no section
    // loaded, makes it the primary vehicle and loads its sections), unless the state is gone.
    static VehicleSelectorSheet *open(const QWidget *context, RoventoHomePageState *state);

signals:
    // A row was tapped (the one already shown too).
    void vehicleChosen(const VehicleRecord &vehicle);

protected:
    void retranslate() override;

private:
    QWidget *buildRow(const VehicleRecord &vehicle, bool selected, QWidget *parent);

    QList<VehicleRecord> m_vehicles;
    std::optional<VehicleRecord> m_selected;
    VelkaroText *m_title;
    QList<VelkaroText *> m_untitledRows;   // rows showing the "Vehicle" fallback
    VelkaroText *m_emptyText = nullptr;
};
