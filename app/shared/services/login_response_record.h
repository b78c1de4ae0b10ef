// The backend's answer to a sign-in (`POST /api/auth/login`, `POST /api/auth/verify-2fa` and
// the other sign-in endpoints), read once into typed fields.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

// The signed-in user of a sign-in answer.
struct LoginUserRecord {
    QString id;              // text or integer in the answer, as text here; empty when absent
    QString username;
    QString email;
    QString name;
    QString companyName;     // merchants only
    QString phone;           // merchants only

    static LoginUserRecord fromJson(const QJsonObject &json);
};

struct LoginResponseRecord {
    std::optional<QJsonObject> user;          // present on success
    std::optional<QString> token;             // the new session's token
    std::optional<QString> refreshToken;
    std::optional<QString> message;
    std::optional<bool> requiresTwoFA;        // status 202: a second factor is still needed
    std::optional<QString> step;              // "static_code" or "email_code"
    std::optional<QJsonValue> userId;         // while the sign-in is unfinished (202, 403); text or integer
    std::optional<bool> requiresEmailVerification;

    static LoginResponseRecord fromJson(const QJsonObject &json);

    // A token that can start a session: present and not empty.
    bool hasToken() const { return token.has_value() && !token->isEmpty(); }
};
