// The OAuth callback URLs the system opens with this program, and their hand-over to the library.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class QWidget;

inline constexpr auto oauthCallbackScheme = "penvira-business";
inline constexpr auto oauthCallbackChannel = "penvira_ravevidi/oauth_callback";

// The value of the first `code` query item of a "penvira-business" URL (exact, case-sensitive
// scheme; host and path are not looked at). Nothing when the URL has another scheme, cannot be
// parsed, has no query, has no `code` item, or when its first `code` item has no "=".
// "code=" gives the empty text.
std::optional<QString> oauthCodeFromUrl(const QString &url);

// What "onCode" carries for a callback URL: {"code": value}, with "state" beside it when the URL
// has a `state` item (its first one, read the same way), so the sign-in can check that the
// callback answers its own request. Nothing when oauthCodeFromUrl gives nothing.
std::optional<QVariantMap> oauthCallbackArguments(const QString &url);

// Sends "onCode" with those arguments on the callback channel for every URL that carries a
// code, in list order, while `mainWindow` exists. Neither code nor state is ever printed.
void forwardOAuthCallbacks(const QStringList &urls, const QWidget *mainWindow);
