/*
 * Carries out the changes behind the privacy and security switches and keeps this device's
 * biometric preference in line with the profile. Each toggle is a coroutine: it makes its checks,
 * asks the backend to save, and then sends a notice of success or failure through the page state.
 * The object is a child of that state, so after a wait it may be gone, and each method tests a
 * QPointer to itself before touching a member again. Plain flags share saveFlag(), while the
 * biometric and second-factor changes have their own steps, whose order matters.
 */
#include "modules/ravevidi/settings/security_settings_state.h"

#include "core/async/within.h"
#include "core/console.h"
#include "modules/ravevidi/account/account_page_loaders.h"
#include "modules/ravevidi/account/ravevidi_account_page_state.h"
#include "modules/ravevidi/settings/security_rules.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/preference_store.h"
#include "shared/services/app_localizations.h"
#include "shared/services/backend_api.h"
#include "shared/services/biometric_service.h"
#include "shared/services/two_factor_service.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace {

// One name serves in two places, as the profile field and as the key of the device preference, so
// changing it affects both.
const QString biometricKey = u"biometric_enabled"_s;

// The hook has to be a coroutine, and the co_return makes it one although it waits for nothing.
// Since it never suspends, the reference to the page cannot go stale inside it.
QCoro::Task<void> synchronizeAfterLoad(RavevidiAccountPageState &page)
{
    SecuritySettingsState::_synchronizeBiometricSettings(page);
    co_return;
}

// Every profile that arrives from the backend sets this device's flag.
const AccountProfileHookRegistration biometricAlignment(10, u"biometric alignment"_s, synchronizeAfterLoad);

} // namespace

// The page state becomes the QObject parent and so deletes this object; the reference stays valid
// for as long as the object lives.
SecuritySettingsState::SecuritySettingsState(RavevidiAccountPageState &page)
    : QObject(&page), m_page(page)
{
}

void SecuritySettingsState::_synchronizeBiometricSettings(const RavevidiAccountPageState &page)
{
    // With no profile loaded the preference is left alone; treating that as off would switch the
    // device's setting off without the profile having said so.
    if (!page._userData)
        return;
    PreferenceStore &preferences = Platform::preferences();
    // A preference never written counts as off. With a profile flag of 1 that gives false against
    // true and writes true; with a flag of 0 both are false and nothing is written.
    const bool device = preferences.boolean(biometricKey).value_or(false);
    const bool profile = page._userData->flagOn(biometricKey);
    if (device != profile)
        preferences.setBoolean(biometricKey, profile);
}

// The same text goes to the console and to the owner, so a message must not contain a password or
// a code.
void SecuritySettingsState::announceError(const QString &message)
{
    consoleLine(u"❌ "_s + message);
    emit m_page.notice(NotificationType::error, message);
}

// Changes just the copy held in memory and signals the page, which makes the switches read again;
// nothing is sent. Call it after the backend has accepted the change. Without a profile it does
// nothing.
void SecuritySettingsState::setProfileFlag(const QString &key, int value)
{
    if (!m_page._userData)
        return;
    m_page._userData->insert(key, value);
    emit m_page.changed();
}

// The arguments are taken by value because the coroutine still uses them after its waits, when the
// caller's variables may be gone.
QCoro::Task<void> SecuritySettingsState::saveFlag(QString key, bool on, FlagTexts texts, bool needsToken)
{
    // Taken before the first wait. Once this object is destroyed `m_page` is no longer usable
    // either, so a null `self` ends the method without even a notice.
    QPointer<SecuritySettingsState> self(this);
    if (needsToken) {
        // The token is just checked for presence here; its value is not passed on to the update
        // below.
        const std::optional<QString> token = co_await m_page._getStoredToken();
        if (!self)
            co_return;
        if (!token) {
            announceError(localizedText(u"authenticationRequired", u"Authentication required"_s));
            co_return;
        }
    }
    // The save puts the flag into the profile once the backend has taken it.
    ProfileFields fields{{key, on ? 1 : 0}};
    const ProfileUpdateOutcome outcome = co_await m_page._updateUserData(std::move(fields), false);
    if (!self)
        co_return;
    if (outcome.ok)
        emit m_page.notice(NotificationType::success, on ? texts.switchedOn : texts.switchedOff);
    else
        announceError(texts.failed);
}

