// A scripted HTTP/1.1 server on 127.0.0.1, standing in for the backend and every outside service.
//
//     FakeServer server;
//     server.on("GET", "/api/health").reply(200, QJsonObject{{"status", "ok"}});
//     server.on("POST", "/api/orders/:id/ship").delay(50ms).reply(202, {});
//     server.on("GET", "/tiles/*").noAnswer();
//     ... server.url() ... server.requests() ...
//
// Patterns match the path only (the query is ignored): literal segments, ":name" for one segment
// (its decoded value lands in FakeRequest::params), and a final "*" for any rest. The route added
// last wins, so a test can override a default. A request that matches nothing gets 404.
// Every request is recorded when it arrives, before any delay. The bytes are read by
// HttpRequestReader (malformed requests get 400, oversized ones 413 or 431, then the
// connection closes). With setRequestTimeouts, a request whose head or body does not arrive in
// time gets 408 and the connection closes; one idle between requests is closed silently.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPair>
#include <QStringList>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTcpServer;
class QTcpSocket;

struct FakePart {
    QString name;
    QString fileName;
    QByteArray contentType;
    QByteArray data;
};

struct FakeRequest {
    QByteArray method;
    QString path;                  // percent-decoded
    QByteArray rawPath;            // as sent
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;  // in the order sent, names as sent
    QByteArray body;
    QHash<QString, QString> params;                // ":name" segments of the route that matched

    QByteArray header(QByteArrayView name) const;  // case-insensitive; empty when absent
    bool hasHeader(QByteArrayView name) const;
    QList<QByteArray> headerNames() const;         // lower-case, in the order sent
    QJsonValue json() const;                       // undefined when the body is not JSON
    QJsonObject jsonObject() const;                // empty when the body is not a JSON object
    QStringList jsonKeys() const;                  // the body object's own keys in the order sent
    QList<FakePart> parts() const;                 // the parts of a multipart/form-data body
};

struct FakeResponse {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    std::chrono::milliseconds bytePause{0};   // > 0: the body goes out one byte per pause

    static FakeResponse json(int status, const QJsonValue &body);
    static FakeResponse raw(int status, QByteArray body, QByteArray contentType = "application/json");
};

class FakeRoute {
public:
    using Handler = std::function<FakeResponse(const FakeRequest &)>;

    // A JSON body (Content-Type application/json); no body when `json` is undefined.
    FakeRoute &reply(int status, const QJsonValue &json = QJsonValue(QJsonValue::Undefined));
    // Any bytes, malformed JSON included.
    FakeRoute &replyRaw(int status, QByteArray body, QByteArray contentType = "application/json");
    // The answer computed per request.
    FakeRoute &handle(Handler handler);
    // "Transfer-Encoding: chunked" also frames the body in chunks and leaves out its length.
    FakeRoute &header(QByteArray name, QByteArray value);
    FakeRoute &delay(std::chrono::milliseconds delay);
    // Sends the headers at once and then the body one byte per `pause`: a slow but never
    // silent answer.
    FakeRoute &trickle(std::chrono::milliseconds pause);
    // Accepts the request and never answers (the connection stays open).
    FakeRoute &noAnswer();
    // Keeps each answer (computed when its request arrives) until the test releases it with
    // `FakeServer::releaseHeldAnswer`: answers in an order the test chooses, with no timing.
    FakeRoute &holdAnswers();

    int hits() const { return m_hits; }

private:
    friend class FakeServer;
    FakeRoute(QByteArray method, QString pattern);
    bool matches(const QByteArray &method, const QByteArray &rawPath, QHash<QString, QString> *params) const;
    FakeResponse answer(const FakeRequest &request) const;

    QByteArray m_method;
    QStringList m_segments;
    Handler m_handler;
    QList<QPair<QByteArray, QByteArray>> m_extraHeaders;
    std::chrono::milliseconds m_delay{0};
    std::chrono::milliseconds m_bytePause{0};
    bool m_silent = false;
    bool m_held = false;
    int m_hits = 0;
};

// How long the waits below give a condition by default. It bounds a failing run only: a wait
// ends as soon as its condition holds. A sanitizer build on a shared machine under heavy load
// took more than 5 s for steps of a few milliseconds (a page's first sections, the tile loader
// going idle), so the bound is generous.
inline constexpr std::chrono::milliseconds defaultWaitLimit = std::chrono::seconds(30);

class FakeServer : public QObject {
    Q_OBJECT
public:
    // Listens at once on 127.0.0.1 at a free port; `listen` can move it to a chosen one.
    explicit FakeServer(QObject *parent = nullptr);
    ~FakeServer() override;

    bool listen(quint16 port = 0, const QHostAddress &address = QHostAddress::LocalHost);
    void close();
    bool isListening() const;
    QString errorString() const;   // why the last listen failed

    quint16 port() const;
    QUrl url() const;              // http://127.0.0.1:<port>
    QString origin() const;        // the same as text, without a trailing slash

    FakeRoute &on(QByteArray method, QString pattern);
    void clearRoutes();

    // How long a connection may take to send a request's head (counted from the connection or
    // the end of the previous answer, so also how long it may sit idle) and then its body. Each
    // is a deadline for the whole part, not a pause between bytes, so dripping bytes does not
    // extend it. Time spent waiting for the server's own answer does not count. Zero: no limit
    // (the default).
    void setRequestTimeouts(std::chrono::milliseconds head, std::chrono::milliseconds body);

    const QList<FakeRequest> &requests() const { return m_requests; }
    QList<FakeRequest> requests(QByteArrayView method, const QString &path) const;  // exact decoded path
    void clearRequests() { m_requests.clear(); }
    // Answers held by `FakeRoute::holdAnswers`, in the order their requests arrived.
    qsizetype heldAnswers() const { return m_heldAnswers.size(); }
    // Sends the held answer at `index` now; false when there is none (or its connection has
    // gone).
    bool releaseHeldAnswer(qsizetype index = 0);

    // Waits (running the event loop) until at least `count` requests have arrived.
    bool waitForRequests(qsizetype count, std::chrono::milliseconds limit = defaultWaitLimit);

    // A port on 127.0.0.1 where nothing listens: connections to it are refused.
    static quint16 closedPort();

signals:
    void requestReceived();
    // A request that could not be read (malformed, too large): answered with `status` and
    // closed, never recorded.
    void requestRefused(int status, const QString &reason);

private:
    struct Connection;
    void accept();
    void process(Connection *connection);
    void respond(Connection *connection, const FakeResponse &response, bool closeAfter);
    void finishAnswer(Connection *connection, bool closeAfter);
    // (Re)starts the connection's deadline for the part of a request it is reading now.
    void armDeadline(Connection *connection);
    void deadlinePassed(QTcpSocket *socket);
    Connection *connectionOf(QTcpSocket *socket) const;
    void answerLate(QTcpSocket *socket, const FakeResponse &response, bool closeAfter);
    FakeRoute *routeFor(const QByteArray &method, const QByteArray &rawPath, QHash<QString, QString> *params);

    QTcpServer *m_server = nullptr;
    std::vector<std::unique_ptr<FakeRoute>> m_routes;
    QList<FakeRequest> m_requests;
    QList<Connection *> m_connections;
    std::chrono::milliseconds m_headTimeout{0};
    std::chrono::milliseconds m_bodyTimeout{0};
    struct HeldAnswer {
        QPointer<QTcpSocket> socket;
        FakeResponse response;
        bool closeAfter = false;
    };
    QList<HeldAnswer> m_heldAnswers;
};

// Runs the event loop until `condition` holds or `limit` passes; true when it held.
bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds limit = defaultWaitLimit);
