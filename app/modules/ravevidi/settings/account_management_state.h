// Ending and changing the merchant's account from the account page: sign-out, password change
// and account deletion, kept with the page's state (`page.part<AccountManagementState>()`).
//
// - Sign-out tells the backend (`POST /api/auth/logout`, whose failure changes nothing), then
//   wipes this machine's secrets and preferences and ends the session in `AppSettings`.
// - The password change sends the three entries as typed; the backend checks them (the current
//   password, the confirmation, its rules) and its answer is shown. Nothing is compared, kept
//   or trimmed here.
// - The deletion counts only when the backend says the account is gone; then the session ends
//   as at sign-out and the settings are read again from the emptied stores, so the window can
//   start over. The preferences (the remembered account among them) go even when the keyring
//   cannot be cleared; a banner then says so. A refused deletion leaves everything in place.
#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>

class RavevidiAccountPageState;

class AccountManagementState final : public QObject {
    Q_OBJECT

public:
    explicit AccountManagementState(RavevidiAccountPageState &page);

    // True once this machine has forgotten the session (the window goes to the sign-in);
    // false when the stores could not be cleared (the merchant stays, a banner says why).
    QCoro::Task<bool> _performSignOut();

    // True once the backend has changed the password (the sheet closes).
    QCoro::Task<bool> _changePassword(QString currentPassword, QString newPassword, QString confirmation);

    enum class Deletion {
        notSent,    // refused before sending: the sheet stays open with its entry
        refused,    // sent and not done: the sheet is gone, the security sheet stays
        deleted,    // the account and this machine's data are gone: the window starts over
    };
    // `sending` runs right before the request goes out (the deletion sheet closes then).
    QCoro::Task<Deletion> _deleteAccount(QString password, std::function<void()> sending);

private:
    // Wipes the stores and ends the session; false (with the banner) when the secrets stay.
    QCoro::Task<bool> forgetSession(QString errorLine, QString errorBanner);
    void announceError(const QString &message);

    RavevidiAccountPageState &m_page;   // owns this object
};
