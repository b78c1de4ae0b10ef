// The vehicle wizard's choosers: make, model, vehicle type and unit, each a sheet over it.
#include "modules/rovento/pages/add_vehicle_modal.h"

#include "modules/rovento/vehicles/add_vehicle_state.h"

void AddVehicleModal::_showMakeSelector() {}
void AddVehicleModal::_showModelSelector() {}
void AddVehicleModal::_showVehicleTypeSelector() {}
void AddVehicleModal::_showUnitSelector(std::function<void(const QString &)>, const QStringList &, const QString &,
                                        const QString &)
{
}

QWidget *AddVehicleModal::_buildSettingsStyleOption(bool, std::function<void()>, const QString &, QWidget *parent)
{
    return new QWidget(parent);
}
