/*
 * Holds the state behind the account settings sheet: it loads the driver's settings, sends changes
 * to the backend and reports the outcomes. `start` sets four loads going side by side; each writes
 * its own fields and emits `changed`, while messages for the user leave through `announce` as
 * `notice`. The work runs in coroutines that may resume after the object is gone, so those that
 * use members after a wait hold a `QPointer` and test it first. `SettingsLoad` counts the work in
 * flight, and a busy flag turns away a second biometric toggle.
 */
#include "modules/rovento/account/driver_account_settings_state.h"

#include "core/console.h"
#include "core/json/json_fields.h"
#include "modules/rovento/navigation/navigation_modal_state.h"
#include "modules/rovento/records/waiting_settings_record.h"
#include "platform/platform.h"
#include "shared/services/account_answers.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/services/backend_api.h"
#include "shared/services/biometric_service.h"
#include "shared/services/local_data.h"
#include "shared/services/two_factor_service.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace {

// Counts one request of the sheet while it is awaited.
class SettingsLoad {
public:
    // Lives in the coroutine's frame, so the count falls again on each `co_return` and when an
    // exception leaves the body. The counter must outlive that frame: the destructor writes
    // through the reference even if the sheet's state has been destroyed meanwhile.
    explicit SettingsLoad(int &count) : m_count(count) { ++m_count; }
    ~SettingsLoad() { --m_count; }
    // A copy would lower the count twice for one raise.
    SettingsLoad(const SettingsLoad &) = delete;
    SettingsLoad &operator=(const SettingsLoad &) = delete;

private:
    int &m_count;
};

// The id the login history is asked for: the page's `userId`, else its `email`, else the
// stored `user_id`.
std::optional<QString> loginHistoryId(const std::optional<QJsonObject> &userData)
{
    // A key whose text is blank is passed over, so a `userId` of "  " falls through to `email`.
    // The text found is returned untrimmed.
    if (userData) {
        for (QStringView key : {u"userId", u"email"}) {
            if (const std::optional<QString> text = Json::text(*userData, {key}); text && !text->trimmed().isEmpty())
                return *text;
        }
    }
    return Platform::preferences().firstString({u"user_id"_s});
}

// A request that hangs would leave a sheet busy for good: each gives up after this long.
constexpr std::chrono::seconds accountSettingsRequestLimit{30};

std::chrono::milliseconds accountSettingsLimit()
{
    return Platform::clock().scaled(accountSettingsRequestLimit);
}

} // namespace

AccountSettingsModalState::AccountSettingsModalState(std::optional<QJsonObject> userData, SaveAction onSave,
                                                     QObject *parent)
    : QObject(parent), m_userData(std::move(userData)), m_onSave(std::move(onSave))
{
}

AccountSettingsModalState::~AccountSettingsModalState() = default;

void AccountSettingsModalState::announce(NotificationType type, const QString &message, const QString &title)
{
    emit notice(type, message, title);
}

void AccountSettingsModalState::start()
{
    // A QCoro task starts at once and runs to its first real wait, so no load here waits for the
    // one before it to finish. The answers can arrive in any order, which works because the four
    // write different fields.
    _loadSettings();
    _loadLoginHistory();
    _checkBiometricAvailability();
    _loadWaitingTimeSettings();
}

QCoro::Task<void> AccountSettingsModalState::_loadSettings()
{
    const SettingsLoad running(s_loadsInFlight);
    QPointer<AccountSettingsModalState> self(this);
    const bool biometric = co_await BiometricService::isBiometricLoginAvailable();
    if (!self)
        co_return;
    const std::optional<TwoFactorStatus> status = co_await TwoFactorService::getTwoFactorStatus();
    if (!self)
        co_return;
    // Both answers are in before a field is written, so one `changed` shows them together. Without
    // a status the second factor reads as off and its code as absent.
    _biometricEnabled = biometric;
    _twoFactorEnabled = status && status->twoFactorEnabled;
    _twoFactorCode = status ? status->twoFactorCode : std::nullopt;
    emit changed();
}

QCoro::Task<void> AccountSettingsModalState::_checkBiometricAvailability()
{
    const SettingsLoad running(s_loadsInFlight);
    QPointer<AccountSettingsModalState> self(this);
    const bool supported = co_await BiometricService::isDeviceSupported();
    if (!self)
        co_return;
    // `_toggleBiometric` does nothing until this is true.
    _biometricAvailable = supported;
    emit changed();
}

