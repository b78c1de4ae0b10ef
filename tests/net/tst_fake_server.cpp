// The fake server stands in for every outside service, so its routing and its HTTP handling
// are checked here once rather than doubted in every suite that uses it.
#include "core/net/http_client.h"
#include "support/fake_server.h"
#include "support/http_request_reader.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QTcpSocket>
#include <QtTest>

namespace {

// Sends one request and returns its answer as if the call were synchronous. The wait runs an event
// loop, so a FakeServer created in the test can serve the request meanwhile.
HttpResponse run(QByteArray method, const QUrl &url)
{
    HttpRequest request;
    request.method = std::move(method);
    request.url = url;
    return QCoro::waitFor(Http::send(std::move(request)));
}

} // namespace

class TestFakeServer : public QObject {
    Q_OBJECT

private slots:
    // The method and pattern belong to the route; the request is a GET in every row, which is why
    // the "POST" route must not match. The id is what ":id" captured, and empty where there is no
    // such parameter or no match.
    void routesMatchByMethodAndPattern_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("matches");
        QTest::addColumn<QString>("id");
        QTest::newRow("literal") << QByteArray("GET") << "/api/health" << "/api/health" << true << "";
        QTest::newRow("query ignored") << QByteArray("GET") << "/api/health" << "/api/health?x=1" << true << "";
        QTest::newRow("method differs") << QByteArray("POST") << "/api/health" << "/api/health" << false << "";
        QTest::newRow("any method") << QByteArray("*") << "/api/health" << "/api/health" << true << "";
        QTest::newRow("parameter") << QByteArray("GET") << "/api/orders/:id" << "/api/orders/5001" << true << "5001";
        // The path is split into segments before it is decoded: "a%2Fb" stays one segment and
        // gives "a/b". Decoded first, it would be two segments and miss the route.
        QTest::newRow("parameter decoded") << QByteArray("GET") << "/api/orders/:id" << "/api/orders/a%2Fb" << true << "a/b";
        QTest::newRow("parameter is one segment") << QByteArray("GET") << "/api/orders/:id" << "/api/orders/1/items" << false << "";
        QTest::newRow("parameter not empty") << QByteArray("GET") << "/api/orders/:id" << "/api/orders" << false << "";
        // Unlike ":id", the star takes any number of segments, here three, and in the next row
        // none.
        QTest::newRow("rest") << QByteArray("GET") << "/tiles/*" << "/tiles/12/2200/1343.png" << true << "";
        QTest::newRow("rest may be empty") << QByteArray("GET") << "/tiles/*" << "/tiles" << true << "";
        QTest::newRow("literal differs") << QByteArray("GET") << "/api/health" << "/api/healthz" << false << "";
    }
    void routesMatchByMethodAndPattern()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, pattern);
        QFETCH(QString, path);
        QFETCH(bool, matches);
        QFETCH(QString, id);
        FakeServer server;
        server.on(method, pattern).reply(200, QJsonObject{});

        // A request that matches no route is answered with 404, so the status alone tells whether
        // the route matched.
        QCOMPARE(run("GET", QUrl(server.origin() + path)).status, matches ? 200 : 404);
        QCOMPARE(server.requests().size(), 1);   // recorded either way
        QCOMPARE(server.requests().first().params.value("id"), id);
    }

    void lastAddedRouteWinsAndHandlersSeeTheRequest()
    {
        FakeServer server;
        // This reference is still used after more routes are added, so on() must not move the
        // routes that exist already.
        FakeRoute &fallback = server.on("GET", "/api/*").reply(500);
        FakeRoute &orders = server.on("GET", "/api/orders/:id").handle([](const FakeRequest &request) {
            return FakeResponse::json(200, QJsonObject{{"id", request.params.value("id")},
                                                       {"page", request.query.queryItemValue("page")}});
        });

        const HttpResponse order = run("GET", QUrl(server.origin() + "/api/orders/7?page=2"));
        QCOMPARE(order.jsonObject().value_or(QJsonObject{}), (QJsonObject{{"id", "7"}, {"page", "2"}}));
        QCOMPARE(run("GET", QUrl(server.origin() + "/api/other")).status, 500);
        // "/api/orders/7" fits both patterns but counts only for the route that answered; the
        // fallback's single hit comes from "/api/other".
        QCOMPARE(orders.hits(), 1);
        QCOMPARE(fallback.hits(), 1);
        // The path filter compares without the query: the request was sent with "?page=2" and is
        // found all the same.
        QCOMPARE(server.requests("GET", "/api/orders/7").size(), 1);

        // The same pattern again, added while the server is in use: it takes over from the next
        // request on.
        server.on("GET", "/api/orders/:id").reply(410);
        QCOMPARE(run("GET", QUrl(server.origin() + "/api/orders/7")).status, 410);
    }

    void headAnswersWithoutBody()
    {
        FakeServer server;
        // The route has a body of seven bytes, and the answer to a HEAD must leave it out while
        // keeping the status.
        server.on("HEAD", "/file").replyRaw(200, "content", "text/plain");
        const HttpResponse response = run("HEAD", QUrl(server.origin() + "/file"));
        QCOMPARE(response.status, 200);
        QVERIFY(response.body.isEmpty());
    }

    void trickledAndDelayedAnswersArriveWhole()
    {
        using namespace std::chrono_literals;
        FakeServer server;
        // The body is sent in pieces with pauses between them, so the client must go on reading
        // until all five bytes are there; the delay on the next route holds back the whole answer
        // instead.
        server.on("GET", "/slow").trickle(1ms).replyRaw(200, "12345", "text/plain");
        server.on("GET", "/late").delay(10ms).reply(200, QJsonObject{{"late", true}});
        QCOMPARE(run("GET", QUrl(server.origin() + "/slow")).body, QByteArray("12345"));
        QCOMPARE(run("GET", QUrl(server.origin() + "/late")).jsonObject()->value("late"), QJsonValue(true));
        // The same kept-alive connection still answers afterwards.
        QCOMPARE(run("GET", QUrl(server.origin() + "/slow")).body, QByteArray("12345"));
    }

    // Several requests in one write, one with a chunked body: each is read whole and answered
    // in order on the same connection.
    void keepAliveAndChunkedBodies()
    {
        FakeServer server;
        server.on("POST", "/echo").handle([](const FakeRequest &request) {
            return FakeResponse::raw(200, request.body, "text/plain");
        });

        // A plain socket, because the test must decide which bytes go out together; Http::send()
        // takes one request at a time.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(socket.waitForConnected(5000));
        // The length of 5 ends the first body right where the second request line begins, so a
        // byte too many or too few would spoil the second request. The second body comes as chunks
        // "sec" and "ond", the latter with an extension to be skipped, and the chunk of size 0
        // ends it.
        socket.write("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nfirst"
                     "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                     "3\r\nsec\r\n3;ext=1\r\nond\r\n0\r\n\r\n");
        QByteArray received;
        // The answers may arrive in several reads, so the bytes are gathered until both status
        // lines and the end of the last body are in.
        QVERIFY(waitUntil([&] {
            received += socket.readAll();
            return received.count("HTTP/1.1 200") == 2 && received.endsWith("second");
        }));
        QVERIFY(received.indexOf("first") < received.indexOf("second"));
        QCOMPARE(server.requests().size(), 2);
        QCOMPARE(server.requests()[1].body, QByteArray("second"));
    }

    // However the bytes are cut into reads, the same requests come out.
    void readerGivesTheSameRequestsForAnyPieces_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QList<QByteArray>>("bodies");
        QTest::newRow("length") << QByteArray("POST /a HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello")
                                << QList<QByteArray>{"hello"};
        // Chunk sizes are hexadecimal: 5 covers "hello" and A the ten bytes of ", world..!". The
        // trailer after the last chunk must be consumed without becoming part of the body.
        QTest::newRow("chunks, extension, trailer")
            << QByteArray("POST /a HTTP/1.1\r\nTransfer-Encoding: Chunked\r\n\r\n"
                          "5 ;name=v\r\nhello\r\nA\r\n, world..!\r\n0\r\nX-Sum: 1\r\n\r\n")
            << QList<QByteArray>{"hello, world..!"};
        // The empty line between the requests is skipped, and the GET, which has no body, still
        // counts as a request with an empty one.
        QTest::newRow("pipelined, blank line between")
            << QByteArray("GET /a HTTP/1.1\r\n\r\n\r\nPOST /b?x=1 HTTP/1.0\r\ncontent-length: 2\r\n\r\nok")
            << QList<QByteArray>{"", "ok"};
    }
    void readerGivesTheSameRequestsForAnyPieces()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QList<QByteArray>, bodies);
        // The whole stream at once, then pieces of 1, 2 and 7 bytes, which cut inside line ends,
        // chunk sizes and bodies.
        for (qsizetype piece : {stream.size(), qsizetype(1), qsizetype(2), qsizetype(7)}) {
            HttpRequestReader reader;
            QList<QByteArray> read;
            for (qsizetype at = 0; at < stream.size(); at += piece) {
                // The last piece may be shorter, and sliced() must stay inside the stream: the 44
                // bytes of the "length" row make six pieces of 7 and one of 2.
                reader.append(QByteArrayView(stream).sliced(at, std::min(piece, stream.size() - at)));
                // One append can complete more than one request, as when the pipelined stream
                // comes in whole, so the reader is emptied before it gets more.
                while (reader.next() == HttpRequestReader::Result::Request)
                    read << reader.takeRequest().body;
            }
            QVERIFY2(!reader.failed(), qPrintable(reader.errorReason()));
            QCOMPARE(read, bodies);
            // Bytes left over would mean that a body, a trailer or the closing line end was not
            // fully consumed.
            QCOMPARE(reader.pendingBytes(), 0);
        }
    }

    void malformedRequestGets400()
    {
        FakeServer server;
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(socket.waitForConnected(5000));
        // One word is no request line; the answer is 400 and, unlike an unmatched request, it is
        // not recorded.
        socket.write("NONSENSE\r\n\r\n");
        QByteArray received;
        QVERIFY(waitUntil([&] {
            received += socket.readAll();
            return received.startsWith("HTTP/1.1 400");
        }));
        QVERIFY(server.requests().isEmpty());
    }

    // With time-outs, a client that is slow with its head or its body (even one dripping
    // bytes), or idle between requests, is let go; the server's own slow answer is no reason.
    void lateRequestsAreCutOff_data()
    {
        QTest::addColumn<QByteArray>("sent");      // at once, on connecting
        QTest::addColumn<QByteArray>("dripped");   // then one byte at a time until closed
        QTest::addColumn<QByteArray>("answer");    // how the one answer starts; empty: none
        // A text the received bytes must contain: the part that was late, or, if it starts with
        // "HTTP/", the status line of a second answer.
        QTest::addColumn<QByteArray>("says");

        const QByteArray none;
        const QByteArray late = "HTTP/1.1 408 ";
        // A connection that never began a request is closed without an answer, as is one left idle
        // after its 200; a 408 is only for a request that has begun.
        QTest::newRow("nothing sent") << none << none << none << none;
        QTest::newRow("idle after an answer")
            << QByteArray("GET /x HTTP/1.1\r\nHost: x\r\n\r\n") << none << QByteArray("HTTP/1.1 200 ") << none;
        // "Connection: close" makes the server hang up after its answer, which the test waits for
        // in every row.
        QTest::newRow("answer slower than the time-outs")
            << QByteArray("GET /slow HTTP/1.1\r\nConnection: close\r\n\r\n") << none << QByteArray("HTTP/1.1 200 ") << none;
        QTest::newRow("part of the request line") << QByteArray("GET /x HT") << none << late << QByteArray("head");
        QTest::newRow("head without its end") << QByteArray("GET /x HTTP/1.1\r\nHost: x\r\n") << none << late
                                              << QByteArray("head");
        // At up to 20 ms a byte, 2000 bytes would take about 40 s. The cut must come during the
        // dripping, so a new byte must not start the time afresh.
        QTest::newRow("head dripped") << QByteArray("GET /x HTTP/1.1\r\nX-Filler: ") << QByteArray(2000, 'a') << late
                                      << QByteArray("head");
        QTest::newRow("body shorter than its length")
            << QByteArray("POST /x HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc") << none << late << QByteArray("body");
        QTest::newRow("chunked body without its last chunk")
            << QByteArray("POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n") << none << late
            << QByteArray("body");
        // The announced length equals the dripped bytes, so the body would be complete only after
        // the very last of them.
        QTest::newRow("body dripped") << QByteArray("POST /x HTTP/1.1\r\nContent-Length: 2000\r\n\r\n")
                                      << QByteArray(2000, 'b') << late << QByteArray("body");
        QTest::newRow("second request unfinished")
            << QByteArray("GET /x HTTP/1.1\r\n\r\nGET /x HTTP/1.1\r\n") << none << QByteArray("HTTP/1.1 200 ")
            << QByteArray("HTTP/1.1 408 ");
    }
    void lateRequestsAreCutOff()
    {
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, dripped);
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, says);
        using namespace std::chrono_literals;

        FakeServer server;
        // Both limits lie well below the 1200 ms delay of "/slow", so that row fails if the server
        // counts its own delay against the client.
        server.setRequestTimeouts(300ms, 500ms);
        server.on("GET", "/x").reply(200, QJsonObject{{"ok", true}});
        server.on("POST", "/x").reply(200, QJsonObject{{"ok", true}});
        server.on("GET", "/slow").delay(1200ms).reply(200, QJsonObject{{"ok", true}});

        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(socket.waitForConnected(5000));
        socket.write(sent);
        socket.flush();
        QByteArray received;
        // Reads before it looks at the state, so bytes that came in together with the close are
        // kept; received grows over all the calls.
        const auto closed = [&] {
            received += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        };
        for (qsizetype at = 0; at < dripped.size() && !closed(); ++at) {
            socket.write(dripped.mid(at, 1));
            socket.flush();
            // Paces the dripping and lets events run, without which neither the server's answer
            // nor its close would be noticed.
            waitUntil(closed, 20ms);
        }
        QVERIFY2(waitUntil(closed, 10s), received.constData());

        if (answer.isEmpty()) {
            QVERIFY2(received.isEmpty(), received.constData());
            return;
        }
        QVERIFY2(received.startsWith(answer), received.constData());
        QVERIFY2(received.contains(says), received.constData());
        // Each answer has one status line. Only the row with a second, unfinished request expects
        // two: the 200 and then the 408.
        QCOMPARE(received.count("HTTP/1.1 "), says.startsWith("HTTP/") ? 2 : 1);
        // A request that was cut off is never recorded, so only a 200 leaves an entry, also where
        // a late second request followed it.
        QCOMPARE(server.requests().size(), answer.contains(" 200 ") ? 1 : 0);
    }

    void closedPortRefuses()
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, FakeServer::closedPort());
        QVERIFY(!socket.waitForConnected(5000));
        // waitForConnected() returns false after a time-out too; the error shows that the port
        // really refused.
        QCOMPARE(socket.error(), QAbstractSocket::ConnectionRefusedError);
    }
};

// No widgets are involved, so a QCoreApplication is enough to run the sockets' events.
QTEST_GUILESS_MAIN(TestFakeServer)
#include "tst_fake_server.moc"
