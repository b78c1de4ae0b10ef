#include "support/fake_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

namespace {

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
        if (equals > 0 && QByteArrayView(trimmed.left(equals).trimmed()).compare(key, Qt::CaseInsensitive) == 0)
            return unquoted(trimmed.mid(equals + 1));
    }
    return {};
}

QList<QPair<QByteArray, QByteArray>> parseHeaderLines(const QList<QByteArray> &lines)
{
    QList<QPair<QByteArray, QByteArray>> headers;
    for (const QByteArray &line : lines) {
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
    case 409: return "Conflict";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Decodes a chunked body starting at `from`; nothing until the last chunk has arrived.
std::optional<QByteArray> dechunk(const QByteArray &buffer, qsizetype from, qsizetype *end)
{
    QByteArray body;
    qsizetype pos = from;
    for (;;) {
        const qsizetype lineEnd = buffer.indexOf("\r\n", pos);
        if (lineEnd < 0)
            return std::nullopt;
        bool ok = false;
        const qsizetype size = buffer.mid(pos, lineEnd - pos).split(';').first().trimmed().toLongLong(&ok, 16);
        if (!ok)
            return std::nullopt;
        pos = lineEnd + 2;
        if (size == 0) {
            const qsizetype trailerEnd = buffer.indexOf("\r\n", pos);
            if (trailerEnd < 0)
                return std::nullopt;
            *end = trailerEnd + 2;
            return body;
        }
        if (buffer.size() < pos + size + 2)
            return std::nullopt;
        body += buffer.mid(pos, size);
        pos += size + 2;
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
    if (error.error != QJsonParseError::NoError || document.array().size() != 1)
        return QJsonValue(QJsonValue::Undefined);
    return document.array().first();
}

QJsonObject FakeRequest::jsonObject() const
{
    return json().toObject();
}

QList<FakePart> FakeRequest::parts() const
{
    QList<FakePart> parts;
    const QByteArray boundary = headerParameter(header("Content-Type"), "boundary");
    if (boundary.isEmpty())
        return parts;
    const QByteArray delimiter = "--" + boundary;
    qsizetype pos = body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--")
            break;
        if (body.mid(pos, 2) == "\r\n")
            pos += 2;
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
        pos = next + 2;
    }
    return parts;
}

// --- FakeResponse ------------------------------------------------------------------------------

FakeResponse FakeResponse::json(int status, const QJsonValue &body)
{
    FakeResponse response;
    response.status = status;
    if (body.isUndefined())
        return response;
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
    m_silent = false;
    return *this;
}

FakeRoute &FakeRoute::header(QByteArray name, QByteArray value)
{
    m_extraHeaders.append({std::move(name), std::move(value)});
    return *this;
}

FakeRoute &FakeRoute::delay(std::chrono::milliseconds delay)
{
    m_delay = delay;
    return *this;
}

FakeRoute &FakeRoute::noAnswer()
{
    m_silent = true;
    return *this;
}

bool FakeRoute::matches(const QByteArray &method, const QByteArray &rawPath, QHash<QString, QString> *params) const
{
    if (m_method != "*" && m_method != method)
        return false;
    const QList<QByteArray> segments = rawPath.split('/');
    QList<QByteArray> path;
    for (const QByteArray &segment : segments) {
        if (!segment.isEmpty())
            path << segment;
    }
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
    return response;
}

// --- FakeServer --------------------------------------------------------------------------------

struct FakeServer::Connection {
    QTcpSocket *socket = nullptr;
    QByteArray buffer;
    bool awaitingAnswer = false;
};

FakeServer::FakeServer(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &FakeServer::accept);
    listen();
}

FakeServer::~FakeServer()
{
    close();
}

bool FakeServer::listen(quint16 port, const QHostAddress &address)
{
    if (m_server->isListening())
        m_server->close();
    return m_server->listen(address, port);
}

void FakeServer::close()
{
    m_server->close();
    for (Connection *connection : std::as_const(m_connections)) {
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
    m_routes.push_back(std::unique_ptr<FakeRoute>(new FakeRoute(std::move(method), std::move(pattern))));
    return *m_routes.back();
}

void FakeServer::clearRoutes()
{
    m_routes.clear();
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
    return waitUntil([this, count] { return m_requests.size() >= count; }, limit);
}

quint16 FakeServer::closedPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 1;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

void FakeServer::accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        auto *connection = new Connection{socket, {}, false};
        m_connections << connection;
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            for (Connection *c : std::as_const(m_connections)) {
                if (c->socket == socket) {
                    c->buffer += socket->readAll();
                    process(c);
                    return;
                }
            }
        });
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
    for (auto it = m_routes.rbegin(); it != m_routes.rend(); ++it) {
        if ((*it)->matches(method, rawPath, params))
            return it->get();
    }
    return nullptr;
}

