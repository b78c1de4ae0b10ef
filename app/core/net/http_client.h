// The one HTTP layer every request of the application goes through.
//
// - JSON bodies in and out (bodies go out with their members in the order the caller gave
//   them, `Json::Ordered`); multipart uploads.
// - A total time-out per request where the caller states one: when it passes, the reply is
//   aborted whatever the transfer is doing (Qt's transfer time-out only measures silence).
//   The time-out is taken as given; a caller whose waits follow the clock's time scale passes
//   `Platform::clock().scaled(...)`.
// - `Authorization: Bearer <token>` is sent only when the request URL is on the backend's
//   origin (as the configuration tells it through `setBackendOrigin`) or on the one origin the
//   caller marks as trusted for the token, and over plain HTTP only where the configuration
//   allows it (a development build). Until the configuration has spoken, no token is sent.
//   A redirect is followed only within the same origin when a token was sent, never from
//   HTTPS to plain HTTP, and, where the caller names the places it may lead to
//   (`redirectAllowed`), only to one of them.
// - An answer body longer than the request's `maxBodyBytes` is not taken: a `Content-Length`
//   past it ends the exchange before the body is read, and a body without one (chunked, or
//   until the connection closes) is cut off as soon as it grows past it. The answer then has
//   status 0, `tooLarge` set and the reason in `errorText`. JSON answers keep the default;
//   callers that download files set the bound of what they take.
// - A request that could change shape on the wire is refused before anything is sent
//   (`refusalOf`): a method or header name that is not a token, a header value or a part's
//   content type holding CR, LF or NUL, an `Authorization` or `Cookie` header set by the caller
//   (the token goes through `bearerToken`, so the origin rule holds), an empty path segment
//   (an empty id), or a scheme other than http and https. Its answer has status 0 and the
//   reason in `errorText`.
// - Nothing of a request or answer body, and no header value, is ever logged.
//
// All calls run on the UI thread; one process-wide QNetworkAccessManager serves them.
#pragma once

#include "core/json/ordered_json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QFuture>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpPart {
    QString name;                 // form field name
    QByteArray data;
    QString fileName;             // set for file parts
    QByteArray contentType;       // e.g. "image/jpeg"; empty for plain fields
};

namespace Http {
// Room for the largest record a list answer holds, inline pictures (data URIs) included.
inline constexpr qint64 defaultMaxBodyBytes = 16LL * 1024 * 1024;
} // namespace Http

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers;
    QByteArray body;                                   // sent as is
    std::optional<Json::OrderedValue> json;            // when set: body = this JSON (members in the order given),
                                                       // Content-Type application/json
    QList<HttpPart> parts;                             // when not empty: multipart/form-data body
    std::optional<std::chrono::milliseconds> timeout;  // total time-out; none when unset
    QString bearerToken;                               // sent only to trusted origins (see above)
    QString trustedOrigin;                             // an extra origin allowed to receive the token
    qint64 maxBodyBytes = Http::defaultMaxBodyBytes;   // a longer answer body fails (see above)
    std::function<bool(const QUrl &)> redirectAllowed; // when set: the only places a redirect may lead
};

struct HttpResponse {
    int status = 0;                 // 0 when no complete answer arrived
    QByteArray body;
    HttpHeaders headers;
    QString errorText;              // empty on a completed exchange (any status)
    bool timedOut = false;          // the total time-out passed; errorText is then "Timeout"
    bool tooLarge = false;          // the body passed the request's `maxBodyBytes`; nothing of it kept

    bool isOk() const { return errorText.isEmpty() && status >= 200 && status < 300; }
    // What went wrong, short: the transport's error, else the status code.
    QString statusText() const { return errorText.isEmpty() ? QString::number(status) : errorText; }
    // Case-insensitive; empty when absent.
    QByteArray header(QByteArrayView name) const;
    // The body decoded by the charset of the Content-Type header (UTF-8 when none or unknown).
    QString text() const;
    // The body as a JSON object; nothing when the body is not a JSON object.
    std::optional<QJsonObject> jsonObject() const;
    // The body as a JSON document (object or array); nothing when it is not JSON.
    std::optional<QJsonDocument> jsonDocument() const;
};

namespace Http {

QCoro::Task<HttpResponse> send(HttpRequest request);

// Exchanges sent and not yet answered, failed or timed out: a test that ends with one open
// leaves its coroutines suspended for ever.
int exchangesInFlight();

QCoro::Task<HttpResponse> get(QUrl url, QString bearerToken = {},
                              std::optional<std::chrono::milliseconds> timeout = std::nullopt);
QCoro::Task<HttpResponse> sendJson(QByteArray method, QUrl url, Json::OrderedValue json, QString bearerToken = {},
                                   std::optional<std::chrono::milliseconds> timeout = std::nullopt);

// One path segment, percent-encoded so an id can never change the path it is put in
// ("/", "?", "#", "%", spaces and "." segments included). An empty value stays empty, and
// `send` refuses a path with an empty segment.
QString segment(const QString &value);
QString segment(qint64 value);

// Why `request` may not be sent as given (see above); empty when it may.
QString refusalOf(const HttpRequest &request);

// Where the backend is and whether a token may travel over plain HTTP, as the configuration
// knows them at the moment of asking (the backend is chosen at start, after the first
// requests are built). The configuration installs both once, at load.
using OriginSource = QString (*)();
using PlainHttpRule = bool (*)();
void setBackendOrigin(OriginSource backendOrigin, PlainHttpRule plainHttpCarriesToken);

// Whether a request to `url` may carry the bearer token: the backend's origin, or `trustedOrigin`.
bool mayReceiveToken(const QUrl &url, const QString &trustedOrigin = {});

// Scheme, host and port (the scheme's default filled in) are all equal.
bool sameOrigin(const QUrl &a, const QUrl &b);

// Loads the TLS library aside, once per process (later calls give the same load): the first
// HTTPS request would otherwise load it on the UI thread, within whatever frame makes it.
QFuture<void> loadTlsAside();

} // namespace Http
