// The development server's navigation reports: the start of a trip and the driver's position on
// an order, which the merchant's live map then shows instead of its circling stand-in; what the
// routes refuse (another driver's order, an order nobody drives, a merchant, no token, bad
// degrees), and a trip's batch id, which is taken without moving any order.
#include "support/dev_server_fixture.h"

#include <QJsonArray>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

// Reports go in as demo-driver and are read back as demo-merchant through `merchantSees`, so a
// test sees what the other side of an order is shown and not only the status of the report. Each
// slot gets its own server from `init`, which means that a position reported in one test can't
// reach the next. Order 7104 is the one demo-driver may report on; the refusals are rows that each
// depart from a valid report in the caller, the order or the values.
class TestDevServerDriverNavigationReports : public QObject {
    Q_OBJECT

private:
    DevServerFixture dev;
    // Belongs to the server started in `init` and is renewed with it before each slot.
    QString driverToken;

    // Returns just the "location" object, which is empty if the answer has none. The merchant's
    // token is fetched on each call, so callers needn't hold one.
    QJsonObject merchantSees(const QString &orderId)
    {
        const HttpResponse reply = dev.get(u"/api/ravevidi/orders/"_s + orderId + u"/driver-location"_s,
                                           dev.tokenOf(u"demo-merchant"_s));
        // The lambda gives `QCOMPARE` a void function to return from; after a mismatch the helper
        // still returns what it read.
        [&] { QCOMPARE(reply.status, 200); }();
        return dev.json(reply).value("location"_L1).toObject();
    }

private slots:
    void init()
    {
        QVERIFY2(dev.start({.fakePlatform = false}), qPrintable(dev.errorString()));
        driverToken = dev.tokenOf(u"demo-driver"_s);
    }
    void cleanup() { dev.stop(); }

    void theMerchantFollowsTheReportedPosition()
    {
        const QJsonObject before = merchantSees(u"7104"_s);
        // There is a position before anything has been reported, so its mere presence proves
        // nothing later on; the exact values have to be compared.
        QVERIFY(before.contains("latitude"_L1));
        const HttpResponse reply = dev.send("PUT", u"/api/orders/7104/driver-location"_s, driverToken,
                                            {{u"driver_latitude"_s, 52.5301}, {u"driver_longitude"_s, 13.3802}});
        QCOMPARE(reply.status, 200);
        QCOMPARE(dev.json(reply).value("success"_L1), QJsonValue(true));
        const QJsonObject after = merchantSees(u"7104"_s);
        // `QCOMPARE` compares doubles with a small relative tolerance, so the trip through JSON
        // needn't be exact to the last bit.
        QCOMPARE(after.value("latitude"_L1).toDouble(), 52.5301);
        QCOMPARE(after.value("longitude"_L1).toDouble(), 13.3802);
        QVERIFY(!after.value("timestamp"_L1).toString().isEmpty());
    }

    void theStartOfATripIsSaved()
    {
        const QJsonObject body{{u"order_id"_s, 7106}, {u"driver_start_latitude"_s, 52.52},
                               {u"driver_start_longitude"_s, 13.405}, {u"distance_to_pickup"_s, 1234.5},
                               {u"timestamp"_s, u"2026-12-16T09:00:00.000"_s}};
        const HttpResponse reply = dev.send("POST", u"/api/driver/save-start-location"_s, driverToken, body);
        QCOMPARE(reply.status, 200);
        QCOMPARE(dev.json(reply).value("success"_L1), QJsonValue(true));
        // A copy that differs in the order id alone: the text id of a batch must be accepted where
        // the number 7106 was, with the same 200.
        QJsonObject batch = body;
        batch.insert(u"order_id"_s, u"multi_1765875600000"_s);
        QCOMPARE(dev.send("POST", u"/api/driver/save-start-location"_s, driverToken, batch).status, 200);
    }

