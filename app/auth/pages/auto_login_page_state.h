// The state of the automatic login: with a stored session it loads the settings, asks whether
// the account is protected (biometric sign-in on this device, a second factor at the backend),
// has the user confirm through the re-authentication sheet when it is, and opens the shell; a
// user who does not confirm ends the session completely. No widgets.
#pragma once

#include "auth/pages/auto_login_modal_state.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class AutoLoginPageState final : public QObject {
    Q_OBJECT

public:
    // Prints its start line and runs the check on the next turn of the event loop.
    explicit AutoLoginPageState(QObject *parent = nullptr);

    std::optional<SecurityFlags> _securityFlags;   // none until the check has run
    bool _authenticated = false;
    // The sheet on screen, while it is.
    AutoLoginModalState *modal() const { return m_modal; }

    // Gives the session up: sign-out, the whole preference store, the secrets and the
    // application's temporary folder; then the login screen.
    QCoro::Task<void> _forceLogoutAndClearLocalData();

signals:
    // Show the re-authentication sheet for `modal` (not dismissible); close it on `sheetDone`.
    void sheetRequested(AutoLoginModalState *modal);
    void sheetDone();
    // Replace this page with the named route ("/main" or "/rovento-main").
    void routeRequested(const QString &route);
    // "/login" as the only route.
    void loginRequested();

private:
    QCoro::Task<void> _checkSilentLogin();
    QCoro::Task<bool> secondFactorRequired(QString token, QString identity, bool driver);
    void showSheet();
    void finishSheet(bool authenticated);
    void open();

    QString m_userType;   // as it was when the check ended
    QPointer<AutoLoginModalState> m_modal;
};
