// The development server's stop routes: the arrival, delivery-start and trip reports, the stop
// times, statuses that the merchant's desk then shows, the completions (a second one is
// skipped), the buyer-scan status, the waiting settings, and the buyer's scan page (check-in,
// then check-out, only the order's own code, escaped text, guesses blocked). Another driver's
// order or id is refused with 403, a request without a token with 401.
#include "dev_routes.h"
#include "support/dev_server_fixture.h"

#include <QJsonArray>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// A request of the table: method, path and body, sent as demo-driver.
struct StopRouteCase {
    // Both pointers refer to string literals, which last as long as the program, so a case can be
    // copied freely.
    const char *method;
    const char *path;
    QJsonObject body;
};

// One request for each route and method that a driver uses at a stop, all on orders of demo-driver
// and with bodies that the server accepts. The cases do not build on one another, because each is
// sent to a newly started server. A new route for drivers belongs in this list, to be tried with
// the right driver, another driver and no token. The trip bodies carry no driver_id, so another
// driver's refusal rests there on the trip or order they name.
QList<StopRouteCase> stopRouteCases()
{
    const QJsonObject point{{"lat", 52.5}, {"lng", 13.4}};
    return {
        {"POST", "/api/navigation/arrived", {{"order_id", 7104}, {"driver_id", 2}, {"arrived_at", "2026-12-16T10:00:00.000"}}},
        {"POST", "/api/navigation/arrived-delivery", {{"order_id", 7104}, {"driver_id", 2}, {"arrived_at_delivery", true}}},
        {"POST", "/api/navigation/delivery-start", {{"order_id", 7104}, {"driver_id", 2}, {"security_code", "4821"}}},
        {"POST", "/api/navigation/multi-order/arrived-pickup",
         {{"order_id", "multi_1765875600000_2"}, {"pickup_index", 0}, {"current_pickup_order_id", 7104}, {"pickup_location", point}}},
        {"POST", "/api/navigation/multi-order/pickup-completed",
         {{"order_id", "multi_1765875600000_2"}, {"pickup_index", 0}, {"current_pickup_order_id", 7105}}},
        {"POST", "/api/navigation/multi-order/arrived-delivery",
         {{"order_id", "multi_1765875600000_2"}, {"delivery_index", 0}, {"current_delivery_order_id", 7105}}},
        {"POST", "/api/navigation/multi-order/delivery-completed",
         {{"order_id", "multi_1765875600000_2"}, {"delivery_index", 0}, {"current_delivery_order_id", 7106}}},
        {"PUT", "/api/rovento/orders/7104/waiting-time",
         {{"phase", "seller"}, {"waiting_start_time", "2026-12-16T10:00:00.000"}, {"waiting_seconds", 0}, {"in_progress", true}}},
        {"PUT", "/api/rovento/orders/7104/loading-time",
         {{"phase", "seller"}, {"loading_start_time", "2026-12-16T10:05:00.000"}, {"loading_seconds", 30}}},
        {"PUT", "/api/rovento/orders/7104/checkin-checkout", {{"seller_check_in_at", "2026-12-16T10:05:00.000"}}},
        {"PUT", "/api/rovento/orders/7104/status", {{"status", "picked_up"}, {"picked_up_at", "2026-12-16T10:10:00.000"}}},
        {"POST", "/api/rovento/orders/7104/mark-picked-up", {{"picked_up_at", "2026-12-16T10:10:00.000"}}},
        {"POST", "/api/rovento/orders/7104/mark-delivered", {{"delivered_at", "2026-12-16T11:00:00.000"}}},
        {"GET", "/api/rovento/orders/7104/delivery-scan-status", {}},
        {"GET", "/api/rovento/driver/2/waiting-settings", {}},
        {"PUT", "/api/rovento/driver/2/waiting-settings", {{"waiting_free_minutes", 5}, {"waiting_rate_per_hour", 20.0}}},
    };
}

} // namespace

// Works on three orders of demo-driver: 7104, accepted and not yet picked up, 7105, and 7106,
// already picked up. Changes made by the driver's routes are read back through the merchant's list
// or the scan status, so the tests see what the other side sees.
class TestDevServerDriverStops : public QObject {
    Q_OBJECT

private:
    DevServerFixture dev;
    QString driverToken;

