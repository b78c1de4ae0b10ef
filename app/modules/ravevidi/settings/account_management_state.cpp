/*
 * Runs sign-out, password change and account deletion as coroutines that fetch the stored token,
 * ask the backend and report through the page state's `notice` signal. Each one looks at a
 * `QPointer` to this object again after an await before it touches `m_page`. Sign-out carries on
 * whatever the server answers, while the other two stop when `SecurityRules` reads the reply as a
 * refusal. Local data is wiped before `AppSettings` logs out, and the page's own data is cleared
 * last.
 */
#include "modules/ravevidi/settings/account_management_state.h"

#include "core/console.h"
#include "modules/ravevidi/account/ravevidi_account_page_state.h"
#include "modules/ravevidi/settings/security_rules.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/services/backend_api.h"
#include "shared/services/local_data.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace {

// The error text wins over the status number: a reply with status 401 and no error text reads
// "401", and a request that failed with a text reads as that text.
QString statusOf(const HttpResponse &response)
{
    return response.errorText.isEmpty() ? QString::number(response.status) : response.errorText;
}

} // namespace

// The page state is the QObject parent and deletes this object with itself. While this object
// lives `m_page` is therefore valid, and one check of `self` covers both.
AccountManagementState::AccountManagementState(RavevidiAccountPageState &page)
    : QObject(&page), m_page(page)
{
}

// Reaches into `m_page`, so after an await it may be called only once `self` has been checked.
void AccountManagementState::announceError(const QString &message)
{
    consoleLine(u"❌ "_s + message);
    emit m_page.notice(NotificationType::error, message);
}

// Both texts come by value, since the coroutine still needs them after it has been suspended.
// `errorLine` goes to the console and `errorBanner` to the merchant, each followed by the error.
QCoro::Task<bool> AccountManagementState::forgetSession(QString errorLine, QString errorBanner)
{
    QPointer<AccountManagementState> self(this);
    const SecretResult cleared = co_await LocalData::clearEverything();
    // A failed wipe returns before `logout()`, so the session is not ended while secrets may
    // remain. The console line needs no page and is written even when the page has gone.
    if (!cleared.ok) {
        consoleLine(errorLine + cleared.error);
        if (self)
            emit m_page.notice(NotificationType::error, errorBanner + u": "_s + cleared.error);
        co_return false;
    }
    // From here the result stays true: the stores are already empty, so a session that could not
    // be reset is worth a console line but not a refusal.
    const SessionResult ended = co_await AppSettings::instance().logout();
    if (!ended.ok)
        consoleLine(u"⚠️ The session could not be reset: "_s + ended.error);
    co_return true;
}

// Returns false both when the wipe failed and when the page went away during an await. In the
// first case `forgetSession` has already shown the banner, so the caller need not report anything.
QCoro::Task<bool> AccountManagementState::_performSignOut()
{
    QPointer<AccountManagementState> self(this);
    emit m_page.notice(NotificationType::info, localizedText(u"signingOut", u"Signing out..."_s));
    const std::optional<QString> token = co_await m_page._getStoredToken();
    if (!self)
        co_return false;
    // Without a stored token there is no server session to name, and the sign-out goes straight to
    // the local part.
    if (token) {
        // The server session ends if it can; the local sign-out goes on whatever it answers.
        QString path = u"/api/auth/logout"_s;
        QByteArray method = "POST";
        const HttpResponse response = co_await BackendApi::send(std::move(method), std::move(path), token);
        if (!self)
            co_return false;
        // The reply matters just for the console line chosen below. `success` must be the JSON
        // value true; a 1 or the text "true" takes the last branch.
        const std::optional<QJsonObject> reply = response.jsonObject();
        if (response.errorText.isEmpty() && response.status == 200 && reply && reply->value("success"_L1) == QJsonValue(true))
            consoleLine(u"✅ Server session ended"_s);
        else if (!response.errorText.isEmpty())
            consoleLine(u"⚠️ Logout request failed, continuing with local logout: "_s + response.errorText);
        else
            consoleLine(u"⚠️ Logout answered "_s + statusOf(response) + u", continuing with local logout"_s);
    }
    QString errorLine = u"❌ Error during sign out: "_s;
    QString errorBanner = localizedText(u"errorSigningOut", u"Error signing out"_s);
    const bool forgotten = co_await forgetSession(std::move(errorLine), std::move(errorBanner));
    if (!forgotten || !self)
        co_return false;
    // Comes after the wipe has succeeded, so a failed sign-out leaves the page with its data.
    m_page._clearForSignOut();
    consoleLine(u"👋 Signed out"_s);
    co_return true;
}

