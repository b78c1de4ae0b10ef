// Handing a new session to the settings, the one way every sign-in screen starts a session.
#pragma once

#include "shared/services/app_settings.h"

#include <QCoroTask>
#include <QString>
#include <optional>

struct SessionUser {
    QString id;      // the callers pass "" when the answer had none
    QString name;
    QString email;
};

// `AppSettings::setIsLoggedIn`, then `setUserData` with these values. Fails when the secure
// store would not keep the token: the session then must not go on.
QCoro::Task<SessionResult> startSession(SessionUser user, std::optional<QString> token, QString userType,
                                        std::optional<QString> authMethod);

// The banner for a session the secure store refused.
QString sessionNotStoredText(const SessionResult &result);