    // Sends a case with the given token, so that the same request can be tried as its driver, as
    // another driver and as nobody.
    HttpResponse sendAs(const StopRouteCase &route, const QString &token, const QJsonObject &body)
    {
        // Wrapped in a QByteArray because == between two char pointers would compare addresses and
        // not the text.
        if (QByteArray(route.method) == "GET")
            return dev.get(QString::fromLatin1(route.path), token);
        return dev.send(route.method, QString::fromLatin1(route.path), token, body);
    }

    // The status as the merchant's desk reads it, asked anew at each call with the merchant's
    // token. An order that is not in the list gives a marker, which a comparison with a real
    // status shows plainly.
    QString merchantStatusOf(int orderId)
    {
        const HttpResponse reply = dev.get(u"/api/ravevidi/orders"_s, dev.tokenOf(u"demo-merchant"_s));
        for (const QJsonValue &order : dev.json(reply).value("orders"_L1).toArray()) {
            if (order.toObject().value("id"_L1).toInt() == orderId)
                return order.toObject().value("status"_L1).toString();
        }
        return u"<missing>"_s;
    }

    // The page a buyer opens by scanning: it is asked for without a token, so the code in the path
    // is the whole proof.
    HttpResponse scan(const QString &orderId, const QString &code)
    {
        // Encoding keeps the code one piece of the path. Without it the slash in the markup row
        // would split the path, and the request would miss the route under test.
        return dev.get(u"/api/rovento/orders/"_s + orderId + u"/buyer-scan/"_s + QString::fromUtf8(QUrl::toPercentEncoding(code)));
    }

    // The driver's view of the buyer's scans, read with the driver's token, unlike the scan
    // itself.
    QJsonObject scanStatus(const QString &orderId)
    {
        return dev.json(dev.get(u"/api/rovento/orders/"_s + orderId + u"/delivery-scan-status"_s, driverToken));
    }

private slots:
    void init()
    {
        // A failure here returns before the token is fetched and makes Qt Test leave out the test
        // function.
        QVERIFY2(dev.start({.fakePlatform = false}), qPrintable(dev.errorString()));
        driverToken = dev.tokenOf(u"demo-driver"_s);
    }
    void cleanup() { dev.stop(); }

    void everyRouteAnswersItsDriver_data()
    {
        // The column holds a position in stopRouteCases(), which the test looks up again, instead
        // of the case itself.
        QTest::addColumn<int>("index");
        const QList<StopRouteCase> cases = stopRouteCases();
        for (int i = 0; i < cases.size(); ++i)
            QTest::newRow(cases.at(i).path) << i;
    }
    void everyRouteAnswersItsDriver()
    {
        QFETCH(int, index);
        // Copied, not referenced: the list is a temporary that is gone after this line.
        const StopRouteCase route = stopRouteCases().at(index);
        const HttpResponse mine = sendAs(route, driverToken, route.body);
        // Both success codes count, since the routes differ in which one they answer with. The
        // message shows the status and body, because the row alone would not tell what went wrong.
        QVERIFY2(mine.status == 200 || mine.status == 201, qPrintable(QString::number(mine.status) + u' ' + QString::fromUtf8(mine.body)));
        QCOMPARE(dev.json(mine).value("success"_L1), QJsonValue(true));

        // Another driver: refused, whether by the order or by the id in the path.
        const HttpResponse other = sendAs(route, dev.tokenOf(u"demo-driver-2fa"_s), route.body);
        // The rightful driver's request has already gone through at this point. The other driver
        // still gets 403 and no word about the order's state, so ownership has to be checked
        // first.
        QCOMPARE(other.status, 403);
        // No token: no answer but 401.
        QCOMPARE(sendAs(route, QString(), route.body).status, 401);
    }

    void aBodyNamingAnotherDriverIsRefused()
    {
        // The order is the caller's own; the driver_id in the body is not. The body may not speak
        // for someone other than the token's driver.
        const HttpResponse reply = dev.send("POST", u"/api/navigation/arrived"_s, driverToken, {{"order_id", 7104}, {"driver_id", 6}});
        QCOMPARE(reply.status, 403);
        // The trip id is the one that passes in the table above, so the foreign order is what
        // makes the difference.
        const HttpResponse trip = dev.send("POST", u"/api/navigation/multi-order/arrived-pickup"_s, driverToken,
                                           {{"order_id", "multi_1765875600000_2"}, {"current_pickup_order_id", 7101}});
        QCOMPARE(trip.status, 403);   // 7101 is no order of demo-driver
    }

