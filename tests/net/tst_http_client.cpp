/*
 * Runs requests through Http::send against servers on this machine and checks both ends: the
 * HttpResponse the caller gets and the requests the server recorded. The data-driven tests take
 * their rows from the slot of the same name ending in _data. Before a test function or row runs,
 * init() builds two new servers and makes the first one the backend origin; the second stands for
 * a foreign origin. Most tests register a route, build a request with requestTo(), block in run()
 * and compare. The test of an application ending mid-answer differs: it starts this program again
 * as a child and uses a raw socket server with a thread of its own.
 */
#include "config/api_config.h"
#include "core/net/http_client.h"
#include "support/console_capture.h"
#include "support/fake_server.h"

#include <QCoroTask>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <thread>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// Turns the asynchronous send into a plain call: waitFor() spins an event loop until the coroutine
// has finished, so timers and sockets of this thread keep working meanwhile. Locals of the caller
// that the request refers to stay alive for the whole exchange.
HttpResponse run(HttpRequest request)
{
    return QCoro::waitFor(Http::send(std::move(request)));
}

// Origin and path are simply joined, so the path must start with a slash and be percent-encoded
// where needed. It may carry a query, as in "/api/orders/42/ship?notify=1".
HttpRequest requestTo(const FakeServer &server, const QString &path, QByteArray method = "GET")
{
    HttpRequest request;
    request.method = std::move(method);
    request.url = QUrl(server.origin() + path);
    return request;
}

// Answers one request with a long body from a thread of its own, so the answer arrives while
// the UI thread is held.
class LongAnswerServer {
public:
    // The order matters: the socket listens and the port is known before the thread starts, so a
    // client may connect even before accept() is reached. The thread keeps a pointer to this
    // object, which must therefore outlive it; the destructor joins.
    explicit LongAnswerServer(qsizetype bodyBytes) : m_listener(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        // The port is left at zero, which lets the kernel pick a free one. getsockname() below
        // reads back which one it was, for url().
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length);
        ::listen(m_listener, 1);
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this, bodyBytes] { answer(bodyBytes); });
    }
    // On Linux, shutting down the listening socket wakes a thread still blocked in accept(), so a
    // server nobody asked can be joined too. Once a client is connected, the join waits until that
    // client closes its end.
    ~LongAnswerServer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        // Joined before the listener is closed, so the thread can't call accept() on a descriptor
        // number that has been given to something else.
        m_thread.join();
        ::close(m_listener);
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/api/long").arg(m_port)); }
    // Becomes true once the reading of the request head has ended, which tells the test that the
    // exchange is under way.
    bool asked() const { return m_asked; }
    // Becomes true when the write loop has ended. That means the socket has taken the bytes, not
    // that the client has read them.
    bool written() const { return m_written; }

private:
    // Runs on m_thread and serves a single connection with blocking calls, so its progress doesn't
    // depend on the event loop of the test.
    void answer(qsizetype bodyBytes)
    {
        const int connection = ::accept(m_listener, nullptr, nullptr);
        if (connection < 0)
            return;
        QByteArray request;
        char buffer[4096];
        // The head may arrive in several pieces, so the blank line that ends it is looked for in
        // everything read so far, not in the last piece. A closed or failed connection ends the
        // wait as well.
        while (!request.contains("\r\n\r\n")) {
            const ssize_t read = ::read(connection, buffer, sizeof buffer);
            if (read <= 0)
                break;
            request.append(buffer, read);
        }
        m_asked = true;
        // Content-Length states the full size up front, so the client knows the answer is complete
        // without the connection being closed.
        const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                                  + QByteArray::number(bodyBytes) + "\r\n\r\n" + QByteArray(bodyBytes, 'x');
        // A write may take just a part of what is offered, so the loop goes on from where the last
        // one stopped. With a body of many megabytes it blocks whenever the socket buffers are
        // full, until the client side reads on.
        for (qsizetype sent = 0; sent < answer.size();) {
            const ssize_t wrote = ::write(connection, answer.constData() + sent, size_t(answer.size() - sent));
            if (wrote <= 0)
                break;
            sent += wrote;
        }
        m_written = true;
        // Held open until the client lets go, as a server keeping the connection alive does.
        while (::read(connection, buffer, sizeof buffer) > 0) {
        }
        ::close(connection);
    }

    int m_listener;
    quint16 m_port = 0;
    // Both flags are set on the server thread and polled on the UI thread, hence atomic.
    std::atomic<bool> m_asked = false;
    std::atomic<bool> m_written = false;
    std::thread m_thread;
};

// Sees the application's own posted calls: a turn an exchange waits for.
class TurnWatcher : public QObject {
public:
    // Stays true once set, so a watcher serves for one wait.
    bool seen = false;
    // A filter installed on the application object sees the events of other objects in the main
    // thread too, so the target has to be compared. MetaCall is the event that carries a queued
    // call. Returning false lets the event go on to its receiver; otherwise the exchange would
    // never get its turn.
    bool eventFilter(QObject *target, QEvent *event) override
    {
        if (target == QCoreApplication::instance() && event->type() == QEvent::MetaCall)
            seen = true;
        return false;
    }
};

// Set in the environment of the child process only. Its presence decides which half of
// applicationEndingMidAnswerLetsTheExchangeGo() runs.
constexpr char endingChildVariable[] = "PENVIRA_TEST_APPLICATION_ENDS_MID_ANSWER";

} // namespace