QCoro::Task<void> AccountSettingsModalState::_loadLoginHistory()
{
    const std::optional<QString> id = loginHistoryId(m_userData);
    if (!id)
        co_return;
    const QString segment = Http::segment(*id);
    // An id is one segment: a "/" in it names no driver here.
    if (id->contains(u'/') || segment.isEmpty())
        co_return;
    // Counted only from here, so an id that is missing or unusable leaves both the counter and the
    // history alone.
    const SettingsLoad running(s_loadsInFlight);
    QPointer<AccountSettingsModalState> self(this);
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    const HttpResponse response = co_await BackendApi::get(u"/api/driver/"_s + segment + u"/login-history"_s, token,
                                                            accountSettingsLimit());
    if (!self)
        co_return;
    std::optional<QList<DriverLoginHistory::Entry>> entries;
    if (response.errorText.isEmpty() && response.status == 200)
        entries = DriverLoginHistory::readReply(response.body);
    if (!entries)
        consoleLine(u"❌ Error loading login history: "_s + response.statusText());
    // A failed load sets the history to an empty list and still emits `changed`, so listeners hear
    // of the end of the load either way.
    _loginHistory = entries.value_or(QList<DriverLoginHistory::Entry>());
    emit changed();
}

QCoro::Task<void> AccountSettingsModalState::_loadWaitingTimeSettings()
{
    // Without a driver id there is nothing to ask for: the sheet keeps its values.
    const std::optional<qint64> driverId = NavigationModalState::_getDriverId();
    if (!driverId)
        co_return;
    const SettingsLoad running(s_loadsInFlight);
    QPointer<AccountSettingsModalState> self(this);
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    const HttpResponse response = co_await BackendApi::get(
        u"/api/rovento/driver/"_s + Http::segment(*driverId) + u"/waiting-settings"_s, token, accountSettingsLimit());
    if (!self)
        co_return;
    const std::optional<QJsonObject> body = response.jsonObject();
    // Each of the three conditions ends the load with the present values untouched. Only a
    // transport error is logged, so a status of 404 passes silently.
    if (!response.errorText.isEmpty() || response.status != 200 || !body) {
        if (!response.errorText.isEmpty())
            consoleLine(u"❌ Error loading waiting time settings: "_s + response.errorText);
        co_return;
    }
    const WaitingSettingsRecord record = WaitingSettingsRecord::fromJson(*body);
    if (!record.success)
        co_return;
    // A fault is logged but does not end the load: each value is taken by itself, so a record with
    // only `freeMinutes` leaves the rate as it was.
    if (record.fault != WaitingSettingsRecord::Fault::none)
        consoleLine(u"❌ Error loading waiting time settings: "_s + record.faultText);
    if (record.freeMinutes)
        _waitingFreeMinutes = *record.freeMinutes;
    if (record.ratePerHour)
        _waitingRatePerHour = *record.ratePerHour;
    emit changed();
}

void AccountSettingsModalState::chooseFreeWaitingMinutes(int minutes)
{
    // The field must be set before the save starts, because the request body is built from both
    // fields: choosing 15 minutes sends 15 together with the present rate. `chooseWaitingRate`
    // keeps the same order.
    _waitingFreeMinutes = minutes;
    emit changed();
    _saveWaitingTimeSettings();
}

void AccountSettingsModalState::chooseWaitingRate(double dollars)
{
    _waitingRatePerHour = dollars;
    emit changed();
    _saveWaitingTimeSettings();
}