// Same flag as _toggleLoginNotifications(), but it insists on a stored token and has its own
// texts.
QCoro::Task<void> SecuritySettingsState::_toggleLoginNotificationsInPrivacy(bool on)
{
    FlagTexts texts{localizedText(u"loginNotifEnabledSync", u"Login notifications enabled and synced to Google Cloud!"_s),
                    localizedText(u"loginNotifDisabledSync", u"Login notifications disabled and synced to Google Cloud!"_s),
                    localizedText(u"failedSyncLoginNotif", u"Failed to sync login notifications to Google Cloud"_s)};
    QString key = u"notifications_login"_s;
    co_await saveFlag(std::move(key), on, std::move(texts), true);
}

QCoro::Task<void> SecuritySettingsState::_toggleNewsletterSubscription(bool on)
{
    FlagTexts texts{localizedText(u"newsletterEnabled", u"Newsletter subscription enabled and synced to Google Cloud!"_s),
                    localizedText(u"newsletterDisabled", u"Newsletter subscription disabled and synced to Google Cloud!"_s),
                    localizedText(u"failedSyncNewsletter", u"Failed to sync newsletter subscription to Google Cloud"_s)};
    QString key = u"notifications_newsletter"_s;
    co_await saveFlag(std::move(key), on, std::move(texts), true);
}

// The security sheet's variant passes false for the token, so it goes straight to the update and a
// failure shows up in that outcome.
QCoro::Task<void> SecuritySettingsState::_toggleLoginNotifications(bool on)
{
    FlagTexts texts{localizedText(u"loginNotifEnabled", u"Login notifications enabled!"_s),
                    localizedText(u"loginNotifDisabled", u"Login notifications disabled!"_s),
                    localizedText(u"failedUpdateNotifSettings", u"Failed to update notification settings"_s)};
    QString key = u"notifications_login"_s;
    co_await saveFlag(std::move(key), on, std::move(texts), false);
}

QCoro::Task<void> SecuritySettingsState::_toggleBiometric(bool on)
{
    // A tap during a running test is dropped and not queued.
    if (_biometricProcessing)
        co_return;
    QPointer<SecuritySettingsState> self(this);
    // Support is asked for just when switching on. Switching off skips this question but still has
    // to pass the test below.
    if (on) {
        const bool supported = co_await BiometricService::isDeviceSupported();
        if (!self)
            co_return;
        if (!supported) {
            announceError(localizedText(u"biometricNotSupported", u"Biometric authentication not supported on this device"_s));
            co_return;
        }
    }
    emit m_page.notice(NotificationType::info,
                       on ? localizedText(u"authenticateBiometricEnable",
                                          u"Please authenticate with your biometric to enable this feature"_s)
                          : localizedText(u"authenticateBiometricDisable",
                                          u"Please authenticate with your biometric to disable this feature"_s));
    // Set before the prompt appears and signalled at once, so the switches give way to spinners
    // while the owner answers.
    _biometricProcessing = true;
    emit changed();

    // A prompt that does not answer in time counts as failed; it is left on screen.
    QCoro::Task<bool> test = BiometricService::testBiometric();
    // The 12 seconds pass through the platform clock's scaling, so the real wait follows whatever
    // factor the clock applies.
    const std::chrono::milliseconds limit = Platform::clock().scaled(biometricTestLimit);
    const std::optional<bool> passed = co_await Async::within(std::move(test), limit);
    if (!self)
        co_return;
    // A missing answer and a failed test are treated alike: an empty optional becomes false, and
    // neither profile nor preference is touched.
    if (!passed.value_or(false)) {
        announceError(on ? localizedText(u"biometricAuthFailed", u"Biometric authentication failed. Please try again."_s)
                         : localizedText(u"biometricRequiredDisable",
                                         u"Biometric authentication required to disable this feature"_s));
    } else {
        ProfileFields fields{{biometricKey, on ? 1 : 0}};
        const ProfileUpdateOutcome outcome = co_await m_page._updateUserData(std::move(fields), false);
        if (!self)
            co_return;
        if (outcome.ok) {
            // Only now, with the device check and the profile both done, does this device follow.
            Platform::preferences().setBoolean(biometricKey, on);
            emit m_page.notice(NotificationType::success,
                               on ? localizedText(u"biometricEnabledSuccess",
                                                  u"Biometric authentication enabled and tested successfully!"_s)
                                  : localizedText(u"biometricDisabledSuccess",
                                                  u"Biometric authentication disabled successfully!"_s));
        } else {
            // The backend's own message is appended after a colon. The preference has not been
            // written at this point, so it needs no undoing.
            announceError(localizedText(u"failedUpdateBiometric", u"Failed to update biometric settings"_s) + u": "_s
                          + outcome.message);
        }
    }
    // Failure and success both come through here. A new early return after the flag is set must
    // clear it too, or the spinners stay and later taps are dropped at the top; the present ones
    // are harmless because the object no longer exists.
    _biometricProcessing = false;
    emit changed();
}

