/*
 * Carries out the actions of the driver's settings sheet and writes their results into fields of
 * the account page, which `changed` then tells the sheet to redraw. Switch values go straight to
 * the preference store, while the location switch first passes through the permission request and
 * reads its outcome from the page's flag. The waiting values travel by GET and PUT through a
 * shared path helper, and three member flags keep loads from overlapping and fold edits made
 * during a save into one more round. Coroutines that use this object after a suspension hold a
 * `QPointer` to it and test that before touching a member.
 */
#include "modules/rovento/account/driver_app_settings_state.h"

#include "core/console.h"
#include "core/net/http_client.h"
#include "modules/rovento/account/account_page_state.h"
#include "modules/rovento/account/driver_app_settings_rules.h"
#include "modules/rovento/navigation/navigation_modal_state.h"
#include "modules/rovento/records/waiting_settings_record.h"
#include "modules/rovento/shell/driver_signals.h"
#include "platform/clock.h"
#include "platform/location.h"
#include "platform/platform.h"
#include "platform/preference_store.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/services/backend_api.h"

#include <chrono>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr std::chrono::milliseconds clearAllLimit = 10s;
// Bounds the wait for the first position after a grant; the request goes on to set the permission
// flag whether or not a position came in time.
constexpr std::chrono::milliseconds permissionFixLimit = 10s;
// Not a limit the user waits for: a connection that never answers must not hold the one load
// (or save) in flight for the page's whole life.
constexpr std::chrono::milliseconds waitingRequestLimit = 30s;

// Both forms of grant count alike. Anything else, including a permission not asked for yet, reads
// as not granted.
bool permits(LocationPermission permission)
{
    return permission == LocationPermission::WhileInUse || permission == LocationPermission::Always;
}

// Load and save share this, so both address the same resource: driver id 42 gives
// `/api/rovento/driver/42/waiting-settings`. Without an id both callers return before they set
// their running flag, so a later call can try again.
std::optional<QString> waitingSettingsPath()
{
    const std::optional<qint64> driverId = NavigationModalState::_getDriverId();
    if (!driverId)
        return std::nullopt;
    return u"/api/rovento/driver/"_s + Http::segment(QString::number(*driverId)) + u"/waiting-settings"_s;
}

} // namespace

DriverAppSettingsState::DriverAppSettingsState(RoventoAccountPageState &page)
    : QObject(&page)
    , m_page(&page)
{
}

QStringList DriverAppSettingsState::navigationKeys()
{
    return {u"multi_order_session_id"_s, u"navigation_state"_s, u"quick_navigation_state"_s};
}

// --- the switches ---

QCoro::Task<void> DriverAppSettingsState::_ensureSettingsLoaded()
{
    // A repeated call ends here and so skips the permission check too; a fresh look at the
    // permission needs `requestThenCheckPermission` or the check itself.
    if (!page() || page()->_settingsLoaded)
        co_return;
    page()->_settingsLoaded = true;
    const PreferenceStore &preferences = Platform::preferences();
    RoventoAccountPageState &state = *page();
    // With nothing stored, notifications, location sharing and the dock start on, while accepting
    // orders automatically starts off.
    state._notificationsEnabled = preferences.boolean(notificationsKey).value_or(true);
    state._locationSharing = preferences.boolean(locationSharingKey).value_or(true);
    state._autoAcceptOrders = preferences.boolean(autoAcceptKey).value_or(false);
    state._showDock = preferences.boolean(showDockKey).value_or(true);
    // The one place where the stored dock value reaches the shell.
    DriverSignals::hideDockNotifier().set(!state._showDock);
    // Sent before the permission is known, so the stored switches show without waiting for the
    // platform; the check sends its own `changed` afterwards.
    emit changed();
    co_await _settingsCheckLocationPermission();
}

void DriverAppSettingsState::_saveSettingPref(const QString &key, bool value)
{
    Platform::preferences().setBoolean(key, value);
}

void DriverAppSettingsState::setNotificationsEnabled(bool on)
{
    if (!page())
        return;
    page()->_notificationsEnabled = on;
    emit changed();
    _saveSettingPref(notificationsKey, on);
}

void DriverAppSettingsState::setAutoAcceptOrders(bool on)
{
    if (!page())
        return;
    page()->_autoAcceptOrders = on;
    emit changed();
    _saveSettingPref(autoAcceptKey, on);
}

void DriverAppSettingsState::setShowDock(bool on)
{
    if (!page())
        return;
    page()->_showDock = on;
    // The shell's notifier holds the opposite sense: showing the dock (`on` true) sets hiding to
    // false.
    DriverSignals::hideDockNotifier().set(!on);
    emit changed();
    _saveSettingPref(showDockKey, on);
}

