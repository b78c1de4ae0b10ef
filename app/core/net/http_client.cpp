#include "core/net/http_client.h"

#include "core/async/aside.h"
#include "core/async/next_turn.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QCoroNetworkReply>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <algorithm>

namespace {

QPointer<QNetworkAccessManager> sharedManager;

// Room left past the end of an answer body whose length was stated: the fast JSON reader reads
// that far past the end, and reads a body that has it where it lies instead of copying it.
constexpr qsizetype httpBodySlackBytes = 64;

// Runs at the start of ~QCoreApplication, while its event dispatcher still works. The manager
// stops its network thread when it goes; left to the application's ~QObject (after the
// dispatcher has been closed), the clean-up that thread still queues for the replies is
// never delivered, and the leak checker finds it under load.
void deleteSharedManager()
{
    // Replies handed to deleteLater() by a finished exchange go first, with the manager whole.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete sharedManager;
    QCoreApplication::sendPostedEvents();
}

QNetworkAccessManager &manager()
{
    if (!sharedManager) {
        Q_ASSERT(QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread());
        sharedManager = new QNetworkAccessManager;
        qAddPostRoutine(deleteSharedManager);
        // send() follows redirects itself, each judged by redirectIsSafe() before it is asked for.
        sharedManager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }
    return *sharedManager;
}

int effectivePort(const QUrl &url)
{
    const QString scheme = url.scheme();
    return url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
}

// Header names compare without regard to case.
const QByteArray *findHeader(const HttpHeaders &headers, QByteArrayView name)
{
    for (const auto &[key, value] : headers) {
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return &value;
    }
    return nullptr;
}

// A quote, a line break or a NUL in a field or file name would end the header it sits in.
QByteArray quotedHeaderParameter(const QString &value)
{
    QByteArray out = value.toUtf8();
    for (char &c : out) {
        if (c == '"' || c == '\r' || c == '\n' || c == '\\' || c == '\0')
            c = '_';
    }
    return '"' + out + '"';
}

// RFC 9110 token: what a method or a header name may consist of.
bool isToken(QByteArrayView text)
{
    static constexpr QByteArrayView punctuation = "!#$%&'*+-.^_`|~";
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || punctuation.contains(c);
    });
}

// A line break would end the header and start another; a NUL cuts it short in many readers.
bool isSafeHeaderValue(QByteArrayView value)
{
    return !value.contains('\r') && !value.contains('\n') && !value.contains('\0');
}

// A name as it may appear in an error text: printable ASCII, the rest percent-encoded.
QString printable(const QByteArray &text)
{
    return QString::fromLatin1(text.toPercentEncoding(" !\"#$&'()*+,/:;<=>?@[\\]^`{|}~"));
}

// Headers that carry credentials go through `bearerToken`, whose origin rule a raw header
// would pass around.
bool isCredentialHeader(QByteArrayView name)
{
    return name.compare("Authorization", Qt::CaseInsensitive) == 0 || name.compare("Cookie", Qt::CaseInsensitive) == 0;
}

// An empty segment inside the path ("/api/orders//accept", "/api/users/") means an empty id
// went into it: the request would reach another resource than the one meant.
bool hasEmptySegment(const QUrl &url)
{
    const QString path = url.path(QUrl::FullyEncoded);
    if (path.isEmpty() || path == QLatin1String("/"))
        return false;
    return path.contains(QLatin1String("//")) || path.endsWith(QLatin1Char('/'));
}

QHttpMultiPart *multipartOf(const QList<HttpPart> &parts)
{
    auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const HttpPart &part : parts) {
        QHttpPart httpPart;
        QByteArray disposition = "form-data; name=" + quotedHeaderParameter(part.name);
        if (!part.fileName.isEmpty())
            disposition += "; filename=" + quotedHeaderParameter(part.fileName);
        httpPart.setRawHeader("Content-Disposition", disposition);
        if (!part.contentType.isEmpty())
            httpPart.setRawHeader("Content-Type", part.contentType);
        httpPart.setBody(part.data);
        multipart->append(httpPart);
    }
    return multipart;
}

bool redirectIsSafe(const QUrl &from, const QUrl &to, bool carriesToken,
                    const std::function<bool(const QUrl &)> &redirectAllowed)
{
    if (from.scheme() == QLatin1String("https") && to.scheme() != QLatin1String("https"))
        return false;
    if (carriesToken && !Http::sameOrigin(from, to))
        return false;
    return !redirectAllowed || redirectAllowed(to);
}

QString tooLargeText(qint64 limit)
{
    return QStringLiteral("Answer refused: its body is larger than %1 bytes").arg(limit);
}

