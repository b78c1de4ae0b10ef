/*
 * Runs a scripted HTTP/1.1 server on Qt's event loop, so that tests can talk to it over a real
 * socket. Bytes go from readyRead into the connection's reader; process() takes complete requests
 * out of it, records them, finds a route, and then responds, parks the answer or stays silent. The
 * awaitingAnswer flag is the gate they share: while it is set, no further request of that
 * connection is taken, which keeps answers in request order. Late answers clear the gate, respond,
 * and call process() again for what piled up. Callbacks find their connection by socket, because
 * it may be gone by then.
 */
#include "support/fake_server.h"

#include "support/http_request_reader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <utility>

#include <sys/socket.h>

namespace {

// The first match wins when a header is repeated. A missing header and one with an empty value
// both give an empty array; hasHeader() tells them apart.
QByteArray headerIn(const QList<QPair<QByteArray, QByteArray>> &headers, QByteArrayView name)
{
    for (const auto &[key, value] : headers) {
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QByteArray unquoted(QByteArray value)
{
    value = value.trimmed();
    // The size check matters for a lone quote, which both starts and ends with one. Only the outer
    // pair goes; backslash escapes inside are kept as they are.
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
        return value.mid(1, value.size() - 2);
    return value;
}

// `key=value` parameters of a header such as Content-Type or Content-Disposition.
QByteArray headerParameter(const QByteArray &header, QByteArrayView key)
{
    for (const QByteArray &item : header.split(';')) {
        const QByteArray trimmed = item.trimmed();
        const qsizetype equals = trimmed.indexOf('=');
        // Requiring a name before the `=` passes over the leading item: in `form-data; name="f"`
        // the first item has no `=`, and the key `name` then gives `f`.
        if (equals > 0 && QByteArrayView(trimmed.left(equals).trimmed()).compare(key, Qt::CaseInsensitive) == 0)
            return unquoted(trimmed.mid(equals + 1));
    }
    return {};
}

QList<QPair<QByteArray, QByteArray>> parseHeaderLines(const QList<QByteArray> &lines)
{
    QList<QPair<QByteArray, QByteArray>> headers;
    for (const QByteArray &line : lines) {
        // Only the first colon separates, so a value such as `localhost:80` keeps its own.
        // Trimming also removes the `\r` left when a caller splits at `\n`. Lines without a colon
        // or without a name are dropped.
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return headers;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 422: return "Unprocessable Entity";
    case 413: return "Content Too Large";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    // A status outside the table still gets a phrase, so any number can be used in a reply.
    default: return "Status";
    }
}

} // namespace

// --- FakeRequest -------------------------------------------------------------------------------

QByteArray FakeRequest::header(QByteArrayView name) const
{
    return headerIn(headers, name);
}

bool FakeRequest::hasHeader(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QList<QByteArray> FakeRequest::headerNames() const
{
    // Names keep their arrival order, and a repeated header is listed as often as it came.
    QList<QByteArray> names;
    for (const auto &[key, value] : headers)
        names << key.toLower();
    return names;
}

QJsonValue FakeRequest::json() const
{
    QJsonParseError error{};
    // Scalars are valid JSON too: wrap the body so QJsonDocument accepts them.
    const QJsonDocument document = QJsonDocument::fromJson("[" + body + "]", &error);
    // The size check rejects what the wrapping would let through: an empty body becomes `[]` with
    // no element, and `1,2` becomes an array of two. Both give Undefined, as a syntax error does.
    if (error.error != QJsonParseError::NoError || document.array().size() != 1)
        return QJsonValue(QJsonValue::Undefined);
    return document.array().first();
}

QJsonObject FakeRequest::jsonObject() const
{
    // Any other kind of value, and a body that does not parse, gives an empty object.
    return json().toObject();
}

QStringList FakeRequest::jsonKeys() const
{
    // QJsonObject sorts its keys: the order they were sent in is read off the bytes.
    QStringList keys;
    // Only a body that has parsed as an object is scanned, so the loop can count on closed strings
    // and balanced brackets.
    if (!json().isObject())
        return keys;
    // Keys are the strings at depth 1 that follow the opening brace or a comma. In
    // `{"b":{"x":1},"a":"c"}` the key `b` is taken, `x` is passed over at depth 2, the comma back
    // at depth 1 makes `a` a key, and `c` is skipped because keyNext was cleared by `a`.
    int depth = 0;
    bool keyNext = false;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const char c = body.at(i);
        if (c == '"') {
            qsizetype end = i + 1;
            // A backslash takes the next byte with it, so an escaped quote does not end the
            // string.
            while (end < body.size() && body.at(end) != '"')
                end += body.at(end) == '\\' ? 2 : 1;
            if (depth == 1 && keyNext) {
                const QByteArray literal = body.mid(i, end - i + 1);
                // The JSON parser decodes the escapes in the key, which the raw bytes still hold.
                keys.append(QJsonDocument::fromJson('[' + literal + ']').array().at(0).toString());
                keyNext = false;
            }
            // Continues after the closing quote, so brackets and commas inside strings never
            // change the depth or keyNext.
            i = end;
        } else if (c == '{' || c == '[') {
            keyNext = ++depth == 1;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == ',' && depth == 1) {
            keyNext = true;
        }
    }
    return keys;
}

QList<FakePart> FakeRequest::parts() const
{
    QList<FakePart> parts;
    const QByteArray boundary = headerParameter(header("Content-Type"), "boundary");
    if (boundary.isEmpty())
        return parts;
    const QByteArray delimiter = "--" + boundary;
    // The first delimiter is searched without a leading line break, since it may be the very start
    // of the body.
    qsizetype pos = body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        // Two dashes right after the delimiter mark the end of the last part.
        if (body.mid(pos, 2) == "--")
            break;
        if (body.mid(pos, 2) == "\r\n")
            pos += 2;
        // The line break before a delimiter belongs to the delimiter, not to the content, so a
        // file's bytes come out exactly as sent. A part with no delimiter after it is not
        // reported.
        const qsizetype next = body.indexOf("\r\n" + delimiter, pos);
        if (next < 0)
            break;
        const QByteArray chunk = body.mid(pos, next - pos);
        const qsizetype headerEnd = chunk.indexOf("\r\n\r\n");
        if (headerEnd >= 0) {
            const auto partHeaders = parseHeaderLines(chunk.left(headerEnd).split('\n'));
            const QByteArray disposition = headerIn(partHeaders, "Content-Disposition");
            parts.append({QString::fromUtf8(headerParameter(disposition, "name")),
                          QString::fromUtf8(headerParameter(disposition, "filename")),
                          headerIn(partHeaders, "Content-Type"), chunk.mid(headerEnd + 4)});
        }
        // Skips only the line break, leaving pos on the delimiter itself; the top of the loop
        // steps over that.
        pos = next + 2;
    }
    return parts;
}

// --- FakeResponse ------------------------------------------------------------------------------

FakeResponse FakeResponse::json(int status, const QJsonValue &body)
{
    FakeResponse response;
    response.status = status;
    // An undefined value stands for no body at all, and then no Content-Type is set either. A JSON
    // null is different: it is sent as `null`.
    if (body.isUndefined())
        return response;
    // A QJsonDocument holds only an array or an object, so the value is written inside an array
    // and the brackets are cut off again: `[5]` is sent as `5`.
    const QByteArray wrapped = QJsonDocument(QJsonArray{body}).toJson(QJsonDocument::Compact);
    response.body = wrapped.mid(1, wrapped.size() - 2);
    response.headers.append({QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")});
    return response;
}

FakeResponse FakeResponse::raw(int status, QByteArray body, QByteArray contentType)
{
    FakeResponse response;
    response.status = status;
    response.body = std::move(body);
    if (!contentType.isEmpty())
        response.headers.append({QByteArray("Content-Type"), std::move(contentType)});
    return response;
}

// --- FakeRoute ---------------------------------------------------------------------------------

FakeRoute::FakeRoute(QByteArray method, QString pattern)
    : m_method(method.toUpper())
    , m_segments(pattern.split(QLatin1Char('/'), Qt::SkipEmptyParts))
    , m_handler([](const FakeRequest &) { return FakeResponse::json(200, QJsonObject{}); })
{
}

FakeRoute &FakeRoute::reply(int status, const QJsonValue &json)
{
    FakeResponse response = FakeResponse::json(status, json);
    // The response is built once and captured by value, so each request gets its own copy, which
    // answer() can extend without changing the next one.
    return handle([response](const FakeRequest &) { return response; });
}

FakeRoute &FakeRoute::replyRaw(int status, QByteArray body, QByteArray contentType)
{
    FakeResponse response = FakeResponse::raw(status, std::move(body), std::move(contentType));
    return handle([response](const FakeRequest &) { return response; });
}

FakeRoute &FakeRoute::handle(Handler handler)
{
    m_handler = std::move(handler);
    // A new reply undoes an earlier noAnswer(), so the later of the two calls counts. Holding,
    // delay, trickle and extra headers stay as they were and can be set before or after the reply.
    m_silent = false;
    return *this;
}

FakeRoute &FakeRoute::header(QByteArray name, QByteArray value)
{
    // Repeated calls add headers rather than replace them, even under the same name; they are sent
    // after the handler's own.
    m_extraHeaders.append({std::move(name), std::move(value)});
    return *this;
}

FakeRoute &FakeRoute::delay(std::chrono::milliseconds delay)
{
    m_delay = delay;
    return *this;
}

FakeRoute &FakeRoute::trickle(std::chrono::milliseconds pause)
{
    m_bytePause = pause;
    return *this;
}

FakeRoute &FakeRoute::noAnswer()
{
    m_silent = true;
    return *this;
}

FakeRoute &FakeRoute::holdAnswers()
{
    m_held = true;
    return *this;
}

bool FakeRoute::matches(const QByteArray &method, const QByteArray &rawPath, QHash<QString, QString> *params) const
{
    if (m_method != "*" && m_method != method)
        return false;
    // Split before decoding, so an encoded slash stays inside its segment: `/users/:id` matches
    // `/users/a%2Fb` with id `a/b`. Empty segments are dropped here and in the pattern, so extra
    // or trailing slashes make no difference.
    const QList<QByteArray> segments = rawPath.split('/');
    QList<QByteArray> path;
    for (const QByteArray &segment : segments) {
        if (!segment.isEmpty())
            path << segment;
    }
    // Collected apart and handed over only on a full match, because routeFor() passes the same
    // hash to one route after another.
    QHash<QString, QString> captured;
    for (qsizetype i = 0; i < m_segments.size(); ++i) {
        const QString &expected = m_segments[i];
        if (expected == QLatin1String("*") && i == m_segments.size() - 1)
            break;
        if (i >= path.size())
            return false;
        const QString actual = QUrl::fromPercentEncoding(path[i]);
        if (expected.startsWith(QLatin1Char(':')))
            captured.insert(expected.mid(1), actual);
        else if (expected != actual)
            return false;
    }
    // The loop only walks the pattern, so without this check `/a` would also match the longer
    // `/a/b`.
    if (m_segments.isEmpty() || m_segments.last() != QLatin1String("*")) {
        if (path.size() != m_segments.size())
            return false;
    }
    *params = std::move(captured);
    return true;
}

FakeResponse FakeRoute::answer(const FakeRequest &request) const
{
    FakeResponse response = m_handler(request);
    response.headers += m_extraHeaders;
    // A pause set on the route overrides the one in the handler's response; without it, the
    // handler's own value stands.
    if (m_bytePause.count() > 0)
        response.bytePause = m_bytePause;
    return response;
}

// --- FakeServer --------------------------------------------------------------------------------

struct FakeServer::Connection {
    QTcpSocket *socket = nullptr;
    HttpRequestReader reader;
    // Set while an answer is parked or trickling out, and for good once the connection is closing.
    bool awaitingAnswer = false;
    bool refused = false;   // answered an unreadable request: input is dropped until it closes
    QTimer *deadline = nullptr;   // owned by the socket; only with request time-outs
    // Counts requests taken out of the reader, so the deadline can tell the head of one request
    // from the head of the next.
    qint64 requestsRead = 0;
    // The part of a request the deadline was set for: (requests read before it, in the head);
    // none while an answer is on its way.
    std::optional<std::pair<qint64, bool>> deadlinePart;
};

FakeServer::FakeServer(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &FakeServer::accept);
    // A failure is not reported from here; isListening() and errorString() show it.
    listen();
}

FakeServer::~FakeServer()
{
    close();
}

bool FakeServer::listen(quint16 port, const QHostAddress &address)
{
    // A QTcpServer that is already listening refuses to listen again. Closing it stops only the
    // listening: connections already accepted live on.
    if (m_server->isListening())
        m_server->close();
    return m_server->listen(address, port);
}

void FakeServer::close()
{
    m_server->close();
    for (Connection *connection : std::as_const(m_connections)) {
        // Disconnected first, because abort() emits disconnected() and would otherwise queue the
        // clean-up for a Connection that is deleted right here.
        connection->socket->disconnect(this);
        connection->socket->abort();
        connection->socket->deleteLater();
        delete connection;
    }
    m_connections.clear();
}

bool FakeServer::isListening() const
{
    return m_server->isListening();
}

QString FakeServer::errorString() const
{
    return m_server->errorString();
}

quint16 FakeServer::port() const
{
    return m_server->serverPort();
}

QUrl FakeServer::url() const
{
    return QUrl(origin());
}

QString FakeServer::origin() const
{
    const QHostAddress address = m_server->serverAddress();
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
        ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
        : address.toString();
    return QStringLiteral("http://") + host + QLatin1Char(':') + QString::number(port());
}

FakeRoute &FakeServer::on(QByteArray method, QString pattern)
{
    // Each route is allocated on its own, so the reference returned stays valid while more routes
    // are added. It ends with clearRoutes().
    m_routes.push_back(std::unique_ptr<FakeRoute>(new FakeRoute(std::move(method), std::move(pattern))));
    return *m_routes.back();
}

void FakeServer::clearRoutes()
{
    m_routes.clear();
}

void FakeServer::setRequestTimeouts(std::chrono::milliseconds head, std::chrono::milliseconds body)
{
    // Set these before clients connect: accept() gives a connection its timer only if one of the
    // limits is above zero at that moment. Zero leaves that part of a request unlimited.
    m_headTimeout = head;
    m_bodyTimeout = body;
}

QList<FakeRequest> FakeServer::requests(QByteArrayView method, const QString &path) const
{
    QList<FakeRequest> matching;
    for (const FakeRequest &request : m_requests) {
        if (QByteArrayView(request.method).compare(method, Qt::CaseInsensitive) == 0 && request.path == path)
            matching << request;
    }
    return matching;
}

bool FakeServer::waitForRequests(qsizetype count, std::chrono::milliseconds limit)
{
    // The count is the total recorded, not the number still to come: after two requests, waiting
    // for one more means asking for 3.
    return waitUntil([this, count] { return m_requests.size() >= count; }, limit);
}

quint16 FakeServer::closedPort()
{
    QTcpServer probe;
    // Port 0 lets the system pick a free port, which is released again before it is returned. If
    // even that fails, port 1 is the fallback.
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 1;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

void FakeServer::accept()
{
    // One signal may stand for several waiting connections, so all of them are taken.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        auto *connection = new Connection;
        connection->socket = socket;
        m_connections << connection;
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            Connection *c = connectionOf(socket);
            if (!c || c->refused) {
                socket->readAll();
                return;
            }
            c->reader.append(socket->readAll());
            if (c->reader.failed() && c->awaitingAnswer) {
                socket->abort();   // flooding while its answer is pending
                return;
            }
            process(c);
            if ((c = connectionOf(socket)))
                armDeadline(c);
        });
        if (m_headTimeout.count() > 0 || m_bodyTimeout.count() > 0) {
            connection->deadline = new QTimer(socket);
            connection->deadline->setSingleShot(true);
            connect(connection->deadline, &QTimer::timeout, this, [this, socket] { deadlinePassed(socket); });
            // The time for the first head runs from the moment of connecting, before any byte has
            // arrived.
            armDeadline(connection);
        }
        // Queued, so a connection closed while its request is being answered outlives that answer.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            for (qsizetype i = 0; i < m_connections.size(); ++i) {
                if (m_connections[i]->socket == socket) {
                    delete m_connections.takeAt(i);
                    break;
                }
            }
            socket->deleteLater();
        }, Qt::QueuedConnection);
    }
}

