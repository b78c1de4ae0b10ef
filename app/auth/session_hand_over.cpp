/*
 * Marks the settings as logged in, then awaits their storing of the user's details and hands the
 * result back unchanged.
 */
#include "auth/session_hand_over.h"

QCoro::Task<SessionResult> startSession(SessionUser user, std::optional<QString> token, QString userType,
                                        std::optional<QString> authMethod)
{
    AppSettings &settings = AppSettings::instance();
    settings.setIsLoggedIn();
    // The arguments run email, name, token, id, whereas SessionUser runs id, name, email.
    co_return co_await settings.setUserData(user.email, user.name, std::move(token), user.id, std::move(userType),
                                            std::move(authMethod));
}

QString sessionNotStoredText(const SessionResult &result)
{
    return QStringLiteral("The session could not be kept in the keyring: ") + result.error;
}