QCoro::Task<void> SecuritySettingsState::_disable2FA()
{
    QPointer<SecuritySettingsState> self(this);
    const bool disabled = co_await TwoFactorService::disableTwoFactor();
    if (!self)
        co_return;
    const QString failed = localizedText(u"failedDisable2FA", u"Failed to disable 2FA settings"_s);
    // If the first step fails the profile is not touched, so the switch keeps showing on.
    if (!disabled) {
        announceError(failed);
        co_return;
    }
    // A backend that reads the profile would keep the second factor on: the profile is told
    // too. Until it has taken it the switch stays on, and switching off again sends both.
    ProfileFields fields{{u"has_2fa_enabled"_s, 0}, {u"twofa"_s, QJsonValue(QJsonValue::Null)}};
    const ProfileUpdateOutcome outcome = co_await m_page._updateUserData(std::move(fields), false);
    if (!self)
        co_return;
    if (!outcome.ok) {
        announceError(failed);
        co_return;
    }
    // Brings the page's copy to 0 and signals it, which lets the switch move; it runs after both
    // places have accepted the change.
    setProfileFlag(u"has_2fa_enabled"_s, 0);
    emit m_page.notice(NotificationType::success, localizedText(u"twoFADisabledSuccess", u"2FA disabled successfully!"_s));
}

QCoro::Task<bool> SecuritySettingsState::_enable2FA(QString code, QString password)
{
    // The entries are checked locally first, so a malformed code or password costs no request and
    // the owner reads the exact reason.
    if (const std::optional<QString> refused = SecurityRules::secondFactorSetupError(code, password)) {
        announceError(*refused);
        co_return false;
    }
    QPointer<SecuritySettingsState> self(this);
    const QString failedPrefix = localizedText(u"failedEnable2FA", u"Failed to enable 2FA settings"_s) + u": "_s;

    // The backend confirms the password for the signed-in account before anything is saved.
    const std::optional<QString> token = co_await m_page._getStoredToken();
    if (!self)
        co_return false;
    // Without a stored token there is no signed-in account to check the password against, so
    // nothing is sent.
    if (!token) {
        announceError(failedPrefix + localizedText(u"authenticationRequired", u"Authentication required"_s));
        co_return false;
    }
    Json::Ordered confirmation{{u"password"_s, password}};
    QString path = u"/api/auth/verify-password"_s;
    QByteArray method = "POST";
    const HttpResponse confirmed = co_await BackendApi::send(std::move(method), std::move(path), token,
                                                              std::move(confirmation));
    if (!self)
        co_return false;
    const QString incorrect = localizedText(u"incorrectPassword", u"Incorrect password. Please try again."_s);
    // The verdict does not rest on the status alone: the reply can carry 200 and still be judged a
    // refusal, which is why 200 appears in the test below.
    const BackendApi::Outcome verdict = BackendApi::judge(confirmed, incorrect);
    if (!verdict.ok) {
        // A refusal of the password itself says so; anything else is a failed attempt.
        const bool refused = confirmed.errorText.isEmpty() && (confirmed.status == 401 || confirmed.status == 200);
        // For example, a 401 without a transport error reads as an incorrect password, while a 500
        // gives the general prefix followed by the failure text.
        announceError(refused ? incorrect : failedPrefix + verdict.failure);
        co_return false;
    }

    // Reached after the password was confirmed; the service receives the code and not the
    // password.
    const bool saved = co_await TwoFactorService::saveTwoFactorCode(code);
    if (!self)
        co_return false;
    if (!saved) {
        announceError(failedPrefix + localizedText(u"failedUpdateProfile", u"Update failed. Please try again."_s));
        co_return false;
    }
    // The flag follows the save, so a failed save leaves the switch off. Only the flag enters the
    // profile copy, not the code.
    setProfileFlag(u"has_2fa_enabled"_s, 1);
    emit m_page.notice(NotificationType::success, localizedText(u"twoFAEnabledSuccess", u"2FA enabled successfully!"_s));
    // The true result is the form's signal to close; the other exits return false and leave it
    // open.
    co_return true;
}