FakeRoute *FakeServer::routeFor(const QByteArray &method, const QByteArray &rawPath, QHash<QString, QString> *params)
{
    // The newest route is tried first, so a test can override an earlier route by adding another
    // with the same method and pattern.
    for (auto it = m_routes.rbegin(); it != m_routes.rend(); ++it) {
        if ((*it)->matches(method, rawPath, params))
            return it->get();
    }
    return nullptr;
}

void FakeServer::process(Connection *connection)
{
    // One read may bring several requests. They are handled in turn until the reader needs more
    // bytes or an answer is left unfinished.
    while (!connection->awaitingAnswer) {
        HttpRequestReader &reader = connection->reader;
        const HttpRequestReader::Result read = reader.next();
        if (read == HttpRequestReader::Result::NeedMore)
            return;
        if (read == HttpRequestReader::Result::Error) {
            // The rest of the stream cannot be trusted to start a request: answer and close.
            emit requestRefused(reader.errorStatus(), reader.errorReason());
            // Set before respond(), since finishAnswer() looks at it to choose how to close.
            connection->refused = true;
            respond(connection, FakeResponse::raw(reader.errorStatus(), reader.errorReason().toUtf8(), "text/plain"), true);
            return;
        }
        FakeRequest request = reader.takeRequest();
        ++connection->requestsRead;
        const bool closeAfter = headerIn(request.headers, "Connection").toLower() == "close";

        // Matched before the request is recorded, so the recorded copy includes the path
        // parameters.
        FakeRoute *route = routeFor(request.method, request.rawPath, &request.params);
        // Recorded before any answer is decided, so requests that find no route or get no answer
        // are in the list too. Refused ones are not.
        m_requests << request;
        emit requestReceived();

        if (!route) {
            respond(connection,
                    FakeResponse::json(404, QJsonObject{{QStringLiteral("message"),
                                                         QStringLiteral("No fake route for ") + QString::fromLatin1(request.method)
                                                             + QLatin1Char(' ') + request.path}}),
                    closeAfter);
            if (closeAfter)
                return;
            continue;
        }
        ++route->m_hits;
        if (route->m_silent) {
            // No answer will come to clear this, so later requests on the same connection are not
            // taken either.
            connection->awaitingAnswer = true;
            return;
        }
        // The handler runs when the request arrives, even if its answer is then held or delayed;
        // what is sent later is the state of that moment.
        FakeResponse response = route->answer(request);
        if (request.method == "HEAD")
            response.body.clear();
        // Checked before the delay, so a held route ignores its delay and waits for
        // releaseHeldAnswer().
        if (route->m_held) {
            connection->awaitingAnswer = true;
            m_heldAnswers.append(HeldAnswer{connection->socket, response, closeAfter});
            return;
        }
        if (route->m_delay.count() > 0) {
            connection->awaitingAnswer = true;
            QTcpSocket *socket = connection->socket;
            // With the socket as context, the timer's callback is dropped if the socket is deleted
            // first.
            QTimer::singleShot(route->m_delay, socket, [this, socket, response, closeAfter] {
                answerLate(socket, response, closeAfter);
            });
            return;
        }
        respond(connection, response, closeAfter);
        // respond() sets awaitingAnswer itself when the body trickles out; the timer there resumes
        // this loop.
        if (closeAfter || connection->awaitingAnswer)
            return;
    }
}