QCoro::Task<bool> AccountManagementState::_changePassword(QString currentPassword, QString newPassword,
                                                          QString confirmation)
{
    // Tests for emptiness without trimming: an entry made of spaces alone passes and is left to
    // the backend.
    if (currentPassword.isEmpty() || newPassword.isEmpty() || confirmation.isEmpty()) {
        announceError(localizedText(u"fillAllFields", u"Please fill in all fields"_s));
        co_return false;
    }
    QPointer<AccountManagementState> self(this);
    const std::optional<QString> token = co_await m_page._getStoredToken();
    if (!self)
        co_return false;
    // Read after the await, so it is the profile as it stands now. It is also judged before the
    // token: when both are missing, the merchant sees the message about the user ID.
    const std::optional<QString> identity = m_page.profileIdentity();
    if (!identity) {
        announceError(localizedText(u"errorChangingPassword", u"Error changing password"_s) + u": User ID not found"_s);
        co_return false;
    }
    if (!token) {
        announceError(localizedText(u"authRequiredLogin",
                                    u"Authentication required. Please logout and login again to change your password."_s));
        co_return false;
    }
    // The backend judges all three: the current password, whether the two new ones agree and
    // its rules for a new one.
    Json::Ordered body{{u"userId"_s, *identity},
                       {u"currentPassword"_s, currentPassword},
                       {u"newPassword"_s, newPassword},
                       {u"confirmPassword"_s, confirmation}};
    QString path = u"/api/auth/change-password"_s;
    QByteArray method = "PUT";
    const HttpResponse response = co_await BackendApi::send(std::move(method), std::move(path), token,
                                                             std::move(body));
    if (!self)
        co_return false;
    consoleLine(u"🔑 Password change status: "_s + statusOf(response));
    const SecurityRules::PasswordChangeAnswer answer = SecurityRules::passwordChangeAnswer(response);
    // The sheet closes on true alone, so every failure path has to announce itself before it
    // returns false.
    if (!answer.changed) {
        announceError(answer.failure);
        co_return false;
    }
    emit m_page.notice(NotificationType::success,
                       localizedText(u"passwordChangedSuccess", u"Password changed successfully!"_s));
    co_return true;
}

// `password` is a copy of its own, which keeps it usable after `sending` has closed the sheet it
// was typed in. The early returns before `sending` give `notSent`, which tells the caller that the
// sheet is still open.
QCoro::Task<AccountManagementState::Deletion> AccountManagementState::_deleteAccount(QString password,
                                                                                     std::function<void()> sending)
{
    if (password.isEmpty()) {
        announceError(localizedText(u"enterPassword", u"Enter your password"_s));
        co_return Deletion::notSent;
    }
    QPointer<AccountManagementState> self(this);
    const std::optional<QString> token = co_await m_page._getStoredToken();
    if (!self)
        co_return Deletion::notSent;
    if (!token) {
        announceError(localizedText(u"authRequiredLoginAgain", u"Authentication required. Please login again."_s));
        co_return Deletion::notSent;
    }
    // An empty function is allowed and skipped; calling it unchecked would throw
    // `std::bad_function_call`.
    if (sending)
        sending();
    emit m_page.notice(NotificationType::info,
                       localizedText(u"verifyingPassword", u"Verifying password and deleting account..."_s));
    Json::Ordered body{{u"password"_s, password}};
    QString path = u"/api/auth/account-delete"_s;
    QByteArray method = "POST";
    const HttpResponse response = co_await BackendApi::send(std::move(method), std::move(path), token,
                                                             std::move(body));
    if (!self)
        co_return Deletion::refused;
    consoleLine(u"🗑️ Account deletion status: "_s + statusOf(response));
    const SecurityRules::DeletionAnswer answer = SecurityRules::deletionAnswer(response);
    if (!answer.deleted) {
        announceError(answer.failure);
        co_return Deletion::refused;
    }

    // The account is gone on the backend: nothing of it stays here either, and its remembered
    // entry and preferences go even when the keyring cannot be cleared.
    const SecretResult cleared = co_await LocalData::clearAfterAccountDeletion();
    // A failure is kept in `cleared` for the banner further down and does not stop the steps that
    // follow.
    if (!cleared.ok)
        consoleLine(u"❌ Error clearing the keyring after account deletion: "_s + cleared.error);
    // This step and the reload go on without looking at `self`, because they use `AppSettings` and
    // not the page: the clean-up is finished even if the page closes meanwhile.
    const SessionResult ended = co_await AppSettings::instance().logout();
    if (!ended.ok)
        consoleLine(u"⚠️ The session could not be reset: "_s + ended.error);
    // The settings as a new start reads them from the emptied stores.
    const SessionResult reloaded = co_await AppSettings::instance().loadUserData();
    if (!reloaded.ok)
        consoleLine(u"⚠️ Settings reloaded without the secure store: "_s + reloaded.error);
    // With the page gone there is nobody to notify, but the account is still deleted and the
    // result says so.
    if (!self)
        co_return Deletion::deleted;
    // The keyring result alone picks the banner; trouble with the session or the reload stays in
    // the console.
    if (cleared.ok)
        emit m_page.notice(NotificationType::success,
                           localizedText(u"accountDeletedSuccess", u"Account deleted successfully. Goodbye!"_s));
    else
        emit m_page.notice(NotificationType::error,
                           u"Account deleted, but the keyring could not be cleared: "_s + cleared.error);
    m_page._clearForSignOut();
    co_return Deletion::deleted;
}
