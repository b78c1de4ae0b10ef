// How the pages of both sides talk to the backend: the stored token, read anew before each request,
// requests with the JSON content type and that token, and how an action's reply reads.
#pragma once

#include "core/json/ordered_json.h"
#include "core/net/http_client.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <chrono>
#include <initializer_list>
#include <optional>

namespace BackendApi {

// The stored `auth_token`; nothing when none is stored or the keyring cannot be read.
QCoro::Task<std::optional<QString>> storedAuthToken();

// GET base URL + `pathAndQuery` (which begins with "/api/") with `Content-Type`
// "application/json" and, when `token` is not empty, `Authorization` "Bearer " + token.
QCoro::Task<HttpResponse> get(QString pathAndQuery, std::optional<QString> token,
                              std::optional<std::chrono::milliseconds> timeout = std::nullopt);

// `method` base URL + `path` with `Content-Type` "application/json", the token as for `get`
// and, when given, `json` as the body, its members in the order given; within `timeout` when
// one is given.
QCoro::Task<HttpResponse> send(QByteArray method, QString path, std::optional<QString> token,
                               std::optional<Json::Ordered> json = std::nullopt,
                               std::optional<std::chrono::milliseconds> timeout = std::nullopt);
// The same with a body already written as JSON text, and a total time-out when given.
QCoro::Task<HttpResponse> sendJsonText(QByteArray method, QString path, std::optional<QString> token, QByteArray body,
                                       std::optional<std::chrono::milliseconds> timeout = std::nullopt);

// How an action's reply reads: status 200 and `success` true, else the failure's text as the
// banners show it: a refusal "Exception: Server error: <status>", "Exception: " + the reply's
// message (`messageKeys` in order, else `fallback`), or the connection's own error.
struct Outcome {
    bool ok = false;
    QJsonObject body;
    QString failure;
};
Outcome judge(const HttpResponse &response, const QString &fallback, std::initializer_list<QStringView> messageKeys);
// The same with the reply's `message`.
Outcome judge(const HttpResponse &response, const QString &fallback);

// The beginning of a body, for the console: bodies can carry whole pictures.
QString bodyExcerpt(const QByteArray &body);

} // namespace BackendApi