FakeServer::Connection *FakeServer::connectionOf(QTcpSocket *socket) const
{
    for (Connection *connection : m_connections) {
        if (connection->socket == socket)
            return connection;
    }
    return nullptr;
}

void FakeServer::respond(Connection *connection, const FakeResponse &response, bool closeAfter)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    for (const auto &[name, value] : response.headers)
        out += name + ": " + value + "\r\n";
    // A route that names chunked framing gets it, and then no length: the client cannot know
    // the size of the body before it has read it.
    const bool chunked = std::any_of(response.headers.cbegin(), response.headers.cend(), [](const auto &header) {
        return header.first.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0
            && header.second.trimmed().compare("chunked", Qt::CaseInsensitive) == 0;
    });
    if (!chunked)
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    if (closeAfter)
        out += "Connection: close\r\n";
    out += "\r\n";
    if (chunked) {
        constexpr qsizetype chunkSize = 64 * 1024;
        // A body of 100000 bytes goes out as chunks of 65536 and 34464 bytes, announced in hex as
        // `10000` and `86a0`. An empty body sends just the closing zero chunk. A byte pause has no
        // effect on chunked answers.
        for (qsizetype at = 0; at < response.body.size(); at += chunkSize) {
            const QByteArray piece = response.body.mid(at, chunkSize);
            out += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
        }
        out += "0\r\n\r\n";
        connection->socket->write(out);
        finishAnswer(connection, closeAfter);
        return;
    }
    if (response.bytePause.count() <= 0) {
        connection->socket->write(out + response.body);
        finishAnswer(connection, closeAfter);
        return;
    }
    // The head goes out at once and only the body is slowed down. The gate stays shut until the
    // last byte, so no other answer can get in between.
    connection->socket->write(out);
    connection->awaitingAnswer = true;
    QTcpSocket *socket = connection->socket;
    auto *drip = new QTimer(socket);
    connect(drip, &QTimer::timeout, this, [this, socket, drip, body = response.body, sent = qsizetype(0), closeAfter]() mutable {
        // Each tick sends one byte, and the second check then asks whether more remain, so the
        // tick that sends the last byte also finishes: 3 bytes at 10 ms take about 30 ms. An empty
        // body or a lost connection ends it at the next tick.
        if (socket->state() == QAbstractSocket::ConnectedState && sent < body.size())
            socket->write(body.mid(sent++, 1));
        if (socket->state() == QAbstractSocket::ConnectedState && sent < body.size())
            return;
        drip->stop();
        drip->deleteLater();
        if (Connection *c = connectionOf(socket)) {
            c->awaitingAnswer = false;
            finishAnswer(c, closeAfter);
            // finishAnswer() sets the flag again when the connection is to close; otherwise
            // requests that arrived during the trickle are handled now.
            if (!c->awaitingAnswer)
                process(c);
            armDeadline(c);
        }
    });
    drip->start(response.bytePause);
}