// Switching off needs no permission and is stored at once. Switching on changes neither the field
// nor the stored value until the permission is there, so a refusal leaves both as they were.
QCoro::Task<void> DriverAppSettingsState::setLocationSharing(bool on)
{
    if (!page())
        co_return;
    if (on) {
        QPointer<DriverAppSettingsState> self(this);
        co_await _settingsRequestLocationPermission();
        if (!self || !page())
            co_return;
        // The request returns no value; the page's flag is how its outcome gets here.
        if (!page()->_locationPermissionGranted) {
            emit changed();   // the switch shows off again
            co_return;
        }
    }
    page()->_locationSharing = on;
    emit changed();
    _saveSettingPref(locationSharingKey, on);
}

// --- the location permission ---

QCoro::Task<void> DriverAppSettingsState::_settingsCheckLocationPermission()
{
    // The object can be destroyed while the platform's answer is pending. `self` lives in the
    // coroutine's own frame, so it can still be tested then, and it must be tested before
    // `page()`, which reads a member.
    QPointer<DriverAppSettingsState> self(this);
    const LocationPermission permission = co_await Platform::location().checkPermission();
    if (!self || !page())
        co_return;
    page()->_locationPermissionGranted = permits(permission);
    emit changed();
}

QCoro::Task<void> DriverAppSettingsState::_settingsRequestLocationPermission()
{
    QPointer<DriverAppSettingsState> self(this);
    Location &location = Platform::location();
    const bool serviceOn = co_await location.isLocationServiceEnabled();
    // With the location service off no prompt appears and the flag keeps its value.
    if (!self || !page() || !serviceOn)
        co_return;
    LocationPermission permission = co_await location.checkPermission();
    if (!self || !page())
        co_return;
    // Not asked yet reads as refused: asking is the way on from both.
    if (permission == LocationPermission::Denied || permission == LocationPermission::NotDetermined) {
        permission = co_await location.requestPermission();
        if (!self || !page())
            co_return;
        if (permission == LocationPermission::Denied || permission == LocationPermission::NotDetermined) {
            page()->_locationPermissionGranted = false;
            emit changed();
            co_return;
        }
    }
    // Reached both when the first check says so and when the driver has just answered the prompt
    // that way.
    if (permission == LocationPermission::DeniedForever) {
        // Only the system's own page can lift it; the flag stays as it was.
        co_await location.openAppSettings();
        co_return;
    }
    // `permission` is settled before this wait, so a position that fails or times out does not
    // turn a grant into a refusal.
    if (permits(permission)) {
        // A first fix makes the grant take hold; what it gives does not matter here.
        co_await location.currentPosition(Platform::clock().scaled(permissionFixLimit), PositionAccuracy::High);
        if (!self || !page())
            co_return;
    }
    page()->_locationPermissionGranted = permits(permission);
    emit changed();
}

QCoro::Task<void> DriverAppSettingsState::requestThenCheckPermission()
{
    QPointer<DriverAppSettingsState> self(this);
    co_await _settingsRequestLocationPermission();
    if (!self)
        co_return;
    // Also settles the flag where the request left early without setting it, as with the location
    // service off or after opening the system's page.
    co_await _settingsCheckLocationPermission();
}

// --- the waiting settings ---

QCoro::Task<void> DriverAppSettingsState::_loadWaitingTimeSettings()
{
    if (!page() || page()->_waitingSettingsLoaded || m_waitingLoadRunning)
        co_return;
    const std::optional<QString> path = waitingSettingsPath();
    if (!path)
        co_return;
    QPointer<DriverAppSettingsState> self(this);
    // Held in the coroutine's frame, so the count ends with whichever `co_return` is taken.
    RoventoAccountPageState::RunningLoad counted;
    // Set before the first suspension; a second call arriving while the token or the answer is
    // awaited then sees it and leaves.
    m_waitingLoadRunning = true;
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    const HttpResponse response = co_await BackendApi::get(*path, token, Platform::clock().scaled(waitingRequestLimit));
    if (!self)
        co_return;
    // Cleared before the answer is judged. Every failure below leaves `_waitingSettingsLoaded`
    // false as well, so the next call may load again.
    m_waitingLoadRunning = false;
    if (!page())
        co_return;
    if (!response.errorText.isEmpty()) {
        consoleLine(u"❌ Error loading waiting settings: "_s + response.errorText);
        co_return;
    }
    if (response.status != 200)
        co_return;
    const std::optional<QJsonObject> body = response.jsonObject();
    if (!body) {
        consoleLine(u"❌ Error loading waiting settings: the answer is not a JSON object: "_s
                    + BackendApi::bodyExcerpt(response.body));
        co_return;
    }
    const WaitingSettingsRecord record = WaitingSettingsRecord::fromJson(*body);
    if (!record.success)
        co_return;
    if (record.fault != WaitingSettingsRecord::Fault::none) {
        consoleLine(u"❌ Error loading waiting settings: "_s + record.faultText);
        co_return;
    }
    // A value the answer lacks takes its default on its own: an answer with only 20 free minutes
    // gives 20 and the default rate.
    page()->_waitingFreeMinutes = record.freeMinutes.value_or(WaitingSettingsRecord::defaultFreeMinutes);
    page()->_waitingRatePerHour = record.ratePerHour.value_or(WaitingSettingsRecord::defaultRatePerHour);
    page()->_waitingSettingsLoaded = true;
    emit changed();
}

