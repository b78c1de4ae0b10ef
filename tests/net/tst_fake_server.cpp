// The fake server stands in for every outside service, so its routing and its HTTP handling
// are checked here once rather than doubted in every suite that uses it.
#include "core/net/http_client.h"
#include "support/fake_server.h"
#include "support/http_request_reader.h"

#include <QCoroTask>
#include <QTcpSocket>
#include <QtTest>

namespace {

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
        QTest::newRow("parameter decoded") << QByteArray("GET") << "/api/orders/:id" << "/api/orders/a%2Fb" << true << "a/b";
        QTest::newRow("parameter is one segment") << QByteArray("GET") << "/api/orders/:id" << "/api/orders/1/items" << false << "";
        QTest::newRow("parameter not empty") << QByteArray("GET") << "/api/orders/:id" << "/api/orders" << false << "";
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

        QCOMPARE(run("GET", QUrl(server.origin() + path)).status, matches ? 200 : 404);
        QCOMPARE(server.requests().size(), 1);   // recorded either way
        QCOMPARE(server.requests().first().params.value("id"), id);
    }

    void lastAddedRouteWinsAndHandlersSeeTheRequest()
    {
        FakeServer server;
        FakeRoute &fallback = server.on("GET", "/api/*").reply(500);
        FakeRoute &orders = server.on("GET", "/api/orders/:id").handle([](const FakeRequest &request) {
            return FakeResponse::json(200, QJsonObject{{"id", request.params.value("id")},
                                                       {"page", request.query.queryItemValue("page")}});
        });

        const HttpResponse order = run("GET", QUrl(server.origin() + "/api/orders/7?page=2"));
        QCOMPARE(order.jsonObject().value_or(QJsonObject{}), (QJsonObject{{"id", "7"}, {"page", "2"}}));
        QCOMPARE(run("GET", QUrl(server.origin() + "/api/other")).status, 500);
        QCOMPARE(orders.hits(), 1);
        QCOMPARE(fallback.hits(), 1);
        QCOMPARE(server.requests("GET", "/api/orders/7").size(), 1);

        server.on("GET", "/api/orders/:id").reply(410);
        QCOMPARE(run("GET", QUrl(server.origin() + "/api/orders/7")).status, 410);
    }

    void headAnswersWithoutBody()
    {
        FakeServer server;
        server.on("HEAD", "/file").replyRaw(200, "content", "text/plain");
        const HttpResponse response = run("HEAD", QUrl(server.origin() + "/file"));
        QCOMPARE(response.status, 200);
        QVERIFY(response.body.isEmpty());
    }

    void trickledAndDelayedAnswersArriveWhole()
    {
        using namespace std::chrono_literals;
        FakeServer server;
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

        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(socket.waitForConnected(5000));
        socket.write("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nfirst"
                     "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                     "3\r\nsec\r\n3;ext=1\r\nond\r\n0\r\n\r\n");
        QByteArray received;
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
        QTest::newRow("chunks, extension, trailer")
            << QByteArray("POST /a HTTP/1.1\r\nTransfer-Encoding: Chunked\r\n\r\n"
                          "5 ;name=v\r\nhello\r\nA\r\n, world..!\r\n0\r\nX-Sum: 1\r\n\r\n")
            << QList<QByteArray>{"hello, world..!"};
        QTest::newRow("pipelined, blank line between")
            << QByteArray("GET /a HTTP/1.1\r\n\r\n\r\nPOST /b?x=1 HTTP/1.0\r\ncontent-length: 2\r\n\r\nok")
            << QList<QByteArray>{"", "ok"};
    }
    void readerGivesTheSameRequestsForAnyPieces()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QList<QByteArray>, bodies);
        for (qsizetype piece : {stream.size(), qsizetype(1), qsizetype(2), qsizetype(7)}) {
            HttpRequestReader reader;
            QList<QByteArray> read;
            for (qsizetype at = 0; at < stream.size(); at += piece) {
                reader.append(QByteArrayView(stream).sliced(at, std::min(piece, stream.size() - at)));
                while (reader.next() == HttpRequestReader::Result::Request)
                    read << reader.takeRequest().body;
            }
            QVERIFY2(!reader.failed(), qPrintable(reader.errorReason()));
            QCOMPARE(read, bodies);
            QCOMPARE(reader.pendingBytes(), 0);
        }
    }

    void malformedRequestGets400()
    {
        FakeServer server;
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(socket.waitForConnected(5000));
        socket.write("NONSENSE\r\n\r\n");
        QByteArray received;
        QVERIFY(waitUntil([&] {
            received += socket.readAll();
            return received.startsWith("HTTP/1.1 400");
        }));
        QVERIFY(server.requests().isEmpty());
    }

    void closedPortRefuses()
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, FakeServer::closedPort());
        QVERIFY(!socket.waitForConnected(5000));
        QCOMPARE(socket.error(), QAbstractSocket::ConnectionRefusedError);
    }
};

QTEST_GUILESS_MAIN(TestFakeServer)
#include "tst_fake_server.moc"