void FakeServer::finishAnswer(Connection *connection, bool closeAfter)
{
    if (!closeAfter)
        return;
    connection->awaitingAnswer = true;   // nothing more is read from a closing connection
    if (!connection->refused) {
        // Closes only after the bytes still waiting in the socket's buffer have been written.
        connection->socket->disconnectFromHost();
        return;
    }
    // The client may still be sending the request that was refused. Closing now, with its
    // bytes unread, would reset the connection and could destroy the answer on its way: end
    // only the sending side once the answer is out, drop what still arrives, and let the
    // client close (or give up on it after a while).
    QTcpSocket *socket = connection->socket;
    const auto endSending = [socket] {
        // Ending the sending side while Qt still buffers bytes would cut the answer short.
        if (socket->bytesToWrite() == 0 && socket->state() == QAbstractSocket::ConnectedState)
            ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, endSending);
    // Called directly as well, because bytesWritten does not come again if everything has already
    // gone out.
    endSending();
    QTimer::singleShot(std::chrono::seconds(5), socket, [socket] { socket->abort(); });
}

void FakeServer::armDeadline(Connection *connection)
{
    QTimer *deadline = connection->deadline;
    if (!deadline)
        return;
    // An answer on its way, or a connection being closed: the client has nothing to hurry.
    if (connection->awaitingAnswer || connection->refused) {
        deadline->stop();
        connection->deadlinePart.reset();
        return;
    }
    // The pair goes from (0, true) for the first head to (0, false) for its body and (1, true) for
    // the next head. Only such a change starts a new deadline, so a client cannot extend it by
    // sending a few bytes at a time.
    const std::pair<qint64, bool> part{connection->requestsRead, connection->reader.readingHead()};
    if (connection->deadlinePart == part)
        return;   // the same part of the same request: its deadline runs on (or has passed)
    connection->deadlinePart = part;
    deadline->stop();
    const std::chrono::milliseconds limit = part.second ? m_headTimeout : m_bodyTimeout;
    if (limit.count() > 0)
        deadline->start(limit);
}

