// The vehicle and section of a bid: chosen for the driver (the first vehicle that suits the
// auction, its first section), then checked against the auction's load.
#include "modules/rovento/map/maps_page_state.h"

#include "core/console.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;

// The answer is true only after a vehicle matched and the id and sections were written; on a false
// return this method has written neither. The driver's vehicles are reloaded first, so the choice
// is made from the list as it stands after both waits.
QCoro::Task<bool> RoventoMapsPageState::_showVehicleSelectionModal()
{
    // The page may be destroyed or disposed of during either wait. `self` is tested first, so
    // `m_disposed` is read only on a living object.
    QPointer<RoventoMapsPageState> self(this);
    co_await _loadDriverVehicles();
    if (!self || m_disposed)
        co_return false;
    co_await _loadAcceptedOrders();
    if (!self || m_disposed)
        co_return false;
    if (_driverVehicles.isEmpty()) {
        emit notice(NotificationType::error, localizedText(u"noVehiclesRegistered", u"No vehicles registered"_s));
        co_return false;
    }
    // With no auction selected the choice falls back to a refrigerated vehicle.
    const QString wanted = _selectedAuction ? _resolvedWagonTypeForAuction(*_selectedAuction) : u"refrigerated"_s;
    const std::optional<VehicleRecord> vehicle = _getMatchingVehicle(wanted);
    if (!vehicle) {
        emit notice(NotificationType::error, localizedText(u"noneOfYourVehiclesMatch", u"None of your vehicles match"_s));
        co_return false;
    }
    const QJsonValue id = vehicle->idValue();
    _selectedVehicleId = id.isUndefined() ? std::nullopt : std::optional<QJsonValue>(id);
    _loadVehicleSectionsFromData(*vehicle);
    emit changed();
    co_return true;
}

// Replaces sections and index together: a vehicle without sections leaves no index, so an old one
// can't point into the new list.
void RoventoMapsPageState::_loadVehicleSectionsFromData(const VehicleRecord &vehicle)
{
    _vehicleSections = vehicle.sections();
    _selectedSectionIndex = _vehicleSections.isEmpty() ? std::nullopt : std::optional<int>(0);
    consoleLine(u"📦 Loaded "_s + QString::number(_vehicleSections.size()) + u" sections from vehicle "_s + vehicle.idText());
}

CapacityRules::Check RoventoMapsPageState::capacityCheck() const
{
    VehicleRecord chosen;
    if (_selectedVehicleId) {
        // An id that is no longer in the list leaves `chosen` as an empty record, and the check
        // still runs.
        for (const VehicleRecord &vehicle : _driverVehicles) {
            if (vehicle.idValue() == *_selectedVehicleId) {
                chosen = vehicle;
                break;
            }
        }
    }
    const bool imperial = AppSettings::instance().effectiveWeightUnit() == u"Pounds"_s;
    return CapacityRules::check(_selectedAuction ? _selectedAuction->fields() : QJsonObject(), chosen, _vehicleSections,
                                _selectedSectionIndex, imperial);
}

void RoventoMapsPageState::selectSection(int index)
{
    // For 3 sections, 0 to 2 are taken; -1 and 3 change nothing and emit nothing.
    if (index < 0 || index >= _vehicleSections.size())
        return;
    _selectedSectionIndex = index;
    emit changed();
}