QCoro::Task<void> AccountSettingsModalState::_saveWaitingTimeSettings()
{
    const std::optional<qint64> driverId = NavigationModalState::_getDriverId();
    if (!driverId)
        co_return;
    const SettingsLoad running(s_loadsInFlight);
    QPointer<AccountSettingsModalState> self(this);
    // The values as they stand when the request is made; a later choice sends its own.
    Json::Ordered body = WaitingSettingsRecord::toJson(_waitingFreeMinutes, _waitingRatePerHour);
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    const HttpResponse response = co_await BackendApi::send(
        "PUT", u"/api/rovento/driver/"_s + Http::segment(*driverId) + u"/waiting-settings"_s, token, std::move(body),
        accountSettingsLimit());
    if (!self)
        co_return;
    // A transport error brings its own text for the log; a bad status such as 500 comes without
    // one, so a general text stands in.
    if (!response.errorText.isEmpty() || response.status != 200) {
        consoleLine(u"❌ Error saving waiting time settings: "_s
                    + (response.errorText.isEmpty() ? u"Failed to save settings"_s : response.errorText));
        announce(NotificationType::error,
                 localizedText(u"failedToSaveWaitingTimeSettings", u"Failed to save waiting time settings"_s));
        co_return;
    }
    // Only a JSON `true` counts: the string "true" or the number 1 compares unequal, and the
    // success notice is then left out.
    const std::optional<QJsonObject> reply = response.jsonObject();
    if (reply && reply->value("success"_L1) == QJsonValue(true))
        announce(NotificationType::success, localizedText(u"waitingTimeSettingsSaved", u"Waiting time settings saved!"_s));
}

Json::Ordered AccountSettingsModalState::_saveSettings() const
{
    // Sends nothing: it builds the settings map from the present fields and the clock's current
    // time.
    return DriverAccountSettings::settingsMap(_biometricEnabled, _twoFactorEnabled, _twoFactorCode,
                                              Platform::clock().now());
}

QCoro::Task<void> AccountSettingsModalState::_toggleBiometric(bool value)
{
    // Ends without a notice while another toggle runs, while the device's support is unconfirmed,
    // or when the value is already the one asked for.
    if (m_biometricBusy || !_biometricAvailable || value == _biometricEnabled)
        co_return;
    QPointer<AccountSettingsModalState> self(this);
    // Set before the first wait, so a second tap meets the check above. Each later exit with the
    // object still alive has to clear it, or the switch would stay locked.
    m_biometricBusy = true;
    emit changed();
    const SettingsLoad running(s_loadsInFlight);
    bool verified = false;
    if (value)
        verified = co_await BiometricService::enableBiometric();
    else
        verified = co_await BiometricService::disableBiometric();
    if (!self)
        co_return;
    if (!verified) {
        m_biometricBusy = false;
        emit changed();
        if (value)
            announce(NotificationType::error,
                     localizedText(u"biometricVerificationFailed", u"Biometric verification failed. Please try again."_s),
                     localizedText(u"verificationFailed", u"Verification failed. Please try again."_s));
        else
            announce(NotificationType::error,
                     localizedText(u"biometricVerificationRequiredToDisable",
                                   u"Biometric verification required to disable this feature"_s),
                     localizedText(u"verificationRequired", u"Verification Required"_s));
        co_return;
    }
    // Without the page's data nothing can be sent: the change holds on this device alone.
    bool saved = true;
    if (m_userData && m_onSave) {
        // Built with `value`, not `_biometricEnabled`: the field changes only once the save has
        // succeeded.
        const Json::Ordered settings = DriverAccountSettings::settingsMap(value, _twoFactorEnabled, _twoFactorCode,
                                                                          Platform::clock().now());
        // The callable is copied into this frame, since the object and its `m_onSave` may be
        // destroyed while the call is awaited.
        const auto onSave = m_onSave;
        saved = co_await onSave(settings);
    }
    if (!saved) {
        // The backend did not take it: the device's flag goes back to what the account says.
        Platform::preferences().setBoolean(u"biometric_enabled"_s, !value);
        // The stored flag is put back before this check because it outlasts the sheet, which may
        // have been closed during the save. `!value` is the earlier state, as an unchanged value
        // was turned away at the start: a refused switch to on stores false again.
        if (!self)
            co_return;
        m_biometricBusy = false;
        emit changed();
        announce(NotificationType::error,
                 localizedText(u"settingsNotSaved", u"The settings could not be saved. Please try again."_s));
        co_return;
    }
    if (!self)
        co_return;
    m_biometricBusy = false;
    _biometricEnabled = value;
    emit changed();
    if (value)
        announce(NotificationType::success,
                 localizedText(u"biometricAuthEnabledSuccessfully", u"Biometric authentication enabled successfully!"_s),
                 localizedText(u"success", u"Success"_s));
    else
        announce(NotificationType::success,
                 localizedText(u"biometricAuthDisabledSuccessfully", u"Biometric authentication disabled successfully!"_s),
                 localizedText(u"disabled", u"Disabled"_s));
}

