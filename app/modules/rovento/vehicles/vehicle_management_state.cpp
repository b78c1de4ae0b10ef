/*
 * Runs the vehicle list behind the sheet and the save that outlives it. The list actions are
 * coroutines on the object: each sends a request, checks that the object still exists, then
 * updates the list, emits changed or notice, and may hand the page a vehicle through the callback.
 * Loads carry a generation number so that only the newest one writes the list. The save is static
 * instead: saveContext copies what it needs while the sheet is open, and _saveVehicleToDatabase
 * works from that copy alone and returns its banner. A file-wide counter records the saves still
 * running.
 */
#include "modules/rovento/vehicles/vehicle_management_state.h"

#include "modules/rovento/records/vehicle_body.h"
#include "modules/rovento/vehicles/vehicle_requests.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"

#include <QCoroTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

// A plain int without a lock, so saves have to start and end on the same thread.
int g_vehicleSavesInFlight = 0;

// Prefers the lookup passed in, then the application's current one; the English text serves only
// when neither exists.
QString vehicleListText(const AppLocalizations *lookup, QStringView key, const QString &english)
{
    if (lookup)
        return lookup->tr(key);
    if (const AppLocalizations *current = AppLocalizations::of())
        return current->tr(key);
    return english;
}

// The vehicle the page keeps: the first primary one, else the first.
std::optional<VehicleRecord> primaryVehicleOf(const QList<VehicleRecord> &vehicles)
{
    if (vehicles.isEmpty())
        return std::nullopt;
    for (const VehicleRecord &vehicle : vehicles) {
        if (vehicle.isPrimary())
            return vehicle;
    }
    return vehicles.first();
}

// Ties the count to a scope, so each way out of a save lowers it again. Copying is deleted because
// a copy would be subtracted on destruction without having been added.
struct VehicleSaveCount {
    VehicleSaveCount() { ++g_vehicleSavesInFlight; }
    ~VehicleSaveCount() { --g_vehicleSavesInFlight; }
    VehicleSaveCount(const VehicleSaveCount &) = delete;
    VehicleSaveCount &operator=(const VehicleSaveCount &) = delete;
};

} // namespace

VehicleManagementModalState::VehicleManagementModalState(std::optional<QJsonObject> userData,
                                                         VehicleCallback onVehicleUpdated, QObject *parent)
    : QObject(parent), m_userData(std::move(userData)), m_onVehicleUpdated(std::move(onVehicleUpdated))
{
}

QString VehicleManagementModalState::text(QStringView key, const QString &english) const
{
    return vehicleListText(m_localizations, key, english);
}

QCoro::Task<void> VehicleManagementModalState::_loadVehicles()
{
    _isLoading = true;
    emit changed();
    // Taken before the user id is checked, so a load that finds no user also invalidates an older
    // one still waiting. If load 1 is waiting when load 2 starts, the answer to load 1 sees 1
    // against 2 and is dropped.
    const int generation = ++m_loadGeneration;
    const std::optional<QString> userId = VehicleRequests::resolveUserId(Platform::preferences(), m_userData);
    if (!userId) {
        _vehicles.clear();
        _isLoading = false;
        emit changed();
        co_return;
    }
    // The object can be destroyed while the request runs, so no member may be touched after the
    // await until this pointer has been checked.
    QPointer<VehicleManagementModalState> self(this);
    VehicleRequests::ListOutcome outcome = co_await VehicleRequests::list(*userId);
    // An overtaken load leaves _isLoading alone too: the newer load owns the flag and clears it.
    if (!self || generation != m_loadGeneration)
        co_return;
    _vehicles = outcome.ok ? outcome.vehicles : QList<VehicleRecord>();
    _isLoading = false;
    emit changed();
}

QCoro::Task<void> VehicleManagementModalState::_setMainVehicle(qsizetype index)
{
    if (index < 0 || index >= _vehicles.size())
        co_return;
    // The id is copied before the await because the index may point at another vehicle, or past
    // the end, once the list has been reloaded.
    const QString id = _vehicles.at(index).idText();
    if (id.isEmpty())
        co_return;
    QPointer<VehicleManagementModalState> self(this);
    const VehicleRequests::Outcome outcome = co_await VehicleRequests::setPrimary(id);
    if (!self)
        co_return;
    if (outcome.ok) {
        // The reload comes first so that the page gets the primary vehicle as the server now
        // reports it. If the reload fails the list is empty and the page is not called, but the
        // success notice still goes out because the change itself was accepted.
        co_await _loadVehicles();
        // Each await is another chance for the object to go, so the check made after the first
        // request does not cover this one.
        if (!self)
            co_return;
        if (const std::optional<VehicleRecord> primary = primaryVehicleOf(_vehicles); primary && m_onVehicleUpdated)
            m_onVehicleUpdated(primary->fields());
        emit notice(NotificationType::success, text(u"primaryVehicleSet", u"Primary vehicle set ⭐"_s));
        co_return;
    }
    // setPrimary leaves the failure text empty on a refusal, so there is no reason to show and the
    // list stays as it is.
    if (outcome.refused)
        co_return;
    emit notice(NotificationType::error,
                text(u"errorSettingPrimaryVehicle", u"Error setting primary vehicle"_s) + u": "_s + outcome.failure);
}