void FakeServer::process(Connection *connection)
{
    while (!connection->awaitingAnswer) {
        QByteArray &buffer = connection->buffer;
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        for (QByteArray &line : lines)
            line = line.trimmed();
        const QList<QByteArray> requestLine = lines.takeFirst().split(' ');
        if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
            respond(connection, FakeResponse::raw(400, "malformed request line", "text/plain"), true);
            return;
        }

        FakeRequest request;
        request.method = requestLine[0].toUpper();
        request.headers = parseHeaderLines(lines);
        const qsizetype bodyStart = headerEnd + 4;
        qsizetype end = bodyStart;
        if (headerIn(request.headers, "Transfer-Encoding").toLower().contains("chunked")) {
            const std::optional<QByteArray> body = dechunk(buffer, bodyStart, &end);
            if (!body)
                return;
            request.body = *body;
        } else {
            const qsizetype length = headerIn(request.headers, "Content-Length").toLongLong();
            if (buffer.size() < bodyStart + length)
                return;
            request.body = buffer.mid(bodyStart, length);
            end = bodyStart + length;
        }
        buffer.remove(0, end);

        const QByteArray target = requestLine[1];
        const qsizetype question = target.indexOf('?');
        request.rawPath = question >= 0 ? target.left(question) : target;
        request.path = QUrl::fromPercentEncoding(request.rawPath);
        if (question >= 0)
            request.query = QUrlQuery(QString::fromUtf8(target.mid(question + 1)));
        const bool closeAfter = headerIn(request.headers, "Connection").toLower() == "close";

        FakeRoute *route = routeFor(request.method, request.rawPath, &request.params);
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
            connection->awaitingAnswer = true;
            return;
        }
        FakeResponse response = route->answer(request);
        if (request.method == "HEAD")
            response.body.clear();
        if (route->m_delay.count() > 0) {
            connection->awaitingAnswer = true;
            QTcpSocket *socket = connection->socket;
            QTimer::singleShot(route->m_delay, socket, [this, socket, response, closeAfter] {
                for (Connection *c : std::as_const(m_connections)) {
                    if (c->socket == socket) {
                        c->awaitingAnswer = false;
                        respond(c, response, closeAfter);
                        if (!closeAfter)
                            process(c);
                        return;
                    }
                }
            });
            return;
        }
        respond(connection, response, closeAfter);
        if (closeAfter)
            return;
    }
}

void FakeServer::respond(Connection *connection, const FakeResponse &response, bool closeAfter)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    for (const auto &[name, value] : response.headers)
        out += name + ": " + value + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    if (closeAfter)
        out += "Connection: close\r\n";
    out += "\r\n" + response.body;
    connection->socket->write(out);
    if (closeAfter) {
        connection->awaitingAnswer = true;   // nothing more is read from a closing connection
        connection->socket->disconnectFromHost();
    }
}

bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds limit)
{
    return QTest::qWaitFor(condition, int(limit.count()));
}
