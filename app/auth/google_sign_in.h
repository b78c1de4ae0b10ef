// The pieces of the Google web sign-in that need no screen: the state value, the authorization
// URL, the reader of the callback URL and the reader of the backend's answer.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace GoogleSignIn {

// The application's own URL scheme, at which the browser hands the sign-in back.
inline const QString callbackScheme = QStringLiteral("penvira-business");
inline constexpr std::chrono::seconds sessionTimeout{300};

// 32 characters of a-z, A-Z and 0-9, each picked uniformly by the system's secure generator.
QString generateRandomString();

// HTTPS; plain HTTP only to this machine and only in a development build.
bool isAllowedAddress(const QUrl &url, bool developmentBuild);

// The provider's authorization URL for one sign-in with `state`. Nothing when the configured
// endpoint or redirect page is not an allowed address.
std::optional<QUrl> authorizationUrl(const QString &state);

// What a callback URL carries. An item without a value, or with an empty one, counts as absent.
struct Callback {
    std::optional<QString> code;
    std::optional<QString> state;
    std::optional<QString> error;
};
Callback readCallback(const QUrl &url);

// The user of the backend's answer, each value as text and empty when absent: the id, else the
// user name; the name, else first and last name joined by a blank.
struct AnsweredUser {
    QString id;
    QString email;
    QString name;
};
AnsweredUser readUser(const QJsonObject &user);

} // namespace GoogleSignIn
