// The re-authentication sheet of the automatic login: the user confirms the stored session by
// biometrics, by the second-factor code, or by the password (with its second factor when the
// backend asks for one). No widgets: the view shows the sheet `_sheet` names above the main
// sheet and forwards the presses.
#pragma once

#include <QCoroTask>
#include <QJsonValue>
#include <QObject>
#include <QString>

#include <optional>

struct ApiResult;

// Who the stored session is, as the second-factor checks name it: the stored e-mail address,
// else the stored name, else the empty text.
QString storedIdentity();

// What the automatic login found before showing the sheet.
struct SecurityFlags {
    bool biometricEnabled = false;
    bool hasTwoFactorEnabled = false;
};

class AutoLoginModalState final : public QObject {
    Q_OBJECT

public:
    // The sub-sheet above the main sheet.
    enum class Sheet { None, Code, Password, SecondFactorAfterPassword };

    // The biometric prompt starts by itself on the next turn of the event loop when enabled.
    explicit AutoLoginModalState(SecurityFlags flags, QObject *parent = nullptr);

    const SecurityFlags securityFlags;
    QString _password;
    QString _code;
    bool _isLoading = false;
    Sheet _sheet = Sheet::None;
    // The second factor the backend asked for after the password, and the sign-in it belongs to.
    bool _isStaticCodeStep = true;
    QJsonValue _twoFactorUserId;

    // The heading: the kind of account, and "@" with the first 30 characters of the user id
    // (empty when there is none).
    bool isDriver() const;
    QString handle() const;

    void setPassword(const QString &text);
    void setCode(const QString &text);
    void openSheet(Sheet sheet);
    void sheetClosed();

    QCoro::Task<void> _authenticateWithBiometric();
    // The password sheet's "Login"; true when it was accepted (signed in, or a code is asked).
    QCoro::Task<bool> _authenticateWithPassword();
    // "Verify" of the sheet after the password: password and code together.
    QCoro::Task<void> _verify2FA();
    // "Verify" of the code sheet: the code alone, for the stored session.
    QCoro::Task<void> _verify2FAOnly();
    // The two buttons of the main sheet.
    void cancel();
    QCoro::Task<void> switchAccount();

signals:
    void changed();
    void errorShown(const QString &text);
    // Confirmed: the automatic login opens the shell.
    void authenticated();
    // "Cancel" or "Switch Account": the automatic login gives the session up.
    void leaveRequested();
    // A web sign-in's session without its token: back to the login screen, nothing cleared.
    void sessionExpired();

private:
    void setLoading(bool loading);
    QString email() const;
    // Stores the renewed session from a sign-in answer; false (and reported) when it cannot.
    QCoro::Task<bool> renewSession(ApiResult result);
};