    void refusals_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        // Valid in itself, so the rows that use it can fail only because of the caller or the
        // order.
        const QJsonObject position{{u"driver_latitude"_s, 52.5}, {u"driver_longitude"_s, 13.4}};
        // A valid start for demo-driver's own order; the two copies below each change one field of
        // it.
        const QJsonObject start{{u"order_id"_s, 7104}, {u"driver_start_latitude"_s, 52.5},
                                {u"driver_start_longitude"_s, 13.4}, {u"distance_to_pickup"_s, 10}};
        QJsonObject othersStart = start;
        // 7101 is the order that the position rows call driven by nobody, so demo-driver has no
        // claim to it.
        othersStart.insert(u"order_id"_s, 7101);
        QJsonObject badStart = start;
        // Latitude ends at 90 degrees, so 91 is the first whole number out of range.
        badStart.insert(u"driver_start_latitude"_s, 91);
        QTest::newRow("another driver's order") << QByteArray("PUT") << u"/api/orders/7104/driver-location"_s
                                                << u"demo-driver-2fa"_s << position << 403;
        QTest::newRow("an order nobody drives") << QByteArray("PUT") << u"/api/orders/7101/driver-location"_s
                                                << u"demo-driver"_s << position << 403;
        // A missing order is answered with the same 403 as one the caller doesn't drive, not with
        // 404, so the answer doesn't reveal which orders exist.
        QTest::newRow("no such order") << QByteArray("PUT") << u"/api/orders/999999/driver-location"_s
                                       << u"demo-driver"_s << position << 403;
        QTest::newRow("a merchant") << QByteArray("PUT") << u"/api/orders/7104/driver-location"_s
                                    << u"demo-merchant"_s << position << 403;
        QTest::newRow("no token") << QByteArray("PUT") << u"/api/orders/7104/driver-location"_s << QString()
                                  << position << 401;
        // The value would be in range as a number; it is refused for its type, so the server must
        // not convert text.
        QTest::newRow("latitude as text") << QByteArray("PUT") << u"/api/orders/7104/driver-location"_s
                                          << u"demo-driver"_s
                                          << QJsonObject{{u"driver_latitude"_s, u"52.5"_s}, {u"driver_longitude"_s, 13.4}} << 400;
        QTest::newRow("start of another's order") << QByteArray("POST") << u"/api/driver/save-start-location"_s
                                                  << u"demo-driver"_s << othersStart << 403;
        QTest::newRow("start beyond the pole") << QByteArray("POST") << u"/api/driver/save-start-location"_s
                                               << u"demo-driver"_s << badStart << 400;
        // Coordinates and distance are all in range, which leaves the missing "order_id" as the
        // only reason for the 400.
        QTest::newRow("start without an order") << QByteArray("POST") << u"/api/driver/save-start-location"_s
                                                << u"demo-driver"_s
                                                << QJsonObject{{u"driver_start_latitude"_s, 1}, {u"driver_start_longitude"_s, 1},
                                                               {u"distance_to_pickup"_s, 1}} << 400;
    }
    void refusals()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, user);
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        // An empty user means no token at all, which is the 401 case.
        const QString token = user.isEmpty() ? QString() : dev.tokenOf(user);
        const HttpResponse reply = dev.send(method, path, token, body);
        QCOMPARE(reply.status, status);
        QCOMPARE(dev.json(reply).value("success"_L1), QJsonValue(false));
    }

    void aBatchIdMovesNoOrder()
    {
        const QJsonObject before = merchantSees(u"7104"_s);
        // The path takes a batch id in place of an order number, and the report is answered with
        // 200 like an ordinary one.
        const HttpResponse reply = dev.send("PUT", u"/api/orders/multi_1765875600000/driver-location"_s, driverToken,
                                            {{u"driver_latitude"_s, 1.0}, {u"driver_longitude"_s, 1.0}});
        QCOMPARE(reply.status, 200);
        // The latitude 1.0 acts as a marker: had the batch report reached order 7104, the merchant
        // would now read exactly that value.
        QVERIFY(merchantSees(u"7104"_s).value("latitude"_L1).toDouble() != 1.0);
        Q_UNUSED(before);
    }
};

// Unlike `QTEST_GUILESS_MAIN`, this picks the application class by the Qt modules the test is
// built with, so it may be a GUI application.
QTEST_MAIN(TestDevServerDriverNavigationReports)
#include "tst_devserver_driver_navigation_reports.moc"