    // The accepted order turns ready for pickup when its driver arrives there (the merchant's
    // sheet then shows the pickup code); an order already under way stays as it is.
    void theArrivalAtThePickupMakesTheOrderReady()
    {
        const QJsonObject arrival{{"order_id", 7104}, {"driver_id", 2}, {"arrived_at", "2026-12-16T10:00:00.000"}};
        // The order begins as driver_accepted, the status that unknownStatusesAreRefused() finds
        // untouched, and the arrival moves it one step on.
        QCOMPARE(dev.send("POST", u"/api/navigation/arrived"_s, driverToken, arrival).status, 200);
        QCOMPARE(merchantStatusOf(7104), u"ready_for_pickup"_s);
        QCOMPARE(dev.send("POST", u"/api/navigation/arrived"_s, driverToken,
                          {{"order_id", 7106}, {"driver_id", 2}, {"arrived_at", "2026-12-16T10:00:00.000"}}).status,
                 200);
        // The report for 7106 is answered with 200 all the same, but the status does not fall back
        // from picked_up to ready_for_pickup.
        QCOMPARE(merchantStatusOf(7106), u"picked_up"_s);
    }

    void theMerchantSeesPickedUpThenDelivered()
    {
        // Sent without a body: the time of the pickup may be left out, while the table above sends
        // one.
        QCOMPARE(dev.send("POST", u"/api/rovento/orders/7104/mark-picked-up"_s, driverToken).status, 200);
        QCOMPARE(merchantStatusOf(7104), u"picked_up"_s);
        const HttpResponse delivered = dev.send("POST", u"/api/rovento/orders/7104/mark-delivered"_s, driverToken);
        // "skipped" tells a completion that did something from a repeated or late one, since both
        // are answered as a success.
        QCOMPARE(dev.json(delivered).value("skipped"_L1), QJsonValue(false));
        QCOMPARE(merchantStatusOf(7104), u"delivered"_s);
        // A late pickup report cannot move a delivered order back.
        const HttpResponse late = dev.send("POST", u"/api/rovento/orders/7104/mark-picked-up"_s, driverToken);
        // The report itself is not an error for the driver's app: it succeeds and says that
        // nothing was done.
        QCOMPARE(dev.json(late).value("skipped"_L1), QJsonValue(true));
        // Setting the status directly is stricter than the report: the same step back is refused
        // with 409 here, not skipped.
        QCOMPARE(dev.send("PUT", u"/api/rovento/orders/7104/status"_s, driverToken, {{"status", "picked_up"}}).status, 409);
        QCOMPARE(merchantStatusOf(7104), u"delivered"_s);
    }

    void aSecondCompletionIsSkipped_data()
    {
        // All the rows complete order 7105, by its two own routes and by the trip's. The
        // merchant's view of that order can then be compared in one place.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");
        QTest::newRow("mark-delivered") << u"/api/rovento/orders/7105/mark-delivered"_s << QJsonObject{};
        QTest::newRow("mark-picked-up") << u"/api/rovento/orders/7105/mark-picked-up"_s << QJsonObject{};
        QTest::newRow("trip delivery") << u"/api/navigation/multi-order/delivery-completed"_s
                                       << QJsonObject{{"order_id", "multi_1_2"}, {"current_delivery_order_id", 7105}};
    }
    void aSecondCompletionIsSkipped()
    {
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        const HttpResponse first = dev.send("POST", path, driverToken, body);
        QVERIFY(first.status == 200 || first.status == 201);
        QCOMPARE(dev.json(first).value("skipped"_L1), QJsonValue(false));
        // Remembered and not written out, because the rows leave the order in different states: a
        // pickup does not end where a delivery does.
        const QString statusAfterFirst = merchantStatusOf(7105);
        const HttpResponse second = dev.send("POST", path, driverToken, body);
        // A repeat is answered with exactly 200, while the first completion may also give 201.
        QCOMPARE(second.status, 200);
        QCOMPARE(dev.json(second).value("skipped"_L1), QJsonValue(true));
        QCOMPARE(merchantStatusOf(7105), statusAfterFirst);
    }

