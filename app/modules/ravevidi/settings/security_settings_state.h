// The switches of the merchant's privacy section and security sheet: login notices, the
// newsletter, biometric sign-in on this device and the second factor, kept with the account
// page's state (`page.part<SecuritySettingsState>()`), whose profile they read and save.
//
// A switch shows the profile's value (on only for the integer 1) and moves only once the
// backend has taken the change. Biometric sign-in changes this device's preference
// `biometric_enabled` only after the owner passed the device's check (12 s at most) and the
// profile took the new flag; any failure leaves preference, profile and switch as they were.
// The second-factor code goes only to the second-factor settings (and this device's secure
// store), never into the profile or the console; the password that confirms it is checked by
// the backend. Switching off tells both the second-factor settings and the profile (its flag 0,
// its code none), so a backend reading either sees it off.
#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>

class RavevidiAccountPageState;

class SecuritySettingsState final : public QObject {
    Q_OBJECT

public:
    explicit SecuritySettingsState(RavevidiAccountPageState &page);

    static constexpr std::chrono::seconds biometricTestLimit{12};

    // A biometric test runs: the sheet's switches wait.
    bool _biometricProcessing = false;

    // --- the privacy section ---
    QCoro::Task<void> _toggleLoginNotificationsInPrivacy(bool on);
    QCoro::Task<void> _toggleNewsletterSubscription(bool on);

    // --- the security sheet ---
    QCoro::Task<void> _toggleLoginNotifications(bool on);
    QCoro::Task<void> _toggleBiometric(bool on);
    // Off at once, without asking: the second-factor settings, then the profile.
    QCoro::Task<void> _disable2FA();
    // Checks the entries, has the backend confirm the password, then saves the code. True once
    // saved (the set-up sheet closes); false leaves the sheet open with its entries.
    QCoro::Task<bool> _enable2FA(QString code, QString password);

    // This device's preference follows the profile's flag (never the other way round).
    static void _synchronizeBiometricSettings(const RavevidiAccountPageState &page);

signals:
    void changed();

private:
    struct FlagTexts {
        QString switchedOn;
        QString switchedOff;
        QString failed;
    };
    // Saves `key` = 1 or 0 and announces the outcome in `texts`; with `needsToken` nothing is
    // sent without a stored token.
    QCoro::Task<void> saveFlag(QString key, bool on, FlagTexts texts, bool needsToken);
    void setProfileFlag(const QString &key, int value);
    void announceError(const QString &message);

    RavevidiAccountPageState &m_page;   // owns this object
};