// Qt Test calls init() and cleanup() around each test function and, for the data-driven ones,
// around each row. Request counts therefore start at zero and no route is left over from the row
// before.
class TestHttpClient : public QObject {
    Q_OBJECT

private slots:
    // The configuration is cleared first and given the backend's origin last, since that origin
    // isn't known until the server exists. m_other is deliberately left out of the candidates.
    void init()
    {
        ApiConfig::resetForTesting();
        m_backend = std::make_unique<FakeServer>();
        m_other = std::make_unique<FakeServer>();
        // The backend's origin is the first cloud origin until a probe picks another.
        ApiConfig::setCandidatesForTesting({m_backend->origin()}, {});
    }
    // The configuration is reset as well, so the next test doesn't start with the origin of a
    // server that is gone.
    void cleanup()
    {
        m_backend.reset();
        m_other.reset();
        ApiConfig::resetForTesting();
    }

    void sendsMethodPathHeadersAndJsonBody()
    {
        // The route is registered without the query: ":id" takes the 42 from the path, and
        // notify=1 has to turn up in the parsed query instead.
        m_backend->on("POST", "/api/orders/:id/ship").reply(201, QJsonObject{{"shipped", true}});

        HttpRequest request = requestTo(*m_backend, "/api/orders/42/ship?notify=1", "POST");
        request.headers = {{"Accept", "application/json"}};
        // No Content-Type is given here. Setting json alone must bring "application/json" along,
        // which is checked on the server's side below.
        request.json = QJsonObject{{"carrier", "Rovento"}, {"parcels", 2}};
        request.bearerToken = "secret-token";
        const HttpResponse response = run(request);

        QCOMPARE(response.status, 201);
        QVERIFY(response.errorText.isEmpty());
        QVERIFY(response.isOk());
        // value_or() turns a missing object into an empty one, so a bad answer fails the
        // comparison instead of reading an empty optional.
        QCOMPARE(response.jsonObject().value_or(QJsonObject{}).value("shipped").toBool(), true);
        QCOMPARE(response.header("content-type"), QByteArray("application/json; charset=utf-8"));

        QCOMPARE(m_backend->requests().size(), 1);
        const FakeRequest &sent = m_backend->requests().first();
        QCOMPARE(sent.method, QByteArray("POST"));
        QCOMPARE(sent.path, QString("/api/orders/42/ship"));
        QCOMPARE(sent.query.queryItemValue("notify"), QString("1"));
        QCOMPARE(sent.params.value("id"), QString("42"));
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(sent.header("Accept"), QByteArray("application/json"));
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer secret-token"));
        // The extra parentheses are needed: the preprocessor doesn't see braces as grouping and
        // would split the macro's arguments at the commas inside the object.
        QCOMPARE(sent.jsonObject(), (QJsonObject{{"carrier", "Rovento"}, {"parcels", 2}}));
    }

    void callerContentTypeWinsOverJsonDefault()
    {
        HttpRequest request = requestTo(*m_backend, "/api/x", "PUT");
        request.headers = {{"Content-Type", "application/merge-patch+json"}};
        request.json = QJsonArray{1, "two"};
        run(request);

        const FakeRequest &sent = m_backend->requests().first();
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/merge-patch+json"));
        QCOMPARE(sent.json(), QJsonValue(QJsonArray{1, "two"}));
        // The caller's type has to replace the default. Were it merely added, two Content-Type
        // lines would go out and the check of the value alone might not notice.
        QCOMPARE(sent.headerNames().count("content-type"), 1);
    }

    void bearerTokenOnlyToTrustedOrigins_data()
    {
        QTest::addColumn<bool>("toBackend");
        QTest::addColumn<bool>("trustOther");
        QTest::addColumn<bool>("expectToken");
        // The columns are whether the request goes to the backend, whether the request names the
        // other origin in trustedOrigin, and whether the server should see an Authorization
        // header.
        QTest::newRow("backend origin") << true << false << true;
        QTest::newRow("another origin") << false << false << false;
        QTest::newRow("another origin marked trusted") << false << true << true;
    }
    void bearerTokenOnlyToTrustedOrigins()
    {
        QFETCH(bool, toBackend);
        QFETCH(bool, trustOther);
        QFETCH(bool, expectToken);
        FakeServer &target = toBackend ? *m_backend : *m_other;

        HttpRequest request = requestTo(target, "/api/me");
        request.bearerToken = "secret-token";
        if (trustOther)
            request.trustedOrigin = m_other->origin();
        QCOMPARE(run(request).status, 404);   // no route: only what was sent matters here

        // The request must arrive in every row, even where no token is expected: the token is left
        // out, the request itself isn't refused.
        QCOMPARE(target.requests().size(), 1);
        QCOMPARE(target.requests().first().hasHeader("Authorization"), expectToken);
    }

    // Outside a development build a token never travels in the clear, not even to a backend
    // origin on this machine.
    void deploymentBuildSendsNoTokenOverPlainHttp()
    {
        // Undone by the reset in cleanup(), so later tests run with the usual setting again.
        ApiConfig::setDevelopmentBuildForTesting(false);
        ApiConfig::setBaseUrlForTesting(m_backend->origin());
        HttpRequest request = requestTo(*m_backend, "/api/me");
        request.bearerToken = "secret-token";
        // Both grounds for sending a token now apply, the backend origin and the origin named by
        // the request. That leaves plain http as the reason why none is sent.
        request.trustedOrigin = m_backend->origin();
        QCOMPARE(run(request).status, 404);
        QCOMPARE(m_backend->requests().size(), 1);
        QVERIFY(!m_backend->requests().first().hasHeader("Authorization"));
        QVERIFY(!Http::mayReceiveToken(QUrl(m_backend->origin() + "/api/me"), m_backend->origin()));
        // The https side is checked on the rule alone, without a request, so no server has to
        // answer for that host.
        QVERIFY(Http::mayReceiveToken(QUrl("https://cloud.test/api/me"), "https://cloud.test"));
    }