void FakeServer::deadlinePassed(QTcpSocket *socket)
{
    Connection *connection = connectionOf(socket);
    if (!connection || connection->awaitingAnswer || connection->refused)
        return;
    // Bytes that arrived in time may still wait in the socket, behind this timer: read them
    // first (the readyRead handler moves the deadline on if they finish the part), so only a
    // client that really is late is cut off.
    const auto expired = connection->deadlinePart;
    socket->waitForReadyRead(0);
    // Waiting may have run the readyRead handler, which can answer, refuse or drop the connection,
    // so everything is looked up and checked again.
    connection = connectionOf(socket);
    if (!connection || connection->awaitingAnswer || connection->refused || connection->deadlinePart != expired)
        return;
    if (connection->reader.readingHead() && connection->reader.pendingBytes() == 0) {
        // Idle between requests: nothing to answer, just end it.
        connection->awaitingAnswer = true;
        socket->disconnectFromHost();
        return;
    }
    const QString reason = connection->reader.readingHead() ? QStringLiteral("request head not received in time")
                                                            : QStringLiteral("request body not received in time");
    emit requestRefused(408, reason);
    connection->refused = true;
    respond(connection, FakeResponse::raw(408, reason.toUtf8(), "text/plain"), true);
}

bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds limit)
{
    // Keeps processing events while it waits, which a server living in the same thread needs in
    // order to answer. The result is false if the condition still does not hold at the limit.
    return QTest::qWaitFor(condition, int(limit.count()));
}

void FakeServer::answerLate(QTcpSocket *socket, const FakeResponse &response, bool closeAfter)
{
    if (Connection *c = connectionOf(socket)) {
        // Cleared before respond(), which may set it again for a trickled or closing answer;
        // clearing it afterwards would reopen the gate too early.
        c->awaitingAnswer = false;
        respond(c, response, closeAfter);
        if (!c->awaitingAnswer)
            process(c);   // requests that arrived meanwhile, in order
        armDeadline(c);
    }
}

bool FakeServer::releaseHeldAnswer(qsizetype index)
{
    if (index < 0 || index >= m_heldAnswers.size())
        return false;
    // The index counts the answers still held: once 0 is released, the former 1 becomes 0. Any
    // order is possible, since a connection has at most one answer held at a time.
    const HeldAnswer held = m_heldAnswers.takeAt(index);
    // The client has gone: nothing is sent, yet the entry has already been removed from the list.
    if (!held.socket)
        return false;
    answerLate(held.socket, held.response, held.closeAfter);
    return true;
}