    void unknownStatusesAreRefused_data()
    {
        // A JSON value and not a text, so that a row can send a status of the wrong type.
        QTest::addColumn<QJsonValue>("status");
        // Reads like a status, but it is none that a driver may set through this route.
        QTest::newRow("cancelled") << QJsonValue(u"cancelled"_s);
        QTest::newRow("empty") << QJsonValue(u""_s);
        QTest::newRow("number") << QJsonValue(3);
    }
    void unknownStatusesAreRefused()
    {
        QFETCH(QJsonValue, status);
        QCOMPARE(dev.send("PUT", u"/api/rovento/orders/7104/status"_s, driverToken, {{"status", status}}).status, 400);
        // The status that the order had at the start, so the refused request left no trace.
        QCOMPARE(merchantStatusOf(7104), u"driver_accepted"_s);
    }

    void finishedWaitingIsChargedPastTheFreeMinute_data()
    {
        // The charge is (seconds - 60) / 3600 * 30, and zero up to the free minute. For 180
        // seconds that is 120 / 3600 * 30 = 1.0.
        QTest::addColumn<int>("seconds");
        QTest::addColumn<double>("charge");
        // demo-driver: one free minute, 30.0 per hour.
        QTest::newRow("inside") << 30 << 0.0;
        // The free minute is free to its last second: 60 - 60 leaves nothing to charge.
        QTest::newRow("at the free minute") << 60 << 0.0;
        // 3660 - 60 is 3600 seconds, one full hour at 30.0.
        QTest::newRow("an hour past") << 3660 << 30.0;
        QTest::newRow("two minutes past") << 180 << 1.0;
    }
    void finishedWaitingIsChargedPastTheFreeMinute()
    {
        QFETCH(int, seconds);
        QFETCH(double, charge);
        // The start and end stay the same in all rows, 61 minutes apart, while the expected charge
        // changes. It is therefore waiting_seconds that sets the charge, not the two times.
        const HttpResponse reply = dev.send("PUT", u"/api/rovento/orders/7104/waiting-time"_s, driverToken,
                                            {{"phase", "seller"}, {"waiting_start_time", "2026-12-16T10:00:00.000"},
                                             {"waiting_end_time", "2026-12-16T11:01:00.000"}, {"waiting_seconds", seconds}});
        QCOMPARE(reply.status, 200);
        QCOMPARE(dev.json(reply).value("waiting_charges"_L1).toDouble(), charge);
        // The merchant's desk reads the charge on the order, where it is paid.
        const QJsonArray orders =
            dev.json(dev.get(u"/api/ravevidi/orders"_s, dev.tokenOf(u"demo-merchant"_s))).value("orders"_L1).toArray();
        // Finds the order by its id, so the test does not depend on its place in the merchant's
        // list.
        const auto charged = std::find_if(orders.begin(), orders.end(), [](const QJsonValue &order) {
            return order.toObject().value("id"_L1).toInteger() == 7104;
        });
        // Has to come before the next line, which would otherwise read past the end of the list
        // when the order is missing.
        QVERIFY(charged != orders.end());
        QCOMPARE(charged->toObject().value("seller_waiting_charges"_L1).toDouble(), charge);
    }

    void badStopTimesAreRefused()
    {
        // A phase alone gives neither a time nor a number of seconds, so there is nothing to
        // store.
        QCOMPARE(dev.send("PUT", u"/api/rovento/orders/7104/waiting-time"_s, driverToken, {{"phase", "seller"}}).status, 400);
        // The seconds are fine, but "merchant" is not a phase; the accepted requests in this test
        // class say "seller".
        QCOMPARE(dev.send("PUT", u"/api/rovento/orders/7104/waiting-time"_s, driverToken,
                          {{"phase", "merchant"}, {"waiting_seconds", 3}}).status,
                 400);
        // The phase differs from the row above, and the fault is the negative number of seconds.
        QCOMPARE(dev.send("PUT", u"/api/rovento/orders/7104/loading-time"_s, driverToken,
                          {{"phase", "buyer"}, {"loading_seconds", -1}}).status,
                 400);
        // An empty body names no check-in or check-out to record.
        QCOMPARE(dev.send("PUT", u"/api/rovento/orders/7104/checkin-checkout"_s, driverToken, {}).status, 400);
    }

