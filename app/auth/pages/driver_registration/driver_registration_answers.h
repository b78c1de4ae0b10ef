// How the sign-up's answers read, before anyone is signed in: one error type whose kind names
// what went wrong (the pages pick their texts by kind), and the answer body when the exchange
// completed with status 200 and a JSON object.
#pragma once

#include "core/net/http_client.h"

#include <QJsonObject>
#include <QString>

#include <optional>

struct DriverRequestError {
    enum class Kind {
        Timeout,   // the request's time-out passed
        Network,   // no complete answer (no connection, refused by the HTTP layer, reset)
        Format,    // status 200, but the body is no JSON object or misses a field the page needs
        Status,    // a status other than 200
        Refused,   // status 200 and a JSON object, but the backend said no (`success` not true)
    };
    Kind kind = Kind::Network;
    QString text;    // for the console: never a body, at most the answer's own message
    int status = 0;
};

struct DriverAnswer {
    std::optional<QJsonObject> body;         // set exactly when `error` is not
    std::optional<DriverRequestError> error;
    bool ok() const { return body.has_value(); }
};

namespace DriverRegistration {
// Status 200 with a JSON object: the body; anything else: the error of its kind.
DriverAnswer readAnswer(const HttpResponse &response);
// The same, and `success` must be the boolean true, else a Refused error carrying the
// answer's `message` (or `fallback` when it has none).
DriverAnswer readSuccessAnswer(const HttpResponse &response, const QString &fallback);
} // namespace DriverRegistration

namespace DriverRegistration {
// The text of `key` in the language on screen; `english` while no language is loaded or when
// the table has no such key.
QString tr(const QString &key, const QString &english);
} // namespace DriverRegistration
