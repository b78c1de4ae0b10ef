// The state of the sign-in screen: its fields, the password sign-in with the second factor,
// the password reset and the Google web sign-in. No widgets: the view shows what this holds,
// opens the sheet `_sheet` names, shows the banners it is asked for, and forwards the user's
// actions to the members below.
#pragma once

#include "core/json/ordered_json.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QVariant>

#include <chrono>
#include <optional>

struct ApiResult;

class LoginPageState final : public QObject {
    Q_OBJECT

public:
    // The sheet on screen; one at a time.
    enum class Sheet {
        None,
        Success,                   // after a registration: `_successMessage`
        SecondFactor,              // the static or e-mailed code (`_isStaticCodeStep`)
        SecondFactorBeforeLogin,   // driver side: the code asked before the password sign-in
        ForgotPassword,            // reset, sheet 1: the e-mail address
        VerifyResetCode,           // reset, sheet 2: the mailed code for `_resetEmail`
        NewPassword,               // reset, sheet 3
    };

    explicit LoginPageState(QObject *parent = nullptr);

    QString _identifier;           // the identifier field: e-mail address or user name
    QString _password;
    bool _isLoading = false;       // a sign-in request runs; the buttons have no action
    int _loginMode = 0;            // 0 merchant, 1 driver
    bool _isRoventoMode() const { return _loginMode == 1; }
    // Whether the running sign-in is the web sign-in, which the user can give up.
    bool _webSignInWaits = false;

    Sheet _sheet = Sheet::None;
    bool _sheetBusy = false;       // the reset sheet's own request runs
    QJsonValue _twoFactorUserId;   // the `userId` of the 202 answer, as it came
    bool _isStaticCodeStep = true;
    QString _resetEmail;
    QString _resetCode;
    QString _successMessage;

    // From the view.
    void setIdentifier(const QString &text);
    void setPassword(const QString &text);
    // The merchant / driver choice; ignored while a sign-in runs.
    void setLoginMode(int mode);
    // The route's arguments: {registrationSuccess: true, message} opens the success sheet.
    void readRouteArguments(const QVariant &arguments);
    // The user closed the open sheet (its Cancel, or Esc and a click outside where allowed).
    void sheetClosed();

    // The password sign-in (Sign In button, submitting the password field).
    QCoro::Task<void> _login();
    // The second-factor sheet's Verify, with the field's text.
    QCoro::Task<void> _verifySecondFactor(QString code);
    QCoro::Task<void> _resendSecondFactorEmail();
    // The driver side's sheet before the password sign-in.
    QCoro::Task<void> _verifyBeforeLogin(QString code);

    // Password reset: the link opens sheet 1; each sheet's primary button sends its request.
    void _showForgotPasswordModal();
    QCoro::Task<void> _sendResetCode(QString email);
    QCoro::Task<void> _verifyResetCode(QString code);
    QCoro::Task<void> _resetPassword(QString newPassword, QString confirmation);

    // The Google button.
    QCoro::Task<void> _signInWithGoogle();
    // Gives up a web sign-in that waits for the browser.
    void cancelWebSignIn();

signals:
    // Any field changed.
    void changed();
    // `_sheet` changed: the view closes the sheet it shows and opens the new one.
    void sheetChanged();
    // The page rewrote the identifier field (trimmed, lower case): cursor at its end.
    void identifierRewritten(const QString &text);
    void errorShown(const QString &text);
    void successShown(const QString &text);
    // `_navigateToHome`: the driver shell or the `AppRouter`, as the only route.
    void homeRequested(bool driverHome);

private:
    struct ResetAnswer {
        int status = 0;
        std::optional<QJsonObject> body;   // nothing when the answer is not a JSON object
    };

    void setLoading(bool loading);
    void openSheet(Sheet sheet);
    void setSheetBusy(bool busy);
    // Closes the open sheet, waits, and opens `next` unless the page went or the user opened
    // another one meanwhile.
    QCoro::Task<void> followWith(Sheet next, std::chrono::milliseconds pause);
    QString userType() const;

    QCoro::Task<bool> backendIsReachable();
    QCoro::Task<bool> driverNeedsSecondFactor(QString identifier);
    QCoro::Task<void> handOverPasswordSession(ApiResult result);
    QCoro::Task<bool> handOverSecondFactorSession(ApiResult result);
    // POST of a reset sheet; nothing after a transport failure, which it has reported.
    QCoro::Task<std::optional<ResetAnswer>> sendResetRequest(QString path, Json::Ordered body);
};