    void waitingSettingsRoundTrip()
    {
        const QJsonObject seeded = dev.json(dev.get(u"/api/rovento/driver/2/waiting-settings"_s, driverToken));
        QCOMPARE(seeded.value("success"_L1), QJsonValue(true));
        // The seeded minute and rate are the ones that finishedWaitingIsChargedPastTheFreeMinute()
        // reckons with; a change to the seed changes its expected charges too.
        QCOMPARE(seeded.value("waiting_free_minutes"_L1), QJsonValue(1));
        QCOMPARE(seeded.value("waiting_rate_per_hour"_L1).toDouble(), 30.0);
        // By user name too.
        QCOMPARE(dev.get(u"/api/rovento/driver/demo-driver/waiting-settings"_s, driverToken).status, 200);
        // The rate may have decimals; the minutes may not, as the first refused body below shows.
        QCOMPARE(dev.send("PUT", u"/api/rovento/driver/2/waiting-settings"_s, driverToken,
                          {{"waiting_free_minutes", 20}, {"waiting_rate_per_hour", 18.5}}).status,
                 200);
        const QJsonObject saved = dev.json(dev.get(u"/api/rovento/driver/2/waiting-settings"_s, driverToken));
        QCOMPARE(saved.value("waiting_free_minutes"_L1), QJsonValue(20));
        QCOMPARE(saved.value("waiting_rate_per_hour"_L1).toDouble(), 18.5);
        // What does not read as minutes and an amount changes nothing.
        for (const QJsonObject &bad : {QJsonObject{{"waiting_free_minutes", 2.5}, {"waiting_rate_per_hour", 1}},
                                       QJsonObject{{"waiting_free_minutes", "20"}, {"waiting_rate_per_hour", 1}},
                                       QJsonObject{{"waiting_free_minutes", 5}, {"waiting_rate_per_hour", -1}}}) {
            // Each of the three bodies has one wrong value: minutes that are not whole, minutes as
            // text, and a negative rate.
            QCOMPARE(dev.send("PUT", u"/api/rovento/driver/2/waiting-settings"_s, driverToken, bad).status, 400);
        }
        // The last refused body held acceptable minutes, 5, beside its bad rate. Finding 20 here
        // shows that the server does not store half of a refused save.
        QCOMPARE(dev.json(dev.get(u"/api/rovento/driver/2/waiting-settings"_s, driverToken)).value("waiting_free_minutes"_L1),
                 QJsonValue(20));
    }

    // The buyer scans the same code each time, and the order's own record decides what a scan
    // means: the first checks in, the second checks out, and later ones change nothing.
    void theBuyerChecksInThenOut()
    {
        // The demo order's QR code and security code are one text.
        const QString code = u"4821"_s;
        QJsonObject status = scanStatus(u"7104"_s);
        // The key has to be there with the value null. A missing key would read as undefined,
        // which does not equal null.
        QCOMPARE(status.value("buyer_check_in_at"_L1), QJsonValue(QJsonValue::Null));
        QCOMPARE(status.value("buyer_check_out_at"_L1), QJsonValue(QJsonValue::Null));

        const HttpResponse in = scan(u"7104"_s, code);
        QCOMPARE(in.status, 200);
        // The buyer gets a page for a browser, not the JSON that the driver's routes answer with.
        QVERIFY(in.header("Content-Type").startsWith("text/html"));
        QVERIFY(QString::fromUtf8(in.body).contains(u"Checked in"_s));
        status = scanStatus(u"7104"_s);
        QVERIFY(status.value("buyer_check_in_at"_L1).isString());
        // One scan must not do both steps, so the check-out is still empty.
        QCOMPARE(status.value("buyer_check_out_at"_L1), QJsonValue(QJsonValue::Null));

        const HttpResponse out = scan(u"7104"_s, code);
        QVERIFY(QString::fromUtf8(out.body).contains(u"Checked out"_s));
        status = scanStatus(u"7104"_s);
        QVERIFY(status.value("buyer_check_out_at"_L1).isString());
        // Compares the times as text, which gives their order in time as long as both are written
        // in the same ISO form. Equal is allowed, because the two scans can fall on the same
        // moment.
        QVERIFY(status.value("buyer_check_in_at"_L1).toString() <= status.value("buyer_check_out_at"_L1).toString());

        // Later scans only say so.
        const QString checkedOut = status.value("buyer_check_out_at"_L1).toString();
        QVERIFY(QString::fromUtf8(scan(u"7104"_s, code).body).contains(u"Already checked out"_s));
        // The third scan leaves the time of the check-out as it was, so scanning again cannot
        // lengthen the stop.
        QCOMPARE(scanStatus(u"7104"_s).value("buyer_check_out_at"_L1).toString(), checkedOut);
    }

