// The one HTTP layer every request of the application goes through.
//
// - JSON bodies in and out; multipart uploads.
// - A total time-out per request where the caller states one (the reply is aborted when it
//   passes); none otherwise.
// - `Authorization: Bearer <token>` is sent only when the request URL is on the backend's
//   origin (ApiConfig::baseUrl) or on an origin the caller marks as trusted for the token.
// - Nothing of a request or answer body, and no header value, is ever logged.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>

class QHttpMultiPart;

struct HttpPart {
    QString name;                 // form field name
    QByteArray data;
    QString fileName;             // set for file parts
    QByteArray contentType;       // e.g. "image/jpeg"; empty for plain fields
};

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;                                   // sent as is
    std::optional<QJsonValue> json;                    // when set: body = compact JSON, Content-Type application/json
    QList<HttpPart> parts;                             // when not empty: multipart/form-data body
    std::optional<std::chrono::milliseconds> timeout;  // total time-out; none when unset
    QString bearerToken;                               // sent only to trusted origins (see above)
    QString trustedOrigin;                             // an extra origin allowed to receive the token
};

struct HttpResponse {
    int status = 0;                 // 0 when no answer arrived
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    QString errorText;              // empty on a completed exchange (any status)
    bool timedOut = false;

    bool isOk() const { return errorText.isEmpty() && status >= 200 && status < 300; }
    QByteArray header(QByteArrayView name) const;
    // The body decoded by the charset of the Content-Type header (UTF-8 when none).
    QString text() const;
    // The body as a JSON object; nothing when the body is not a JSON object.
    std::optional<QJsonObject> jsonObject() const;
    std::optional<QJsonDocument> jsonDocument() const;
};

namespace Http {

QCoro::Task<HttpResponse> send(HttpRequest request);

QCoro::Task<HttpResponse> get(QUrl url, QString bearerToken = {},
                              std::optional<std::chrono::milliseconds> timeout = std::nullopt);
QCoro::Task<HttpResponse> sendJson(QByteArray method, QUrl url, QJsonValue json, QString bearerToken = {},
                                   std::optional<std::chrono::milliseconds> timeout = std::nullopt);

// One path segment, percent-encoded so an id can never change the path it is put in.
QString segment(const QString &value);

} // namespace Http