// The exchange's hold on its reply. The reply's lambdas point into the coroutine's frame: they
// are cut before the frame goes, even when the awaiting task is dropped half-way. The manager
// deletes its replies when it goes, at the end of the application, and an exchange reading a
// long body a piece per turn can be woken after that: it then finds the reply gone.
class HeldReply {
public:
    explicit HeldReply(QNetworkReply *reply) : m_reply(reply) {}
    HeldReply(const HeldReply &) = delete;
    HeldReply &operator=(const HeldReply &) = delete;
    ~HeldReply()
    {
        if (!m_reply)
            return;
        QObject::disconnect(m_reply, nullptr, nullptr, nullptr);
        if (!m_reply->isFinished())
            m_reply->abort();
        m_reply->deleteLater();
    }
    bool gone() const { return m_reply.isNull(); }

private:
    QPointer<QNetworkReply> m_reply;
};

} // namespace

QByteArray HttpResponse::header(QByteArrayView name) const
{
    const QByteArray *value = findHeader(headers, name);
    return value ? *value : QByteArray();
}

QString HttpResponse::text() const
{
    const QByteArray contentType = header("Content-Type");
    const qsizetype at = contentType.toLower().indexOf("charset=");
    if (at >= 0) {
        QByteArray charset = contentType.mid(at + 8);
        if (const qsizetype end = charset.indexOf(';'); end >= 0)
            charset.truncate(end);
        charset = charset.trimmed();
        if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
            charset = charset.mid(1, charset.size() - 2);
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

std::optional<QJsonDocument> HttpResponse::jsonDocument() const
{
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || document.isNull())
        return std::nullopt;
    return document;
}

std::optional<QJsonObject> HttpResponse::jsonObject() const
{
    const std::optional<QJsonDocument> document = jsonDocument();
    if (!document || !document->isObject())
        return std::nullopt;
    return document->object();
}

namespace Http {

QFuture<void> loadTlsAside()
{
    static std::optional<QFuture<void>> loading;
    if (!loading) {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        loading = promise->future();
        Async::runAside([promise] {
            QSslSocket::supportsSsl();
            // The first request's configuration would then still set up the library's
            // ciphers and context: done here as well.
            QSslConfiguration::defaultConfiguration();
            promise->finish();
        });
    }
    return *loading;
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.isValid() && b.isValid() && !a.host().isEmpty()
        && a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && effectivePort(a) == effectivePort(b);
}

namespace {
// Plain pointers: constant-initialised, so they hold whatever the configuration installed,
// whichever library initialiser ran first.
OriginSource backendOriginSource = nullptr;
PlainHttpRule plainHttpRule = nullptr;
} // namespace

void setBackendOrigin(OriginSource backendOrigin, PlainHttpRule plainHttpCarriesToken)
{
    backendOriginSource = backendOrigin;
    plainHttpRule = plainHttpCarriesToken;
}

bool mayReceiveToken(const QUrl &url, const QString &trustedOrigin)
{
    // Only a development build sends a token in the clear (to its backend on this machine).
    if (url.scheme() != QLatin1String("https") && !(plainHttpRule && plainHttpRule()))
        return false;
    if (backendOriginSource && sameOrigin(url, QUrl(backendOriginSource())))
        return true;
    return !trustedOrigin.isEmpty() && sameOrigin(url, QUrl(trustedOrigin));
}

QString segment(const QString &value)
{
    // A "." or ".." segment would mean "this folder" or "the folder above", and URL parsing
    // turns "%2E" back into "." (dots are unreserved), so such a value cannot travel as
    // itself. It goes out encoded twice: the server reads the literal "%2E", which names no
    // resource, and the path keeps its shape.
    if (value == QLatin1String(".") || value == QLatin1String(".."))
        return QString(value).replace(QLatin1Char('.'), QLatin1String("%252E"));
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString segment(qint64 value)
{
    return QString::number(value);
}

QString refusalOf(const HttpRequest &request)
{
    const QString scheme = request.url.scheme();
    if (!request.url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QStringLiteral("Request not sent: only http and https URLs are allowed");
    if (hasEmptySegment(request.url))
        return QStringLiteral("Request not sent: the path has an empty segment (an empty id?)");
    if (!isToken(request.method))
        return QStringLiteral("Request not sent: the method \"%1\" is not a token").arg(printable(request.method));
    for (const auto &[name, value] : request.headers) {
        if (!isToken(name))
            return QStringLiteral("Request not sent: the header name \"%1\" is not a token").arg(printable(name));
        if (isCredentialHeader(name)) {
            return QStringLiteral("Request not sent: the %1 header is set by the HTTP layer only (pass the bearer token)")
                .arg(printable(name));
        }
        if (!isSafeHeaderValue(value))
            return QStringLiteral("Request not sent: the value of the header %1 holds CR, LF or NUL").arg(printable(name));
    }
    for (const HttpPart &part : request.parts) {
        if (!isSafeHeaderValue(part.contentType))
            return QStringLiteral("Request not sent: the content type of the part \"%1\" holds CR, LF or NUL")
                .arg(printable(part.name.toUtf8()));
    }
    return {};
}

namespace {

// Statuses whose Location the layer follows itself (see send()).
bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// How much of a body is copied out of the reply in one turn of the event loop: a long answer
// arrives in pieces of megabytes, copied into memory touched for the first time, and a frame
// has room for about one.
constexpr qint64 bodyStepBytes = 1024 * 1024;

// What the reply holds, up to `bodyStepBytes`, read straight into the end of `received`: a
// readAll() first would make a copy as long as what waited beside both. The rest waits in the
// reply for the next piece, or for the reading after the reply finished.
void appendAvailable(QNetworkReply &reply, QByteArray &received)
{
    const qint64 available = std::min(reply.bytesAvailable(), bodyStepBytes);
    if (available <= 0)
        return;
    const qsizetype before = received.size();
    received.resize(before + qsizetype(available));
    const qint64 read = reply.read(received.data() + before, available);
    received.resize(before + qsizetype(std::max<qint64>(0, read)));
}

// One request and its answer. Redirects are not followed here: the answer of a redirect comes
// back as it is, for send() to judge.
QCoro::Task<HttpResponse> exchange(const HttpRequest &request, bool carriesToken,
                                   std::optional<std::chrono::milliseconds> timeout)
{
    QNetworkRequest networkRequest(request.url);
    for (const auto &[name, value] : request.headers)
        networkRequest.setRawHeader(name, value);

    QByteArray body = request.body;
    if (request.json) {
        body = request.json->json();
        if (!findHeader(request.headers, "Content-Type"))
            networkRequest.setRawHeader("Content-Type", "application/json");
    }

    if (carriesToken)
        networkRequest.setRawHeader("Authorization", "Bearer " + request.bearerToken.toUtf8());

    QNetworkReply *rawReply = nullptr;
    if (!request.parts.isEmpty()) {
        QHttpMultiPart *multipart = multipartOf(request.parts);
        rawReply = manager().sendCustomRequest(networkRequest, request.method, multipart);
        multipart->setParent(rawReply);
    } else if (body.isEmpty() && (request.method == "GET" || request.method == "HEAD" || request.method == "DELETE")) {
        rawReply = manager().sendCustomRequest(networkRequest, request.method);
    } else {
        rawReply = manager().sendCustomRequest(networkRequest, request.method, body);
    }
    const HeldReply held(rawReply);

    QByteArray received;
    // The body is taken as it arrives, so a bound on it also bounds what the process holds.
    const qint64 limit = std::max<qint64>(0, request.maxBodyBytes);
    bool tooLarge = false;
    const bool headAnswer = request.method == "HEAD";
    QObject::connect(rawReply, &QNetworkReply::metaDataChanged, rawReply,
                     [rawReply, &tooLarge, &received, limit, headAnswer] {
        const QVariant length = rawReply->header(QNetworkRequest::ContentLengthHeader);
        if (!headAnswer && length.isValid() && length.toLongLong() > limit && !tooLarge) {
            tooLarge = true;
            rawReply->abort();
            return;
        }
        // A stated length within the bound gets its room at once, with the slack a JSON reader
        // reads past the end, so a long answer is neither copied while it grows nor copied
        // again to be read.
        if (!headAnswer && length.isValid() && length.toLongLong() > 0 && received.isEmpty())
            received.reserve(qsizetype(length.toLongLong()) + httpBodySlackBytes);
    });
    QObject::connect(rawReply, &QNetworkReply::readyRead, rawReply, [rawReply, &received, &tooLarge, limit] {
        if (tooLarge)
            return;
        if (received.size() + rawReply->bytesAvailable() > limit) {
            tooLarge = true;
            received.clear();
            rawReply->abort();
            return;
        }
        appendAvailable(*rawReply, received);
    });

    bool timedOut = false;
    QTimer deadline;
    if (timeout) {
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, rawReply, [rawReply, &timedOut] {
            timedOut = true;
            rawReply->abort();
        });
        deadline.start(*timeout);
    }

    if (!rawReply->isFinished())
        co_await rawReply;
    deadline.stop();

    HttpResponse response;
    if (timedOut) {
        response.timedOut = true;
        response.errorText = QStringLiteral("Timeout");
        co_return response;
    }
    if (!tooLarge && received.size() + rawReply->bytesAvailable() > limit)
        tooLarge = true;
    if (tooLarge) {
        response.tooLarge = true;
        response.errorText = tooLargeText(limit);
        co_return response;
    }
    const QVariant status = rawReply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        response.errorText = rawReply->error() != QNetworkReply::NoError ? rawReply->errorString()
                                                                          : QStringLiteral("No HTTP answer");
        co_return response;
    }
    response.status = status.toInt();
    response.headers = rawReply->rawHeaderPairs();
    // What is left, a step per turn, so no frame waits for all of a long answer.
    while (true) {
        appendAvailable(*rawReply, received);
        if (rawReply->bytesAvailable() <= 0)
            break;
        co_await Async::nextTurn();
        if (held.gone()) {
            HttpResponse cut;
            cut.errorText = QStringLiteral("No HTTP answer");
            co_return cut;
        }
    }
    response.body = std::move(received);
    co_return response;
}

int s_exchangesInFlight = 0;

} // namespace

int exchangesInFlight()
{
    return s_exchangesInFlight;
}

// Redirects are followed here rather than by Qt: each hop is judged before it is asked for, and
// Qt's own following, under load, now and then sent the redirecting request a second time on
// the same connection.
QCoro::Task<HttpResponse> send(HttpRequest request)
{
    ++s_exchangesInFlight;
    const auto ended = qScopeGuard([] { --s_exchangesInFlight; });
    if (QString refusal = refusalOf(request); !refusal.isEmpty()) {
        HttpResponse refused;
        refused.errorText = std::move(refusal);
        co_return refused;
    }

    // A line break in a stored token would start a header of its own; no real token has one.
    const bool tokenIsClean = std::none_of(request.bearerToken.cbegin(), request.bearerToken.cend(),
                                           [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
    // Decided once, for the first address: a redirect that carries the token stays on its origin.
    const bool carriesToken = !request.bearerToken.isEmpty() && tokenIsClean
        && mayReceiveToken(request.url, request.trustedOrigin);

    QElapsedTimer elapsed;
    elapsed.start();
    constexpr int maxRedirects = 10;
    for (int hop = 0;; ++hop) {
        std::optional<std::chrono::milliseconds> remaining;
        if (request.timeout)
            remaining = std::max(std::chrono::milliseconds(0), *request.timeout - std::chrono::milliseconds(elapsed.elapsed()));
        HttpResponse response = co_await exchange(request, carriesToken, remaining);
        const QByteArray location = response.header("Location");
        if (!isRedirect(response.status) || location.isEmpty())
            co_return response;

        HttpResponse refused;
        if (hop == maxRedirects) {
            refused.errorText = QStringLiteral("Too many redirects");
            co_return refused;
        }
        const QUrl to = request.url.resolved(QUrl::fromEncoded(location));
        const QString scheme = to.scheme();
        if (!to.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            || !redirectIsSafe(request.url, to, carriesToken, request.redirectAllowed)) {
            refused.errorText = QStringLiteral("Redirect to another origin refused");
            co_return refused;
        }
        // 303 asks for a GET; so do 301 and 302 after a POST, as every client does. 307 and 308
        // repeat the request as it was.
        const bool becomesGet = response.status == 303 ? request.method != "HEAD"
                                                       : (response.status == 301 || response.status == 302) && request.method == "POST";
        if (becomesGet) {
            request.method = "GET";
            request.body.clear();
            request.json.reset();
            request.parts.clear();
            request.headers.removeIf([](const auto &header) {
                return QByteArrayView(header.first).compare("Content-Type", Qt::CaseInsensitive) == 0;
            });
        }
        request.url = to;
    }
}


QCoro::Task<HttpResponse> get(QUrl url, QString bearerToken, std::optional<std::chrono::milliseconds> timeout)
{
    HttpRequest request;
    request.url = std::move(url);
    request.bearerToken = std::move(bearerToken);
    request.timeout = timeout;
    co_return co_await send(std::move(request));
}

QCoro::Task<HttpResponse> sendJson(QByteArray method, QUrl url, Json::OrderedValue json, QString bearerToken,
                                   std::optional<std::chrono::milliseconds> timeout)
{
    HttpRequest request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.json = std::move(json);
    request.bearerToken = std::move(bearerToken);
    request.timeout = timeout;
    co_return co_await send(std::move(request));
}

} // namespace Http
