// The Google web sign-in of the sign-in screen: the browser, the callback and the backend's
// exchange of the code. No second factor follows it.
#include "auth/pages/login_page_state.h"

#include "auth/google_sign_in.h"
#include "auth/session_hand_over.h"
#include "config/api_config.h"
#include "config/sign_in_config.h"
#include "core/json/json_fields.h"
#include "core/net/http_client.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/web_authentication.h"
#include "shared/services/app_settings.h"

#include <QPointer>

#include <variant>

namespace {

// Why a web sign-in failed; shown after "Google Sign-In failed: ".
struct Failure {
    QString description;
};

// Failures of the sign-in's own checks read "Exception: " and their message.
Failure exception(const QString &message)
{
    return {QStringLiteral("Exception: ") + message};
}

struct Exchanged {
    QString token;
    GoogleSignIn::AnsweredUser user;
};

// Steps 3 to 5: the browser, the callback's checks, the exchange of the code; nothing is
// exchanged once `page` is gone.
QCoro::Task<std::variant<Exchanged, Failure>> authorize(QPointer<QObject> page, bool roventoMode)
{
    const QString state = GoogleSignIn::generateRandomString();
    const std::optional<QUrl> url = GoogleSignIn::authorizationUrl(state);
    if (!url)
        co_return exception(QStringLiteral("The sign-in addresses of this build are not allowed"));

    const auto timeout = Platform::clock().scaled(GoogleSignIn::sessionTimeout);
    const WebAuthenticationResult session
        = co_await Platform::webAuthentication().authenticate(*url, GoogleSignIn::callbackScheme, timeout);
    if (!session.callbackUrl)
        co_return Failure{session.error};
    if (!page)
        co_return Failure{QStringLiteral("The sign-in screen was closed")};

    const GoogleSignIn::Callback callback = GoogleSignIn::readCallback(*session.callbackUrl);
    if (callback.error)
        co_return exception(QStringLiteral("User cancelled or error: ") + *callback.error);
    if (!callback.code)
        co_return exception(QStringLiteral("No authorization code received"));
    // A code without this sign-in's state may have been started by someone else.
    if (callback.state != state)
        co_return exception(QStringLiteral("The answer does not belong to this sign-in"));

    // No time-out of its own.
    // (Literals stay out of co_await expressions: GCC 12 cannot keep them in the frame.)
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(ApiConfig::baseUrl() + QStringLiteral("/api/auth/google-oauth-desktop"));
    request.json = Json::Ordered{{QStringLiteral("code"), *callback.code},
                               {QStringLiteral("redirectUri"), SignInConfig::oauthRedirectUri()},
                               {QStringLiteral("isRoventoMode"), roventoMode}};
    const HttpResponse response = co_await Http::send(std::move(request));
    if (!response.errorText.isEmpty())
        co_return Failure{response.errorText};
    if (response.status != 200)
        co_return exception(QStringLiteral("Backend error: ") + QString::number(response.status));
    const std::optional<QJsonObject> reply = response.jsonObject();
    if (!reply)
        co_return exception(QStringLiteral("The answer is not a JSON object"));
    if (Json::boolean(*reply, {u"success"}) != true)
        co_return exception(Json::string(*reply, {u"message"}).value_or(QStringLiteral("Google Sign-In failed")));
    // Without a token there is no session to start.
    const QString token = Json::string(*reply, {u"token"}).value_or(QString());
    if (token.isEmpty())
        co_return exception(QStringLiteral("The answer holds no session token"));
    co_return Exchanged{token, GoogleSignIn::readUser(Json::object(*reply, {u"user"}).value_or(QJsonObject{}))};
}

} // namespace

QCoro::Task<void> LoginPageState::_signInWithGoogle()
{
    if (_isLoading)
        co_return;
    QPointer<LoginPageState> self(this);
    setLoading(true);
    _webSignInWaits = true;
    emit changed();
    const bool driver = _isRoventoMode();
    std::variant<Exchanged, Failure> outcome = co_await authorize(self.data(), driver);
    if (!self)
        co_return;
    _webSignInWaits = false;

    if (auto *exchanged = std::get_if<Exchanged>(&outcome)) {
        const GoogleSignIn::AnsweredUser &user = exchanged->user;
        SessionUser session{user.id, user.name, user.email};
        std::optional<QString> method = QStringLiteral("google");
        const SessionResult stored
            = co_await startSession(std::move(session), exchanged->token, userType(), std::move(method));
        if (stored.ok)
            co_await AppSettings::instance().loadUserData();
        if (!self)
            co_return;
        if (stored.ok)
            emit homeRequested(driver);
        else
            outcome = Failure{sessionNotStoredText(stored)};
    }
    if (const auto *failure = std::get_if<Failure>(&outcome))
        emit errorShown(QStringLiteral("Google Sign-In failed: ") + failure->description.section(u'\n', 0, 0));
    setLoading(false);
}

void LoginPageState::cancelWebSignIn()
{
    if (_webSignInWaits)
        Platform::webAuthentication().cancel();
}
