// The state of the driver's account and security sheet: biometric sign-in on this device, the
// second factor, the login history, the waiting-time charges asked of merchants, and the
// account's deletion and password change. The AI suggestion switch and radius live in
// `AppSettings`; the sheet reads and writes them there.
//
// `start` runs the four loaders side by side (settings, login history, device support, waiting
// settings); each applies its answer only while the state exists. A failed load keeps what the
// sheet shows (the defaults: 15 free minutes, 25 dollars an hour, no history).
//
// The biometric switch moves only once the device-owner prompt passed and the account
// settings reached the backend (`onSave` answers true); a failed save puts the preference back
// and says why. The second-factor code is never shown or printed: it travels only in the
// set-up sheet's save, and is kept in the secure store once the backend took it.
//
// A deletion empties both stores and ends the session only for a 200 answer with `success`
// true; one runs at a time. Every request gives up after 30 s (scaled by the platform clock), so
// no sheet stays busy for good. Banners go out as `notice`; the sheet shows them while it exists.
#pragma once

#include "core/json/ordered_json.h"
#include "modules/rovento/account/driver_security_rules.h"
#include "shared/widgets/top_notification_state.h"
#include "shared/widgets/two_factor_setup_state.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class AccountSettingsModalState final : public QObject {
    Q_OBJECT

public:
    // The page's send of one account settings map; true once the backend answered 200.
    using SaveAction = std::function<QCoro::Task<bool>(Json::Ordered settings)>;

    // `userData` is the page's map as it stands (none while the page has no data); `onSave`
    // none sends nothing.
    AccountSettingsModalState(std::optional<QJsonObject> userData, SaveAction onSave, QObject *parent = nullptr);
    ~AccountSettingsModalState() override;

    bool _biometricEnabled = false;
    bool _twoFactorEnabled = false;
    std::optional<QString> _twoFactorCode;   // only ever passed on in the settings map
    QList<DriverLoginHistory::Entry> _loginHistory;
    bool _biometricAvailable = false;
    int _waitingFreeMinutes = 15;
    double _waitingRatePerHour = 25.0;
    bool biometricBusy() const { return m_biometricBusy; }

    // The loaders of the sheet's start, side by side.
    void start();
    // The biometric state, then the second-factor status, applied together.
    QCoro::Task<void> _loadSettings();
    QCoro::Task<void> _checkBiometricAvailability();
    QCoro::Task<void> _loadWaitingTimeSettings();
    // `GET /api/driver/{id}/login-history`; the id (`userId`, `email` of the page's data, else
    // the stored `user_id`) is one path segment, and one holding "/" is refused.
    QCoro::Task<void> _loadLoginHistory();

    // The switch's new value: the device-owner prompt, then the settings map to the backend.
    QCoro::Task<void> _toggleBiometric(bool value);
    QCoro::Task<void> _testBiometric();
    // The account settings map as it stands now.
    Json::Ordered _saveSettings() const;

    // A choice of the waiting selectors, saved at once (also when it was already chosen).
    void chooseFreeWaitingMinutes(int minutes);
    void chooseWaitingRate(double dollars);
    QCoro::Task<void> _saveWaitingTimeSettings();

    // The radius sheet's Save (see `AiRadius::kmToSave`).
    void saveAiRadius(double working, bool miles, bool moved);

    // The password sheet's hand-over: `PUT /api/auth/change-password`; the backend checks the
    // current password. Ends with a banner either way.
    QCoro::Task<void> _changePassword(QString currentPassword, QString newPassword);

    enum class Deletion { notSent, refused, deleted };
    // `POST /api/auth/account-delete` with the password as typed (the caller refuses a blank
    // one). On `deleted` both stores are empty and the session is over.
    QCoro::Task<Deletion> _deleteAccount(QString password);
    bool isDeleting() const { return m_deleting; }

    // Where the set-up sheet's code goes: the whole settings map with the code as typed to
    // `PATCH /api/driver/account-settings`, and on 200 into the secure store.
    TwoFactorSetupState::Service twoFactorService();

    // Requests still awaited by every sheet, also those already gone: what a test waits for.
    static int loadsInFlight() { return s_loadsInFlight; }

    // The page's send: `PATCH /api/driver/account-settings` with {`userId`: the `id` of the
    // page's data as it holds it, `settings`}; true for a 200. Nothing is sent (false) without
    // data.
    static QCoro::Task<bool> _updateAccountSettingsInDatabase(std::optional<QJsonObject> userData,
                                                              Json::Ordered settings);

signals:
    void changed();
    void notice(NotificationType type, const QString &message, const QString &title);

private:
    QCoro::Task<bool> saveSecondFactorCode(QString code);
    void announce(NotificationType type, const QString &message, const QString &title = QString());

    std::optional<QJsonObject> m_userData;
    SaveAction m_onSave;
    bool m_biometricBusy = false;
    bool m_deleting = false;
    static inline int s_loadsInFlight = 0;
};