    // Unlike a header value with a line break, which stops the request, a bad token is dropped and
    // the request still goes out. Sent as it stands, this one would end the Authorization line
    // early and add a header called X-Injected.
    void tokenWithALineBreakIsNotSent()
    {
        HttpRequest request = requestTo(*m_backend, "/api/me");
        request.bearerToken = "abc\r\nX-Injected: 1";
        run(request);
        QVERIFY(!m_backend->requests().first().hasHeader("Authorization"));
        QVERIFY(!m_backend->requests().first().hasHeader("X-Injected"));
    }

    // Anything that could split the request on the wire, pass a credential around the origin
    // rule or aim at another resource is refused before a byte is sent.
    void requestsThatWouldChangeShapeAreRefused_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        // An empty name together with an empty value means that the row adds no header, and an
        // empty partType that it has no multipart body. The reason is matched as a part of the
        // error text, so some rows give just its end.
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("partType");
        QTest::addColumn<QString>("reason");
        const QByteArray get = "GET";
        const QString path = "/api/me";
        QTest::newRow("CR LF in a value") << get << path << QByteArray("X-Note") << QByteArray("a\r\nX-Injected: 1")
                                          << QByteArray() << "the value of the header X-Note holds CR, LF or NUL";
        QTest::newRow("bare LF in a value") << get << path << QByteArray("X-Note") << QByteArray("a\nb") << QByteArray()
                                            << "holds CR, LF or NUL";
        // The length is passed because a QByteArray made from a plain C string stops at the first
        // NUL: without the 3 the value would be just "a" and the row would test nothing.
        QTest::newRow("NUL in a value") << get << path << QByteArray("X-Note") << QByteArray("a\0b", 3) << QByteArray()
                                        << "holds CR, LF or NUL";
        // The message shows CR and LF percent-encoded, so an error text that is logged or
        // displayed stays on one line.
        QTest::newRow("CR LF in a name") << get << path << QByteArray("X-A\r\nX-Injected") << QByteArray("1")
                                         << QByteArray() << "the header name \"X-A%0D%0AX-Injected\" is not a token";
        QTest::newRow("space in a name") << get << path << QByteArray("X Note") << QByteArray("1") << QByteArray()
                                         << "is not a token";
        QTest::newRow("colon in a name") << get << path << QByteArray("X-Note:") << QByteArray("1") << QByteArray()
                                         << "is not a token";
        QTest::newRow("empty name") << get << path << QByteArray("") << QByteArray("1") << QByteArray() << "is not a token";
        // Written in lower case to show that the comparison ignores case. The message repeats the
        // caller's spelling.
        QTest::newRow("caller's Authorization") << get << path << QByteArray("authorization") << QByteArray("Bearer x")
                                                << QByteArray() << "the authorization header is set by the HTTP layer only";
        QTest::newRow("caller's Cookie") << get << path << QByteArray("Cookie") << QByteArray("sid=1") << QByteArray()
                                         << "the Cookie header is set by the HTTP layer only";
        QTest::newRow("part content type") << QByteArray("POST") << path << QByteArray() << QByteArray()
                                           << QByteArray("image/png\r\nX-Injected: 1")
                                           << "the content type of the part \"file\" holds CR, LF or NUL";
        QTest::newRow("method with a line") << QByteArray("GET /admin HTTP/1.1\r\nX:") << path << QByteArray()
                                            << QByteArray() << QByteArray() << "the method \"GET /admin HTTP/1.1%0D%0AX:\" is not a token";
        // An empty id encodes to nothing, which leaves "/api/orders//accept". A server might take
        // that for a different resource, so the request is refused instead.
        QTest::newRow("empty id inside the path") << QByteArray("POST") << "/api/orders/" + Http::segment(QString()) + "/accept"
                                                  << QByteArray() << QByteArray() << QByteArray()
                                                  << "the path has an empty segment (an empty id?)";
        QTest::newRow("empty id at the end") << get << "/api/users/" + Http::segment(QString()) << QByteArray()
                                             << QByteArray() << QByteArray() << "the path has an empty segment";
    }
    void requestsThatWouldChangeShapeAreRefused()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, partType);
        QFETCH(QString, reason);
        // The route matches any method and any path below /api/, so a request that got through
        // would come back as 200 and also fail the status check.
        m_backend->on("*", "/api/*").reply(200, QJsonObject{});

        HttpRequest request = requestTo(*m_backend, path, method);
        // Testing both fields lets the "empty name" row through, which has a value but no name.
        // The harmless Accept header comes first, so the check has to go past the first entry.
        if (!name.isEmpty() || !value.isEmpty())
            request.headers = {{"Accept", "application/json"}, {name, value}};
        if (!partType.isEmpty())
            request.parts = {{"file", "data", "a.png", partType}};
        // Given so that the error text can be checked for not repeating it.
        request.bearerToken = "secret-token";
        const HttpResponse response = run(request);

        // Status 0 stands for an exchange without a usable HTTP answer; errorText then says why.
        QCOMPARE(response.status, 0);
        QVERIFY2(response.errorText.startsWith("Request not sent: "), qPrintable(response.errorText));
        QVERIFY2(response.errorText.contains(reason), qPrintable(response.errorText));
        QVERIFY(!response.errorText.contains("secret-token"));
        QVERIFY(!response.isOk());
        // Nothing reached the server: not even a connection was opened for it.
        QTest::qWait(20);
        // The short wait above gives a connection still on its way the chance to be recorded
        // before the list is read.
        QVERIFY(m_backend->requests().isEmpty());
    }

    void unusualButSafeHeadersGoOut()
    {
        HttpRequest request = requestTo(*m_backend, "/api/me");
        // The counterpart to the refusals: a name may hold underscores and dots, and a value may
        // hold a tab, UTF-8 bytes, quotes and separators. They must arrive byte for byte.
        request.headers = {{"X-Trace_Id.v2", "a\tb \xc3\xa9 ;=,\"quoted\""}, {"If-None-Match", "W/\"1\""}};
        run(request);
        QCOMPARE(m_backend->requests().size(), 1);
        QCOMPARE(m_backend->requests().first().header("x-trace_id.v2"), QByteArray("a\tb \xc3\xa9 ;=,\"quoted\""));
        QCOMPARE(m_backend->requests().first().header("If-None-Match"), QByteArray("W/\"1\""));
    }

    void onlyHttpAndHttpsUrlsAreFetched_data()
    {
        QTest::addColumn<QString>("url");
        // Qt's network classes can open file, data and qrc URLs without any server, so these have
        // to be turned away by scheme. The last two rows have no scheme at all.
        QTest::newRow("local file") << "file:///etc/passwd";
        QTest::newRow("data URL") << "data:text/plain,hello";
        QTest::newRow("resource") << "qrc:/devserver/seed/core.json";
        QTest::newRow("relative") << "/api/me";
        QTest::newRow("empty") << "";
    }
    void onlyHttpAndHttpsUrlsAreFetched()
    {
        QFETCH(QString, url);
        HttpRequest request;
        request.url = QUrl(url);
        const HttpResponse response = run(request);
        QCOMPARE(response.status, 0);
        QVERIFY(response.body.isEmpty());
        QCOMPARE(response.errorText, QString("Request not sent: only http and https URLs are allowed"));
    }

    void sameOriginNeedsSchemeHostAndPort_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("path and query differ") << "https://api.test/a?x" << "https://api.test/b" << true;
        // 443 is the default port of https, so leaving it out and writing it must compare equal.
        QTest::newRow("default port spelled out") << "https://api.test" << "https://api.test:443/x" << true;
        QTest::newRow("host case") << "https://API.test" << "https://api.test" << true;
        QTest::newRow("other port") << "http://127.0.0.1:3006" << "http://127.0.0.1:3007" << false;
        QTest::newRow("other scheme") << "http://api.test" << "https://api.test" << false;
        QTest::newRow("sub-domain") << "https://api.test" << "https://evil.api.test" << false;
        // What stands before the @ is user info, so the host of the second URL is evil.test.
        // Comparing the beginnings of the strings would call the two the same.
        QTest::newRow("look-alike with user info") << "https://api.test" << "https://api.test@evil.test" << false;
        // A relative URL has neither scheme nor host and so matches no origin.
        QTest::newRow("relative") << "https://api.test" << "/api/x" << false;
    }
    void sameOriginNeedsSchemeHostAndPort()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(Http::sameOrigin(QUrl(a), QUrl(b)), same);
    }

    // With a token set, a redirect to another origin ends the exchange with an error; it isn't
    // followed without the token. The other server has a fitting route, so following it would show
    // as a success.
    void redirectElsewhereDoesNotCarryTheToken()
    {
        m_backend->on("GET", "/api/file").replyRaw(302, {}, {}).header("Location", (m_other->origin() + "/steal").toUtf8());
        m_other->on("GET", "/steal").reply(200, QJsonObject{});

        HttpRequest request = requestTo(*m_backend, "/api/file");
        request.bearerToken = "secret-token";
        const HttpResponse response = run(request);

        QVERIFY(!response.isOk());
        QVERIFY(!response.errorText.isEmpty());
        QVERIFY(m_other->requests().isEmpty());
    }

    // The same kind of redirect as in the test before, but with no token at stake and no
    // redirectAllowed set, goes through to the other origin.
    void redirectWithoutTokenIsFollowed()
    {
        m_backend->on("GET", "/api/file").replyRaw(302, {}, {}).header("Location", (m_other->origin() + "/file").toUtf8());
        m_other->on("GET", "/file").replyRaw(200, "content", "text/plain");

        const HttpResponse response = run(requestTo(*m_backend, "/api/file"));

        QCOMPARE(response.status, 200);
        QCOMPARE(response.body, QByteArray("content"));
        QCOMPARE(m_other->requests().size(), 1);
    }

    void redirectGoesOnlyWhereTheCallerAllows_data()
    {
        QTest::addColumn<bool>("allowed");
        QTest::newRow("to an allowed origin") << true;
        QTest::newRow("to another origin") << false;
    }
    void redirectGoesOnlyWhereTheCallerAllows()
    {
        QFETCH(bool, allowed);
        m_backend->on("GET", "/media/a.png").replyRaw(302, {}, {}).header("Location", (m_other->origin() + "/a.png").toUtf8());
        m_other->on("GET", "/a.png").replyRaw(200, "picture", "image/png");
        HttpRequest request = requestTo(*m_backend, "/media/a.png");
        const QString otherOrigin = m_other->origin();
        QList<QUrl> asked;
        // Captures locals by reference, which is fine because run() doesn't return before the
        // exchange is over. Noting the URLs shows that the callback is asked exactly once and gets
        // the full target.
        request.redirectAllowed = [&](const QUrl &to) {
            asked << to;
            return allowed && Http::sameOrigin(to, QUrl(otherOrigin));
        };

        const HttpResponse response = run(request);

        QCOMPARE(asked, QList<QUrl>{QUrl(otherOrigin + "/a.png")});
        QCOMPARE(response.isOk(), allowed);
        QCOMPARE(m_other->requests().size(), allowed ? 1 : 0);
        if (!allowed) {
            // A refused redirect is reported as a failed exchange, not as an answer with status
            // 302.
            QCOMPARE(response.status, 0);
            QVERIFY(!response.errorText.isEmpty());
        }
    }

    // Each hop is asked for once, the token stays with its origin, and the method follows the
    // status: 303 (and 301/302 after a POST) turn into a GET without the body, 307 and 308
    // repeat the request as it was.
    void redirectsAreFollowedHopByHop_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("methodThen");
        QTest::newRow("302 after a GET") << QByteArray("GET") << 302 << QByteArray("GET");
        QTest::newRow("303 after a POST") << QByteArray("POST") << 303 << QByteArray("GET");
        QTest::newRow("302 after a POST") << QByteArray("POST") << 302 << QByteArray("GET");
        QTest::newRow("307 after a POST") << QByteArray("POST") << 307 << QByteArray("POST");
        QTest::newRow("308 after a PUT") << QByteArray("PUT") << 308 << QByteArray("PUT");
        QTest::newRow("301 after a DELETE") << QByteArray("DELETE") << 301 << QByteArray("DELETE");
    }
    void redirectsAreFollowedHopByHop()
    {
        QFETCH(QByteArray, method);
        QFETCH(int, status);
        QFETCH(QByteArray, methodThen);
        // The Location is relative, so it must be resolved against the URL that was asked, and its
        // query must be kept.
        m_backend->on(method, "/api/old").replyRaw(status, {}, {}).header("Location", "/api/new?x=1");
        // The new path is registered for the expected method alone. A hop with another method
        // would find no route and end as 404.
        m_backend->on(methodThen, "/api/new").reply(200, QJsonObject{{"moved", true}});

        HttpRequest request = requestTo(*m_backend, "/api/old", method);
        request.bearerToken = "secret-token";
        // GET and DELETE go without a body here, which the comparisons of body and Content-Type
        // below take into account.
        if (method != "GET" && method != "DELETE")
            request.json = QJsonObject{{"a", 1}};
        const HttpResponse response = run(request);

        QCOMPARE(response.status, 200);
        QCOMPARE(response.jsonObject().value_or(QJsonObject{}).value("moved").toBool(), true);
        const QList<FakeRequest> asked = m_backend->requests();
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked[0].path, u"/api/old"_s);
        QCOMPARE(asked[1].path, u"/api/new"_s);
        QCOMPARE(asked[1].query.queryItemValue(u"x"_s), u"1"_s);
        QCOMPARE(asked[1].method, methodThen);
        // For 307 after a POST the method is unchanged, so the second body must equal the first.
        // For 303 the POST becomes a GET and the body must be empty. In the GET and DELETE rows
        // both bodies are empty.
        QCOMPARE(asked[1].body, methodThen == method ? asked[0].body : QByteArray());
        // A Content-Type without a body would be left over from the first hop, so it is expected
        // just where a body is repeated: in the 307 and 308 rows.
        QCOMPARE(asked[1].hasHeader("Content-Type"), methodThen == method && !asked[0].body.isEmpty());
        // Both hops go to the backend's origin, so the token has to come along.
        QCOMPARE(asked[1].header("Authorization"), QByteArray("Bearer secret-token"));
    }

    void redirectsEndWhereTheyMustNotGo_data()
    {
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<int>("asked");   // requests the backend saw
        // The route redirects to itself. The first request plus ten followed redirects make 11;
        // the answer to the eleventh is one redirect too many and ends the exchange.
        QTest::newRow("a loop") << QByteArray("/api/loop") << 11;
        // Just the first request is seen: the target is refused because of its scheme, before
        // anything is opened.
        QTest::newRow("a file of this machine") << QByteArray("file:///etc/passwd") << 1;
        QTest::newRow("another scheme") << QByteArray("ftp://127.0.0.1/x") << 1;
    }
    void redirectsEndWhereTheyMustNotGo()
    {
        QFETCH(QByteArray, location);
        QFETCH(int, asked);
        m_backend->on("GET", "/api/loop").replyRaw(302, {}, {}).header("Location", location);

        const HttpResponse response = run(requestTo(*m_backend, "/api/loop"));

        QCOMPARE(response.status, 0);
        QVERIFY(!response.errorText.isEmpty());
        QCOMPARE(m_backend->requests().size(), asked);
    }

    void answersPastTheBodyLimitAreRefused_data()
    {
        QTest::addColumn<QString>("framing");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("refused");
        // Must equal the maxBodyBytes set in the test, and the error text there spells it out: 256
        // * 1024 = 262144.
        constexpr qint64 limit = 256 * 1024;
        // The limit itself is still allowed: 262144 bytes pass, 262145 are refused.
        QTest::newRow("length at the limit") << "length" << limit << false;
        QTest::newRow("length one past the limit") << "length" << limit + 1 << true;
        // Only the head could tell: the body would take minutes to arrive.
        QTest::newRow("length past the limit, body still on its way") << "trickle" << limit + 1 << true;
        QTest::newRow("chunked within the limit") << "chunked" << limit << false;
        // A chunked answer announces no length, so the bytes have to be counted as they arrive.
        // This one would grow to one megabyte, four times the limit.
        QTest::newRow("chunked, growing past the limit") << "chunked" << 4 * limit << true;
        // A few kilobytes on the wire that unpack past the limit.
        QTest::newRow("compressed, unpacking past the limit") << "deflate" << 4 * limit << true;
        // The limit applies to the unpacked size, so a body that unpacks to exactly 262144 bytes
        // is accepted, however small it was on the wire.
        QTest::newRow("compressed within the limit") << "deflate" << limit << false;
    }
    void answersPastTheBodyLimitAreRefused()
    {
        QFETCH(QString, framing);
        QFETCH(qint64, size);
        QFETCH(bool, refused);
        const QByteArray body(size, 'x');
        FakeRoute &route = m_backend->on("GET", "/files/big");
        // qCompress() puts four bytes with the unpacked length before its data. Cutting them off
        // leaves a plain zlib stream, which is what the HTTP coding "deflate" means.
        if (framing == "deflate")
            route.replyRaw(200, qCompress(body).mid(4), "application/octet-stream").header("Content-Encoding", "deflate");
        else
            route.replyRaw(200, body, "application/octet-stream");
        if (framing == "chunked")
            route.header("Transfer-Encoding", "chunked");
        if (framing == "trickle")
            route.trickle(std::chrono::seconds(1));

        HttpRequest request = requestTo(*m_backend, "/files/big");
        request.maxBodyBytes = 256 * 1024;
        // Long enough that the other rows never meet it, yet it would end a client that waits for
        // the trickling body. The check of timedOut below then tells a time-out from a refusal by
        // size.
        request.timeout = 60s;
        const HttpResponse response = run(request);

        QVERIFY(!response.timedOut);
        QCOMPARE(response.tooLarge, refused);
        if (refused) {
            QCOMPARE(response.status, 0);
            // What had already been read is dropped: a caller never gets the first part of a body
            // that was too long.
            QVERIFY(response.body.isEmpty());
            QVERIFY(response.errorText.contains("larger than 262144 bytes"));
            QVERIFY(!response.isOk());
        } else {
            QCOMPARE(response.status, 200);
            QCOMPARE(response.body, body);
        }
    }

    void jsonAnswersHaveADefaultLimit()
    {
        // One byte past the default, with maxBodyBytes left unset in the request, so the limit
        // must come from the HTTP layer itself.
        m_backend->on("GET", "/api/huge").replyRaw(200, QByteArray(Http::defaultMaxBodyBytes + 1, ' '));
        const HttpResponse response = run(requestTo(*m_backend, "/api/huge"));
        QVERIFY(response.tooLarge);
        QCOMPARE(response.status, 0);
    }

    void totalTimeOutAbortsASlowOrSilentAnswer_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("answer comes too late") << "late";
        QTest::newRow("no answer at all") << "silent";
        // Never silent for long, so only a total time-out (not an inactivity one) ends it.
        QTest::newRow("body trickles in") << "trickle";
    }
    void totalTimeOutAbortsASlowOrSilentAnswer()
    {
        QFETCH(QString, kind);
        // The body is sent in full or in pieces depending on the row; the status of 200 must not
        // reach the caller in any of them.
        FakeRoute &route = m_backend->on("GET", "/api/slow").replyRaw(200, QByteArray(200, 'x'), "text/plain");
        if (kind == "silent")
            route.noAnswer();
        else if (kind == "late")
            route.delay(30s);
        else
            route.trickle(20ms);

        HttpRequest request = requestTo(*m_backend, "/api/slow");
        // Far below the 30 s delay of the late answer, but well above the 20 ms between two
        // trickled pieces. A timer restarted by every piece would thus not run out while the body
        // comes in.
        request.timeout = 100ms;
        const HttpResponse response = run(request);

        QVERIFY(response.timedOut);
        QCOMPARE(response.errorText, QString("Timeout"));
        QCOMPARE(response.status, 0);
        // In the trickle row a part of the body has arrived by then. It is thrown away, along with
        // the status.
        QVERIFY(response.body.isEmpty());
        QVERIFY(!response.isOk());
    }

    void answerWithinTimeOutIsKept()
    {
        m_backend->on("GET", "/api/quick").delay(20ms).reply(200, QJsonObject{{"ok", true}});
        HttpRequest request = requestTo(*m_backend, "/api/quick");
        // Leaves ample room over the 20 ms delay, so a slow machine doesn't turn this into a
        // time-out.
        request.timeout = 5s;
        const HttpResponse response = run(request);
        QVERIFY(!response.timedOut);
        QCOMPARE(response.status, 200);
    }

    // errorText is for exchanges that didn't complete. A 503 did complete, so its status, headers
    // and body are all kept, and isOk() is what tells the caller that it failed.
    void errorStatusIsACompletedExchange()
    {
        m_backend->on("GET", "/api/down").reply(503, QJsonObject{{"message", "maintenance"}}).header("Retry-After", "30");
        const HttpResponse response = run(requestTo(*m_backend, "/api/down"));
        QCOMPARE(response.status, 503);
        QVERIFY(response.errorText.isEmpty());
        QVERIFY(!response.isOk());
        QCOMPARE(response.header("retry-after"), QByteArray("30"));
        QCOMPARE(response.jsonObject()->value("message").toString(), QString("maintenance"));
    }

    // The application ends (a user quits) while a long answer is still read a piece per turn:
    // the network goes with it, and the exchange, woken once more, lets go of its answer.
    void applicationEndingMidAnswerLetsTheExchangeGo()
    {
        // Ending the application would end this test run too, so the parent starts the same
        // program again with the name of this one test and the variable set. The child skips this
        // block and does the real work below.
        if (!qEnvironmentVariableIsSet(endingChildVariable)) {
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QString::fromLatin1(endingChildVariable), QStringLiteral("1"));
            child.setProcessEnvironment(environment);
            // The child's messages go straight to the parent's output, so a failure in there can
            // be read.
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("applicationEndingMidAnswerLetsTheExchangeGo")});
            // Longer than the child's own waits together: three of up to 30 s and a pause of 200
            // ms, about 90 s.
            QVERIFY(child.waitForFinished(120000));
            // A crash while the child's application is being torn down shows here as CrashExit,
            // even if its test function had passed. The exit code covers failed checks.
            QCOMPARE(child.exitStatus(), QProcess::NormalExit);
            QCOMPARE(child.exitCode(), 0);
            return;
        }

        // Thirty-two pieces of a megabyte: far more turns than the end of the suite takes.
        constexpr qsizetype bodyBytes = 32 * 1024 * 1024;
        // Static, so it outlives the application that main() owns. Statics are destroyed in
        // reverse order: the exchange below goes first, then this server, whose destructor waits
        // until the client's connection is closed. The parent returns before this line and never
        // creates it.
        static LongAnswerServer server(bodyBytes);
        HttpRequest request;
        request.url = server.url();
        // Twice the size of the body, so the limit plays no part in how the exchange ends.
        request.maxBodyBytes = 2 * bodyBytes;
        // Kept past the application, as a page's request would be at its end.
        static std::optional<QCoro::Task<HttpResponse>> exchange;
        // A QCoro task starts running when it is created, so the request is on its way without
        // anyone awaiting it.
        exchange.emplace(Http::send(request));
        // The whole answer comes in while the UI thread is held, so most of it waits to be read
        // after the reply has finished.
        QTRY_VERIFY_WITH_TIMEOUT(server.asked(), 30000);
        QDeadlineTimer deadline(30s);
        // Sleeps without processing events. An event loop in this wait would let the exchange read
        // the answer piece by piece and perhaps finish too early.
        while (!server.written() && !deadline.hasExpired())
            QThread::msleep(5);
        QVERIFY(server.written());
        // written() says no more than that the socket took the last bytes; the pause leaves time
        // for them to be read off it.
        QThread::msleep(200);
        TurnWatcher watcher;
        QCoreApplication::instance()->installEventFilter(&watcher);
        // One turn at a time, so it stops at the first of the exchange's turns.
        deadline.setRemainingTime(30s);
        while (!watcher.seen && !deadline.hasExpired())
            QCoreApplication::processEvents();
        QVERIFY(watcher.seen);
        // Removed here because the watcher is a local, while the application goes on after this
        // function.
        QCoreApplication::instance()->removeEventFilter(&watcher);
        // Makes sure that the case is the intended one: had the exchange already finished, the end
        // of the application would prove nothing.
        QVERIFY(!exchange->isReady());
        // Ends here, and the application after the suite, with the exchange between two turns.
    }

    // A refused connection gives status 0 like a time-out does, but timedOut stays false, so a
    // caller can tell the two apart.
    void refusedConnectionGivesErrorText()
    {
        HttpRequest request;
        request.url = QUrl(QString("http://127.0.0.1:%1/api/health").arg(FakeServer::closedPort()));
        const HttpResponse response = run(request);
        QCOMPARE(response.status, 0);
        QVERIFY(!response.timedOut);
        QVERIFY(!response.errorText.isEmpty());
        QVERIFY(!response.isOk());
    }

    void malformedJsonGivesNoObject_data()
    {
        QTest::addColumn<QByteArray>("body");
        // Says whether the body parses as JSON at all. The array does, yet it isn't an object, so
        // jsonObject() stays empty in every row while jsonDocument() has a value in that one.
        QTest::addColumn<bool>("document");
        QTest::newRow("truncated object") << QByteArray(R"({"success": tr)") << false;
        QTest::newRow("html error page") << QByteArray("<html>502</html>") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("array") << QByteArray("[1,2]") << true;
        QTest::newRow("trailing garbage") << QByteArray(R"({"a":1} x)") << false;
    }
    void malformedJsonGivesNoObject()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, document);
        m_backend->on("GET", "/api/broken").replyRaw(200, body);
        const HttpResponse response = run(requestTo(*m_backend, "/api/broken"));
        // A body that can't be parsed isn't an error of the exchange: the status stays and
        // errorText is empty. Callers find out from the empty optional.
        QCOMPARE(response.status, 200);
        QVERIFY(response.errorText.isEmpty());
        QVERIFY(!response.jsonObject());
        QCOMPARE(response.jsonDocument().has_value(), document);
    }

    void textFollowsTheCharset()
    {
        // The single byte E9 is an é in ISO-8859-1 but an incomplete sequence in UTF-8, so the
        // declared charset must be used. The second route names none and has to be read as UTF-8,
        // where C3 A9 is the same letter.
        m_backend->on("GET", "/latin1").replyRaw(200, QByteArray("caf\xe9"), "text/plain; charset=ISO-8859-1");
        m_backend->on("GET", "/utf8").replyRaw(200, QByteArray("caf\xc3\xa9"), "text/plain");
        QCOMPARE(run(requestTo(*m_backend, "/latin1")).text(), QString::fromUtf8("café"));
        QCOMPARE(run(requestTo(*m_backend, "/utf8")).text(), QString::fromUtf8("café"));
    }

    void multipartPartsArrive()
    {
        HttpRequest request = requestTo(*m_backend, "/api/upload", "POST");
        // A part without file name and type is a plain form field. The file's nine bytes hold a
        // line break followed by two dashes, which is how a boundary line begins, so they show
        // that the data isn't cut there.
        request.parts = {{"orderId", "17", {}, {}},
                         {"file", QByteArray("\x89PNG\r\n--x", 9), "receipt \"1\".png", "image/png"}};
        run(request);

        const QList<FakePart> parts = m_backend->requests().first().parts();
        QCOMPARE(parts.size(), 2);
        QCOMPARE(parts[0].name, QString("orderId"));
        QCOMPARE(parts[0].data, QByteArray("17"));
        QVERIFY(parts[0].fileName.isEmpty());
        QCOMPARE(parts[1].name, QString("file"));
        QCOMPARE(parts[1].contentType, QByteArray("image/png"));
        QCOMPARE(parts[1].data, QByteArray("\x89PNG\r\n--x", 9));
        // A quote would end the header parameter early and let the name inject others.
        QCOMPARE(parts[1].fileName, QString("receipt _1_.png"));
    }

    void segmentEncodesEverythingThatShapesAPath_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("encoded");
        // What the server gets after decoding the path once. It equals the value except for the
        // two dot rows.
        QTest::addColumn<QString>("arrives");
        QTest::newRow("slash") << "a/b" << "a%2Fb" << "a/b";
        QTest::newRow("question mark") << "a?b=1" << "a%3Fb%3D1" << "a?b=1";
        QTest::newRow("hash") << "a#b" << "a%23b" << "a#b";
        QTest::newRow("spaces") << "John Doe " << "John%20Doe%20" << "John Doe ";
        QTest::newRow("percent") << "100%" << "100%25" << "100%";
        // Dot segments would be resolved away on the way; they arrive as a name of nothing.
        QTest::newRow("dot") << "." << "%252E" << "%2E";
        // Writing the dots as %2E isn't enough, because URL handling treats "%2E%2E" like "..".
        // The percent sign is therefore encoded as well: "%252E%252E" goes out and one decoding
        // leaves "%2E%2E".
        QTest::newRow("dot dot") << ".." << "%252E%252E" << "%2E%2E";
        // Once the slash is encoded, the dots are just a part of a longer name and no dot segment,
        // so they can stay as they are.
        QTest::newRow("traversal") << "../admin" << "..%2Fadmin" << "../admin";
        QTest::newRow("non-ASCII") << QString::fromUtf8("Zoë") << "Zo%C3%AB" << QString::fromUtf8("Zoë");
        QTest::newRow("plain id") << "ord_42-x.y~" << "ord_42-x.y~" << "ord_42-x.y~";
    }
    void segmentEncodesEverythingThatShapesAPath()
    {
        QFETCH(QString, value);
        QFETCH(QString, encoded);
        QFETCH(QString, arrives);
        QCOMPARE(Http::segment(value), encoded);

        // The segment must survive URL parsing and arrive as one path segment.
        m_backend->on("GET", "/api/users/:id/orders").reply(200, QJsonObject{});
        const HttpResponse response =
            run(requestTo(*m_backend, "/api/users/" + Http::segment(value) + "/orders"));
        // A value that added a slash or was resolved away would no longer fit the route and end as
        // 404. The empty query below covers the question mark.
        QCOMPARE(response.status, 200);
        QCOMPARE(m_backend->requests().size(), 1);
        QCOMPARE(m_backend->requests().first().params.value("id"), arrives);
        QVERIFY(m_backend->requests().first().query.isEmpty());
    }

    void nothingOfTheExchangeIsLogged()
    {
        m_backend->on("POST", "/api/auth/login").reply(200, QJsonObject{{"token", "answer-token"}});
        // Created before the exchange starts, so that it covers the whole of it.
        ConsoleCapture log;
        HttpRequest request = requestTo(*m_backend, "/api/auth/login", "POST");
        request.json = QJsonObject{{"password", "hunter2-password"}};
        request.bearerToken = "request-token";
        QCOMPARE(run(request).status, 200);

        // Three different words for the request body, the token sent and the token received, so
        // the failure message names the one that leaked.
        for (const char *secret : {"hunter2-password", "request-token", "answer-token"})
            QVERIFY2(!log.all().contains(QLatin1String(secret)), secret);
    }

private:
    // Held by pointer so that init() can replace the servers between tests; a fresh one has no
    // routes and no recorded requests.
    std::unique_ptr<FakeServer> m_backend;
    std::unique_ptr<FakeServer> m_other;
};

// Supplies a main() with a QCoreApplication, so no display is needed. In the child run, the end of
// that main() is what takes the application away under the unfinished exchange.
QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_http_client.moc"