QCoro::Task<void> AccountSettingsModalState::_testBiometric()
{
    QPointer<AccountSettingsModalState> self(this);
    const SettingsLoad running(s_loadsInFlight);
    const bool passed = co_await BiometricService::testBiometric();
    if (!self)
        co_return;
    if (passed)
        announce(NotificationType::success, localizedText(u"biometricTestSuccessful", u"Biometric test successful!"_s),
                 localizedText(u"testPassed", u"Test Passed"_s));
    else
        announce(NotificationType::error, localizedText(u"biometricTestFailed", u"Biometric test failed"_s),
                 localizedText(u"testFailed", u"Test Failed"_s));
}

void AccountSettingsModalState::saveAiRadius(double working, bool miles, bool moved)
{
    AppSettings &settings = AppSettings::instance();
    // The radius kept comes from `kmToSave`, which is also given the present one and `moved`; the
    // notice formats `working` itself.
    settings.setAiSuggestionRadius(AiRadius::kmToSave(working, miles, settings.aiSuggestionRadiusKm, moved));
    announce(NotificationType::success, localizedText(u"radiusSetTo", u"Search radius set to"_s) + u' '
                                            + AiRadius::fmtRadius(working, miles));
}

QCoro::Task<bool> AccountSettingsModalState::_updateAccountSettingsInDatabase(std::optional<QJsonObject> userData,
                                                                              Json::Ordered settings)
{
    // Takes its arguments by value and touches no member, so it needs no guard across the waits:
    // the coroutine owns what it sends.
    if (!userData)
        co_return false;
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    // The `userId` sent is the `id` entry of the user data, not the `userId` entry that the login
    // history is asked for.
    Json::Ordered body{{u"userId"_s, userData->value("id"_L1)}, {u"settings"_s, settings}};
    const HttpResponse response = co_await BackendApi::send("PATCH", u"/api/driver/account-settings"_s, token,
                                                             std::move(body), accountSettingsLimit());
    if (response.errorText.isEmpty() && response.status == 200) {
        consoleLine(u"Account settings updated successfully in database"_s);
        co_return true;
    }
    consoleLine(u"⚠️ Account settings not saved: "_s + response.statusText());
    co_return false;
}

TwoFactorSetupState::Service AccountSettingsModalState::twoFactorService()
{
    QPointer<AccountSettingsModalState> self(this);
    // The returned service can outlive this object, so the closure holds a guarded pointer and
    // answers false once the object is gone. It reads `self` only before the first wait, so the
    // coroutine does not depend on the closure afterwards.
    return {&TwoFactorService::getLocalTwoFactorCode, [self](QString code) -> QCoro::Task<bool> {
                if (!self)
                    co_return false;
                co_return co_await self->saveSecondFactorCode(std::move(code));
            }};
}

QCoro::Task<bool> AccountSettingsModalState::saveSecondFactorCode(QString code)
{
    // A code of the wrong form or missing user data gives false without a notice; a failed save
    // below gives false with one.
    if (!TwoFactorService::isValidTwoFactorCode(code) || !m_userData)
        co_return false;
    const SettingsLoad running(s_loadsInFlight);
    QPointer<AccountSettingsModalState> self(this);
    // The map states the second factor as on, with the new code, because the fields still hold the
    // earlier values.
    const Json::Ordered settings = DriverAccountSettings::settingsMap(_biometricEnabled, true, code,
                                                                      Platform::clock().now());
    const bool saved = co_await _updateAccountSettingsInDatabase(m_userData, settings);
    if (!saved) {
        if (self)
            announce(NotificationType::error,
                     localizedText(u"settingsNotSaved", u"The settings could not be saved. Please try again."_s));
        co_return false;
    }
    const SecretResult kept = co_await Platform::secureStore().write(u"two_factor_code"_s, code);
    // The backend has already taken the code, so a failure to keep it here is only logged and the
    // answer stays true. `self` is not tested, because neither the write nor the log needs the
    // object.
    if (!kept.ok)
        consoleLine(u"⚠️ The second-factor code could not be kept on this device: "_s + kept.error);
    co_return true;
}