QCoro::Task<void> DriverAppSettingsState::_saveWaitingTimeSettings()
{
    if (!page())
        co_return;
    // Saves go one after another, the last one with the values on screen then: two quick edits
    // can never arrive in the wrong order.
    if (m_saveRunning) {
        // However many edits arrive during a save, they cost one more round. If 20 is being sent
        // and the driver enters 30, then 45, both set this flag, and the next round sends 45
        // alone.
        m_saveAgain = true;
        co_return;
    }
    const std::optional<QString> path = waitingSettingsPath();
    if (!path)
        co_return;
    QPointer<DriverAppSettingsState> self(this);
    RoventoAccountPageState::RunningLoad counted;
    m_saveRunning = true;
    do {
        // Cleared before the values are read, so an edit made during the awaits below sets it
        // again and is not lost.
        m_saveAgain = false;
        // Copied before suspending, so the console line reports what was sent even if the fields
        // have changed since.
        const int minutes = page()->_waitingFreeMinutes;
        const double rate = page()->_waitingRatePerHour;
        const std::optional<QString> token = co_await BackendApi::storedAuthToken();
        if (!self || !page())
            co_return;
        const HttpResponse response =
            co_await BackendApi::send("PUT", *path, token, WaitingSettingsRecord::toJson(minutes, rate),
                                      Platform::clock().scaled(waitingRequestLimit));
        if (!self)
            co_return;
        // A failed save is not repeated by itself; the loop goes round again only for an edit that
        // came in meanwhile.
        if (!response.errorText.isEmpty())
            consoleLine(u"❌ Error saving waiting settings: "_s + response.errorText);
        else if (response.status == 200)
            consoleLine(u"✅ Waiting settings saved: "_s + QString::number(minutes) + u" min, "_s
                        + AppSettings::instance().formatCurrency(rate) + u"/hr"_s);
        else
            consoleLine(u"❌ Error saving waiting settings: status "_s + QString::number(response.status));
    } while (m_saveAgain && page());
    m_saveRunning = false;
}

// True means the text was accepted, not that the backend has it: the save is started here and not
// awaited. "120" is taken, "121" is refused and leaves the field alone.
bool DriverAppSettingsState::saveFreeMinutesText(const QString &text)
{
    const std::optional<int> minutes = DriverAppSettingsRules::freeMinutesFromText(text);
    if (!minutes || !page())
        return false;
    page()->_waitingFreeMinutes = *minutes;
    emit changed();
    _saveWaitingTimeSettings();
    return true;
}

bool DriverAppSettingsState::saveRatePerHourText(const QString &text)
{
    // The typed amount is in the shown currency and becomes dollars before it is kept. At 2 units
    // to the dollar, "50" is stored as 25, and "1000" is the highest amount accepted.
    const std::optional<double> rate = DriverAppSettingsRules::ratePerHourDollarsFromText(
        text, DriverAppSettingsRules::unitsPerDollar(AppSettings::instance()));
    if (!rate || !page())
        return false;
    page()->_waitingRatePerHour = *rate;
    emit changed();
    _saveWaitingTimeSettings();
    return true;
}

// --- clearing the navigation's sessions ---

QCoro::Task<void> DriverAppSettingsState::clearNavigationData()
{
    if (!page())
        co_return;
    QPointer<DriverAppSettingsState> self(this);
    RoventoAccountPageState::RunningLoad counted;
    PreferenceStore &preferences = Platform::preferences();
    // The local keys go before anything is awaited, so they are removed even when there is no
    // driver id or the backend fails. The error banner therefore speaks of the backend's sessions
    // only.
    for (const QString &key : navigationKeys())
        preferences.remove(key);
    const std::optional<qint64> driverId = NavigationModalState::_getDriverId();
    bool cleared = false;
    if (driverId) {
        const std::optional<QString> token = co_await BackendApi::storedAuthToken();
        if (!self)
            co_return;
        const HttpResponse response =
            co_await BackendApi::send("DELETE", u"/api/navigation/clear-all/"_s + Http::segment(QString::number(*driverId)),
                                      token, std::nullopt, Platform::clock().scaled(clearAllLimit));
        if (!self)
            co_return;
        // The only place `cleared` can become true; a missing id or a failed request both end in
        // the error banner.
        cleared = response.isOk();
        if (!cleared)
            consoleLine(u"❌ Error clearing navigation data: "_s + response.statusText());
    } else {
        // The sessions on the backend are still there: no success to tell.
        consoleLine(u"❌ Error clearing navigation data: no driver id"_s);
    }
    if (!page())
        co_return;
    if (cleared)
        emit page()->notice(NotificationType::success,
                            localizedText(u"navigationDataClearedSuccessfully", u"Navigation data cleared successfully"_s));
    else
        emit page()->notice(NotificationType::error, localizedText(u"errorClearingNavData", u"Error Clearing Nav Data"_s));
}
