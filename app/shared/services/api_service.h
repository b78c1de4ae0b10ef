// The two requests with which a user signs in: the login with identifier and password (with
// the static second-factor code when one is asked for), and the check of an e-mailed code.
// Neither raises: every outcome, network failures included, comes back as a result.
#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

// What `login` and `verify2FA` answer. The optional fields are present exactly when the
// answer's status calls for them (see each field).
struct ApiResult {
    bool success = false;                            // only for status 200 with a session token
    QString message;                                 // for the user; the backend's own text wins
    std::optional<QJsonObject> user;                 // 200: the answer's `user`, unchanged
    std::optional<QString> token;                    // 200: the new session's token
    std::optional<bool> requiresTwoFA;               // 202
    std::optional<QString> step;                     // 202, when the answer names one
    std::optional<QJsonValue> userId;                // 202, and 403 of the login; as it arrived
    std::optional<bool> requiresEmailVerification;   // 403 of the login: true
    int status = 0;                                  // the answer's status; 0 without one
    QString connectionFailure;                       // no usable answer (none, a time-out, no JSON): why
};

class ApiService {
public:
    ApiService() = delete;

    // The backend's base URL followed by "/api".
    static QString baseUrl();

    // `email` is the identifier as typed (an e-mail address or a user name, trimmed by the
    // caller); `isRoventoMode` is true when the driver side signs in. 30 s time-out.
    static QCoro::Task<ApiResult> login(QString email, bool isRoventoMode, QString password,
                                        std::optional<QString> twoFACode = std::nullopt);
    // `userId` is the one of the preceding 202 answer, sent back as it came. 15 s time-out.
    static QCoro::Task<ApiResult> verify2FA(QString code, bool isRoventoMode, QJsonValue userId);
};