QCoro::Task<void> VehicleManagementModalState::_deleteVehicleFromDatabase(qsizetype index)
{
    if (index < 0 || index >= _vehicles.size())
        co_return;
    const VehicleRecord vehicle = _vehicles.at(index);
    const QString id = vehicle.idOrVehicleIdText();
    const QString errorPrefix = text(u"errorDeletingVehicle", u"Error deleting vehicle"_s) + u": "_s;
    // Without an id there is nothing to address the request to, so this ends before anything is
    // sent and the list is unchanged.
    if (id.isEmpty()) {
        emit notice(NotificationType::error, errorPrefix + u"Exception: No vehicle ID found for deletion"_s);
        co_return;
    }
    QPointer<VehicleManagementModalState> self(this);
    const VehicleRequests::Outcome outcome = co_await VehicleRequests::remove(id);
    if (!self)
        co_return;
    if (!outcome.ok) {
        emit notice(NotificationType::error, errorPrefix + outcome.failure);
        co_return;
    }
    // The list may have been reloaded meanwhile: the vehicle goes by its id, not its old place.
    for (qsizetype place = 0; place < _vehicles.size(); ++place) {
        if (_vehicles.at(place).idOrVehicleIdText() == id) {
            _vehicles.removeAt(place);
            break;
        }
    }
    emit changed();
    if (!_vehicles.isEmpty() && m_onVehicleUpdated)
        m_onVehicleUpdated(_vehicles.first().fields());
    emit notice(NotificationType::success, text(u"vehicleDeletedSuccessfully", u"Vehicle deleted successfully!"_s));
}

VehicleManagementModalState::SaveContext VehicleManagementModalState::saveContext(std::optional<qsizetype> editedIndex) const
{
    SaveContext context;
    context.userData = m_userData;
    context.listEmpty = _vehicles.isEmpty();
    // No index, or one outside the list, leaves `edited` empty, and the save reads that as a new
    // vehicle.
    if (editedIndex && *editedIndex >= 0 && *editedIndex < _vehicles.size())
        context.edited = _vehicles.at(*editedIndex);
    context.onVehicleUpdated = m_onVehicleUpdated;
    return context;
}

int VehicleManagementModalState::savesInFlight()
{
    return g_vehicleSavesInFlight;
}

QCoro::Task<VehicleManagementModalState::SaveBanner>
VehicleManagementModalState::_saveVehicleToDatabase(QJsonObject vehicle, SaveContext context)
{
    // Lives in the coroutine's frame, so the save counts as running through its requests and the
    // closing delay, not just until the first suspension.
    const VehicleSaveCount counting;
    const bool isNew = !context.edited.has_value();
    QString failure;
    const std::optional<QString> userId = VehicleRequests::resolveUserId(Platform::preferences(), context.userData);
    std::optional<VehicleRecord> primary;
    if (!userId) {
        failure = u"Exception: No user ID found"_s;
    } else {
        VehicleBody::Context body;
        body.userId = *userId;
        // An update keeps the vehicle's own flag: editing the primary vehicle keeps it primary.
        body.primary = isNew ? context.listEmpty : context.edited->isPrimary();
        body.currentYear = Platform::clock().now().date().year();
        VehicleRequests::Outcome outcome;
        if (isNew) {
            outcome = co_await VehicleRequests::create(VehicleBody::make(vehicle, body));
        } else {
            const QString id = context.edited->idOrVehicleIdText();
            outcome = co_await VehicleRequests::update(id, VehicleBody::make(vehicle, body));
        }
        if (outcome.ok) {
            // The saved vehicle is not handed over directly, since the page keeps the primary one,
            // which may be another. If this list fails, `primary` stays empty and the page is not
            // called, yet the banner still reports success because the save went through.
            const VehicleRequests::ListOutcome list = co_await VehicleRequests::list(*userId);
            if (list.ok)
                primary = primaryVehicleOf(list.vehicles);
        } else {
            failure = outcome.failure;
        }
    }
    if (primary && context.onVehicleUpdated)
        context.onVehicleUpdated(primary->fields());

    // The page has already been given its vehicle when this delay starts; the banner follows after
    // it. The clock scales the delay, as it does the request limits.
    co_await QCoro::sleepFor(Platform::clock().scaled(std::chrono::milliseconds(100)));
    // Looked up only now, after the last await, so the banner uses the localizations current when
    // it is built and no pointer to them is held across a suspension.
    const AppLocalizations *lookup = AppLocalizations::of();
    SaveBanner banner;
    // An empty text stands for success. This holds because judgeVehicleSave writes a text into
    // each outcome that is not ok; a new failure path must do the same.
    if (failure.isEmpty()) {
        banner.type = NotificationType::success;
        banner.message = isNew ? vehicleListText(lookup, u"vehicleAddedSuccessfully", u"Vehicle added successfully!"_s)
                               : vehicleListText(lookup, u"vehicleUpdatedSuccessfully", u"Vehicle updated successfully!"_s);
    } else {
        banner.type = NotificationType::error;
        banner.message = vehicleListText(lookup, u"errorSavingVehicle", u"Error saving vehicle"_s) + u": "_s + failure;
    }
    co_return banner;
}
