// How the answers of the business-group service and of the follower removal read, and the
// texts their banners show. Pure functions, so the tests check them as tables.
//
// An answer counts as success only when its status is 2xx and its `success`, where it has
// one, is true.
#pragma once

#include "core/json/json_fields.h"
#include "core/net/http_client.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace GroupRules {

struct Reply {
    bool ok = false;                   // 2xx, and `success` not false
    int status = 0;
    std::optional<QJsonObject> body;   // the answer as a JSON object, when it is one
    QString transportError;            // no complete answer: why (a time-out reads "Timeout")
    bool bodyUnreadable = false;       // a body was sent that is no JSON object
};
Reply read(const HttpResponse &response);

// The banner of a failed action: the first of `keys` that the answer holds as a text, else
// `fallback`; a failed transfer or an answer that cannot be read gives `errorPrefix` + ": " and
// the reason.
QString failureText(const Reply &reply, Json::Names keys, const QString &fallback, const QString &errorPrefix);

// The banner of a refused group creation before the 409 check: the answer's `error`, else
// "Failed to create group"; a text naming "TLS" or "servername" becomes the database text; an
// answer that cannot be read, or an `error` that is no text, the server-error text.
QString createRefusalText(const Reply &reply);
// The banner when the creation could not be sent or its answer not taken: the network text,
// or the database text when the reason names "TLS" or "servername".
QString createTransportText(const QString &reason);

// The join success banner: the group's name in quotes, or a neutral text without one.
QString joinedText(const std::optional<QJsonObject> &body);

// The largest group picture accepted, in bytes.
inline constexpr qint64 maxGroupImageBytes = 5 * 1048576;
// Why `picture` may not be sent as a group picture (too large, or no JPEG, PNG, GIF or WebP
// file); empty when it may.
QString imageRefusal(const QByteArray &picture);

} // namespace GroupRules