    void onlyTheOrdersOwnCodeCounts_data()
    {
        QTest::addColumn<QString>("orderId");
        QTest::addColumn<QString>("code");
        // A real code, but that of order 7105, as wrongScansAreBlockedPerOrder() shows.
        QTest::newRow("another order's code") << u"7104"_s << u"7730"_s;
        QTest::newRow("a prefix") << u"7104"_s << u"482"_s;
        // The code with a space before it: the server compares it as it comes and does not trim.
        QTest::newRow("padded") << u"7104"_s << u" 4821"_s;
        // Gets the same 404 as a wrong code, so the answer does not tell whether the order exists.
        QTest::newRow("an unknown order") << u"9999"_s << u"4821"_s;
        QTest::newRow("markup") << u"7104"_s << u"<script>alert(1)</script>"_s;
    }
    void onlyTheOrdersOwnCodeCounts()
    {
        QFETCH(QString, orderId);
        QFETCH(QString, code);
        const HttpResponse reply = scan(orderId, code);
        QCOMPARE(reply.status, 404);
        // The page may not repeat the scanned text as markup. This matters for the last row and
        // holds trivially for the others.
        QVERIFY(!reply.body.contains("<script>"));
        // Looks at 7104 in all rows, also when another order was scanned: no wrong code may check
        // the demo order in.
        QCOMPARE(scanStatus(u"7104"_s).value("buyer_check_in_at"_L1), QJsonValue(QJsonValue::Null));
    }

    void wrongScansAreBlockedPerOrder()
    {
        // Stays -1 when no scan is blocked, which fails the check after the loop.
        int blockedAt = -1;
        // Sends a different guess each time and ends at the first 429. Fifteen tries are the most
        // it waits for the block.
        for (int i = 0; i < 15 && blockedAt < 0; ++i) {
            if (scan(u"7105"_s, u"guess"_s + QString::number(i)).status == 429)
                blockedAt = i;
        }
        // The block may not come on the very first wrong guess, which would be number 0. The exact
        // limit is left open here, unlike in the test of the join codes.
        QVERIFY(blockedAt > 0);
        // Blocked: even the right code waits; another order's door still opens.
        QCOMPARE(scan(u"7105"_s, u"7730"_s).status, 429);
        // The guesses were counted for 7105, so a buyer at 7106 checks in as usual.
        QCOMPARE(scan(u"7106"_s, u"3159"_s).status, 200);
    }

    // Checks the seeded data that the scan tests build on: the code under the driver's acceptances
    // and the one on the order itself have to be the same text.
    void theDemoOrdersCarryTheirCodesAndSections()
    {
        const QJsonArray rows =
            dev.json(dev.get(u"/api/rovento/driver-acceptances/2"_s, driverToken)).value("acceptances"_L1).toArray();
        // Remains empty when 7104 is not among the acceptances, and the comparisons below then
        // fail.
        QJsonObject first;
        for (const QJsonValue &row : rows) {
            if (row.toObject().value("order_id"_L1).toInt() == 7104)
                first = row.toObject();
        }
        QCOMPARE(first.value("qrCode"_L1).toString(), u"4821"_s);
        QVERIFY(first.value("vehicle_sections"_L1).isArray());
        // The number zero, not a missing value: the order lies in the first section.
        QCOMPARE(first.value("section_index"_L1), QJsonValue(0));
        const QJsonObject order =
            dev.json(dev.get(u"/api/rovento/orders/7104"_s, driverToken)).value("order"_L1).toObject();
        // Read through Dev::idText(), so the comparison is one of text with text, like that of the
        // QR code above.
        QCOMPARE(Dev::idText(order.value("securityCode"_L1)), u"4821"_s);
    }
};

QTEST_MAIN(TestDevServerDriverStops)
#include "tst_devserver_driver_stops.moc"