QCoro::Task<void> AccountSettingsModalState::_changePassword(QString currentPassword, QString newPassword)
{
    const SettingsLoad running(s_loadsInFlight);
    QPointer<AccountSettingsModalState> self(this);
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    // Read before the request, while the object is known to be alive; missing user data becomes a
    // JSON null.
    const QJsonValue userId = m_userData ? m_userData->value("id"_L1) : QJsonValue();
    const QString prefix = localizedText(u"errorChangingPassword", u"Error changing password"_s) + u": "_s;
    // An absent and an empty token both end here, so no password is sent without one.
    if (!token || token->isEmpty()) {
        announce(NotificationType::error, prefix + localizedText(u"authTokenNotFound", u"Authentication token not found"_s));
        co_return;
    }
    // The backend knows the driver by the token and checks the current password itself.
    Json::Ordered body{{u"userId"_s, userId}, {u"currentPassword"_s, currentPassword}, {u"newPassword"_s, newPassword}};
    const HttpResponse response = co_await BackendApi::send("PUT", u"/api/auth/change-password"_s, token,
                                                             std::move(body), accountSettingsLimit());
    if (!self)
        co_return;
    const SecurityRules::PasswordChangeAnswer answer = SecurityRules::passwordChangeAnswer(response);
    if (answer.changed) {
        announce(NotificationType::success,
                 localizedText(u"passwordChangedSuccessfully", u"Password changed successfully!"_s));
        co_return;
    }
    // The failure text can already start with the prefix; adding it again would read "Error
    // changing password: Error changing password: ".
    announce(NotificationType::error,
             answer.failure.startsWith(prefix) ? answer.failure : prefix + answer.failure);
}

// `notSent` means that no deletion request went out, `refused` that the answer did not confirm the
// deletion, and `deleted` that it did. `deleted` is returned even when clearing the device or
// ending the session failed, since the account itself is gone.
QCoro::Task<AccountSettingsModalState::Deletion> AccountSettingsModalState::_deleteAccount(QString password)
{
    if (m_deleting)
        co_return Deletion::notSent;
    QPointer<AccountSettingsModalState> self(this);
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return Deletion::notSent;
    if (!token || token->isEmpty()) {
        announce(NotificationType::error, localizedText(u"authTokenNotFound", u"Authentication token not found"_s));
        co_return Deletion::notSent;
    }
    const SettingsLoad running(s_loadsInFlight);
    m_deleting = true;
    emit changed();
    Json::Ordered body{{u"password"_s, password}};
    const HttpResponse response = co_await BackendApi::send("POST", u"/api/auth/account-delete"_s, token,
                                                             std::move(body), accountSettingsLimit());
    // `self` is deliberately not tested yet: if the sheet was closed while the request ran, a
    // confirmed deletion must still clear this device. Until the checks further down, only local
    // values and global services may be used.
    const SecurityRules::DeletionAnswer answer = SecurityRules::confirmedDeletionAnswer(response);
    if (!answer.deleted) {
        if (!response.errorText.isEmpty())
            consoleLine(localizedText(u"errorDeletingAccount", u"Error deleting account"_s) + u": "_s
                        + response.errorText);
        if (!self)
            co_return Deletion::refused;
        m_deleting = false;
        emit changed();
        announce(NotificationType::error, answer.failure);
        co_return Deletion::refused;
    }
    // The account is gone on the backend: nothing of it stays here, whoever still listens.
    const SecretResult cleared = co_await LocalData::clearAfterAccountDeletion();
    // A failure here or in `logout` is logged and the steps go on, so one that fails does not keep
    // the later ones from running.
    if (!cleared.ok)
        consoleLine(u"❌ Error clearing the keyring after account deletion: "_s + cleared.error);
    const SessionResult ended = co_await AppSettings::instance().logout();
    if (!ended.ok)
        consoleLine(u"⚠️ The session could not be reset: "_s + ended.error);
    // Whatever `logout` stored on its way out goes too.
    Platform::preferences().clear();
    // The cleanup is done by now; only the flag, the signal and the notice need the object, so the
    // result is the same without it.
    if (!self)
        co_return Deletion::deleted;
    m_deleting = false;
    emit changed();
    announce(NotificationType::success, localizedText(u"accountDeletedSuccessfully", u"Account deleted successfully"_s));
    co_return Deletion::deleted;
}
