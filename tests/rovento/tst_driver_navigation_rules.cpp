// The navigation screen's rules without a screen: saved phase texts, route thinning at and
// around its bounds, the stops of a trip (distinct ids, fallbacks of the delivery point), the
// next stops, the combination with active orders, the driver id chain and the live status.
#include "modules/rovento/navigation/navigation_rules.h"
#include "support/fake_platform.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Every call builds a new shared record, so two orders with the same fields are still different
// objects. The combination test relies on this when it compares pointers.
DriverOrderRef rulesOrder(const QJsonObject &fields)
{
    return std::make_shared<DriverOrderRecord>(fields);
}

// Point i lies at (i, i), so a kept point tells which index it came from. The values are only
// markers, and with n = 401 they run up to 400, past any real latitude. n = 0 gives an empty
// route.
QList<LatLng> rulesRoute(int n)
{
    QList<LatLng> points;
    for (int i = 0; i < n; ++i)
        points.append({double(i), double(i)});
    return points;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot named like another plus _data fills the
// rows for it first. QFETCH finds a column by its name and type, so a renamed column or changed
// type has to be changed in both slots. Enums travel as int, which needs no metatype registration
// and prints readably when a comparison fails.
class TestDriverNavigationRules : public QObject {
    Q_OBJECT

private slots:
    // Only the exact saved spelling counts. Any other text falls back to toPickup, the phase a
    // trip begins with.
    void savedPhaseTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("phase");
        QTest::newRow("delivery") << u"NavigationPhase.toDelivery"_s << int(NavigationPhase::toDelivery);
        QTest::newRow("batch deliveries are not toDelivery") << u"NavigationPhase.multiOrderDeliveries"_s
                                                             << int(NavigationPhase::multiOrderDeliveries);
        QTest::newRow("at pickup") << u"NavigationPhase.atPickup"_s << int(NavigationPhase::atPickup);
        QTest::newRow("completed") << u"NavigationPhase.completed"_s << int(NavigationPhase::completed);
        QTest::newRow("batch pickups") << u"NavigationPhase.multiOrderPickups"_s << int(NavigationPhase::multiOrderPickups);
        // This text looks like a delivery phase but lacks the saved form's prefix and spelling, so
        // it reads as toPickup and not as toDelivery.
        QTest::newRow("the backend's own form") << u"to_delivery"_s << int(NavigationPhase::toPickup);
        QTest::newRow("empty") << QString() << int(NavigationPhase::toPickup);
    }
    void savedPhaseTexts()
    {
        QFETCH(QString, text);
        QFETCH(int, phase);
        QCOMPARE(int(NavigationRules::phaseFromSavedText(text)), phase);
        // What is written reads back as itself.
        const auto written = NavigationPhase(phase);
        // The round trip starts from the expected phase, not from the row's text. The two fallback
        // rows therefore also check the text of toPickup, which has no row of its own.
        QCOMPARE(NavigationRules::phaseFromSavedText(navigationPhaseText(written)), written);
    }

    // Two rules read the same status and may differ. singleOrderStartPhase always has to name a
    // phase, so it answers toPickup when the status says nothing useful, while statusStart can
    // answer keep and leave the phase alone.
    void startPhaseOfOneOrder_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("phase");
        QTest::addColumn<int>("atTheEnd");
        QTest::newRow("picked up") << u"picked_up"_s << int(NavigationPhase::toDelivery)
                                   << int(NavigationRules::StatusStart::toDelivery);
        QTest::newRow("in capitals, prefixed") << u"ROVENTO_PICKED_UP"_s << int(NavigationPhase::toDelivery)
                                               << int(NavigationRules::StatusStart::toDelivery);
        QTest::newRow("accepted") << u"accepted"_s << int(NavigationPhase::toPickup) << int(NavigationRules::StatusStart::toPickup);
        // A delivered order shows the difference: the start phase is still toPickup, and only
        // statusStart reports completed.
        QTest::newRow("Delivered") << u"Delivered"_s << int(NavigationPhase::toPickup)
                                   << int(NavigationRules::StatusStart::completed);
        QTest::newRow("none") << QString() << int(NavigationPhase::toPickup) << int(NavigationRules::StatusStart::keep);
        QTest::newRow("ready") << u"ready_for_pickup"_s << int(NavigationPhase::toPickup) << int(NavigationRules::StatusStart::keep);
    }
    void startPhaseOfOneOrder()
    {
        QFETCH(QString, status);
        QFETCH(int, phase);
        QFETCH(int, atTheEnd);
        // Both rules get the normalized status. Capitals and the prefix are dealt with here, so
        // ROVENTO_PICKED_UP reaches them in the same form as picked_up.
        const QString normalized = DriverStatus::normalized(status);
        QCOMPARE(int(NavigationRules::singleOrderStartPhase(normalized)), phase);
        QCOMPARE(int(NavigationRules::statusStart(normalized)), atTheEnd);
    }

    // Up to 50 points a route stays whole, above that at most 40 remain. The rows sit on both
    // sides of 50 and of 400, where the stride has to grow to stay within 40.
    void routeThinning_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<QList<int>>("indices");   // empty: all of them
        QTest::addColumn<int>("size");
        QTest::newRow("empty") << 0 << QList<int>{} << 0;
        QTest::newRow("one") << 1 << QList<int>{} << 1;
        QTest::newRow("50 whole") << 50 << QList<int>{} << 50;
        // 51 points are too many for a stride of 1, so every second one is kept: 0, 2, up to 50,
        // which makes 26. The last index falls on the stride by itself.
        QList<int> of51;
        for (int i = 0; i <= 50; i += 2)
            of51.append(i);
        QTest::newRow("51") << 51 << of51 << 26;
        // A stride of 10 over 400 points ends at 390, which already makes 40. The end point 399
        // must be kept too, so it takes the place of 390; adding it would give 41.
        QList<int> of400;
        for (int i = 0; i <= 380; i += 10)
            of400.append(i);
        of400.append(399);
        QTest::newRow("400") << 400 << of400 << 40;
        // The size fits a stride of 11: 0 to 396 are 37 indices, and the count stays 37 when the
        // last one gives way to 400. With no indices listed and n above 50, this row checks just
        // the size, the bound and both ends.
        QTest::newRow("401") << 401 << QList<int>{} << 37;
    }
    void routeThinning()
    {
        QFETCH(int, n);
        QFETCH(QList<int>, indices);
        QFETCH(int, size);
        const QList<LatLng> route = rulesRoute(n);
        const QList<LatLng> kept = NavigationRules::simplifyRoute(route);
        // A failed QCOMPARE leaves the function, so the index loop at the end can call at()
        // without running past the kept points.
        QCOMPARE(kept.size(), size);
        QVERIFY(kept.size() <= route.size());
        // The limit of 40 holds only for thinned routes; the row with 50 points keeps all 50.
        if (n > 50)
            QVERIFY(kept.size() <= 40);
        // first() and last() must not be called on an empty list.
        if (n > 0) {
            QCOMPARE(kept.first(), route.first());
            QCOMPARE(kept.last(), route.last());
        }
        if (indices.isEmpty() && n <= 50)
            QCOMPARE(kept, route);
        for (qsizetype i = 0; i < indices.size(); ++i)
            QCOMPARE(kept.at(i), route.at(indices.at(i)));
    }

    void tripStops_data()
    {
        QTest::addColumn<QJsonArray>("orders");
        QTest::addColumn<QList<LatLng>>("pickups");
        QTest::addColumn<QList<LatLng>>("deliveries");
        // The number 7 under id and the text "7" under order_id are the same order. The first
        // entry wins, so the pickup is (1, 2) and the second entry's (9, 9) is dropped.
        QTest::newRow("an order listed twice gives one stop")
            << QJsonArray{QJsonObject{{"id", 7}, {"pickup_lat", 1}, {"pickup_lng", 2}, {"delivery_lat", 3}, {"delivery_lng", 4}},
                          QJsonObject{{"order_id", "7"}, {"pickup_lat", 9}, {"pickup_lng", 9}}}
            << QList<LatLng>{{1, 2}} << QList<LatLng>{{3, 4}};
        // An order_id beginning with multi_ stands for the whole trip and adds no stop. Order 8
        // also shows that a coordinate may come as text, and that a missing delivery becomes (0,
        // 0) instead of being left out.
        QTest::newRow("a trip's own map gives none")
            << QJsonArray{QJsonObject{{"order_id", "multi_1700000000000"}}, QJsonObject{{"id", 8}, {"pickup_lat", "52.52"}, {"pickup_lng", 13.4}}}
            << QList<LatLng>{{52.52, 13.4}} << QList<LatLng>{{0, 0}};
        QTest::newRow("a zero pickup still counts")
            << QJsonArray{QJsonObject{{"id", 9}, {"pickup_lat", 0}, {"pickup_lng", 13.0}}} << QList<LatLng>{{0, 13}}
            << QList<LatLng>{{0, 0}};
        // A delivery latitude of 0 counts as missing, unlike the zero pickup above, so the point
        // is read from the JSON text in the address.
        QTest::newRow("delivery from the address text")
            << QJsonArray{QJsonObject{{"id", 10}, {"delivery_lat", 0}, {"deliveryAddress", R"({"lat":52.1,"lng":13.4})"}}}
            << QList<LatLng>{{0, 0}} << QList<LatLng>{{52.1, 13.4}};
        // The missing longitude sends the search to the address, which has only lng. Each
        // coordinate is replaced on its own: 48 stays and 11.5 is filled in.
        QTest::newRow("an address without lat keeps the latitude")
            << QJsonArray{QJsonObject{{"id", 11}, {"delivery_lat", 48.0}, {"deliveryAddress", R"({"lng":11.5})"}}}
            << QList<LatLng>{{0, 0}} << QList<LatLng>{{48, 11.5}};
        QTest::newRow("delivery from the coordinates")
            << QJsonArray{QJsonObject{{"id", 12}, {"delivery", QJsonObject{{"coordinates", QJsonObject{{"lat", "50.1"}, {"lng", "8.6"}}}}}}}
            << QList<LatLng>{{0, 0}} << QList<LatLng>{{50.1, 8.6}};
        QTest::newRow("an address that is no JSON") << QJsonArray{QJsonObject{{"id", 13}, {"deliveryAddress", "Hauptstr. 1"}}}
                                                    << QList<LatLng>{{0, 0}} << QList<LatLng>{{0, 0}};
    }
    void tripStops()
    {
        QFETCH(QJsonArray, orders);
        QFETCH(QList<LatLng>, pickups);
        QFETCH(QList<LatLng>, deliveries);
        DriverOrderList list;
        for (const QJsonValue &entry : orders)
            list.append(rulesOrder(entry.toObject()));
        QStringList warnings;
        const NavigationRules::TripStops stops = NavigationRules::extractAllLocations(list, &warnings);
        QCOMPARE(stops.pickups, pickups);
        QCOMPARE(stops.deliveries, deliveries);
        // Index i has to mean the same order in both lists. That holds only while an order without
        // a point still adds its (0, 0).
        QCOMPARE(stops.pickups.size(), stops.deliveries.size());
    }

    void oneOrdersDeliveryPoint_data()
    {
        QTest::addColumn<QJsonObject>("fields");
        // The point known before the call, which is the answer when the fields give none.
        QTest::addColumn<LatLng>("previous");
        QTest::addColumn<LatLng>("point");
        QTest::newRow("its own keys") << QJsonObject{{"delivery_lat", "52.5"}, {"delivery_lng", 13.3}} << LatLng{} << LatLng{52.5, 13.3};
        QTest::newRow("latitude and longitude") << QJsonObject{{"latitude", 1.5}, {"longitude", "2.5"}} << LatLng{} << LatLng{1.5, 2.5};
        // Here the address is already an object; in the trip rows above it is JSON text. Both
        // forms have to be read.
        QTest::newRow("the address object") << QJsonObject{{"deliveryAddress", QJsonObject{{"lat", 3}, {"lng", 4}}}} << LatLng{}
                                            << LatLng{3, 4};
        // As text, delivery has no coordinates to offer, so (47, 9) comes back unchanged.
        QTest::newRow("a delivery text keeps the refreshed point")
            << QJsonObject{{"delivery", "somewhere"}} << LatLng{47, 9} << LatLng{47, 9};
        QTest::newRow("nothing at all") << QJsonObject{} << LatLng{} << LatLng{};
    }
    void oneOrdersDeliveryPoint()
    {
        QFETCH(QJsonObject, fields);
        QFETCH(LatLng, previous);
        QFETCH(LatLng, point);
        QCOMPARE(NavigationRules::singleOrderDeliveryPoint(DriverOrderRecord(fields), previous), point);
    }

    // pickupIndex is the first order not yet picked up and deliveryIndex the first not yet
    // delivered; each equals the number of orders when none is left. Deliveries begin only after
    // the last pickup.
    void nextStops_data()
    {
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<int>("pickup");
        QTest::addColumn<int>("delivery");
        QTest::addColumn<int>("phase");
        QTest::newRow("none picked up") << QStringList{u"accepted"_s, u"accepted"_s} << 0 << 0 << int(NavigationPhase::multiOrderPickups);
        QTest::newRow("only the second picked up: the first pickup is still due")
            << QStringList{u"accepted"_s, u"picked_up"_s} << 0 << 0 << int(NavigationPhase::multiOrderPickups);
        QTest::newRow("the first picked up") << QStringList{u"picked_up"_s, u"accepted"_s} << 1 << 0
                                             << int(NavigationPhase::multiOrderPickups);
        // A delivered order counts as picked up as well, so no pickup is left (2 of 2) and the
        // second order is the next delivery.
        QTest::newRow("all picked up, one delivered") << QStringList{u"delivered"_s, u"picked_up"_s} << 2 << 1
                                                      << int(NavigationPhase::multiOrderDeliveries);
        QTest::newRow("all delivered") << QStringList{u"delivered"_s, u"Delivered"_s} << 2 << 2 << int(NavigationPhase::completed);
    }
    void nextStops()
    {
        QFETCH(QStringList, statuses);
        QFETCH(int, pickup);
        QFETCH(int, delivery);
        QFETCH(int, phase);
        DriverOrderList orders;
        for (qsizetype i = 0; i < statuses.size(); ++i)
            orders.append(rulesOrder({{"id", int(i + 1)}, {"status", statuses.at(i)}}));
        const NavigationRules::NextStops next = NavigationRules::nextStops(orders);
        QCOMPARE(next.pickupIndex, pickup);
        QCOMPARE(next.deliveryIndex, delivery);
        // Each order is one pickup and one delivery, so the same count is passed for both.
        QCOMPARE(int(NavigationRules::batchPhase(next, int(orders.size()), int(orders.size()))), phase);
    }

    void combiningKeepsTheTripsOwnOrdersOnceAndWhole()
    {
        // The status and the cart differ from the active entry with the same id, which shows whose
        // data survives.
        const DriverOrderRef own = rulesOrder({{"id", 5}, {"status", "picked_up"}, {"cart", QJsonArray{1, 2}}});
        QList<QJsonObject> active;
        // The own id comes first and two ids lie beyond the limit of five, so both the reordering
        // and the cut become visible.
        for (int id : {5, 1, 2, 3, 4, 6, 7})
            active.append({{"id", id}, {"status", "accepted"}, {"secret_note", "x"}});
        const DriverOrderList combined = NavigationRules::combineWithActiveOrders({own}, active);
        // The first five active orders, the own one among them kept in its place at the end.
        QCOMPARE(combined.size(), 5);
        QStringList ids;
        for (const DriverOrderRef &order : combined)
            ids << order->idText();
        QCOMPARE(ids, (QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s}));
        // The very same record must come back, not an equal copy, so that later changes to it
        // reach everyone who holds the order.
        QCOMPARE(combined.last().get(), own.get());
        QVERIFY(combined.last()->has(u"cart"));
        // Active orders are reduced to known fields: an unknown key is dropped, and
        // pickup_completed is present although the input never had it.
        QVERIFY(!combined.first()->has(u"secret_note"));
        QVERIFY(combined.first()->fields().contains("pickup_completed"_L1));
    }

    // driver_id goes before user_id, whatever order they were stored in. A value that is no
    // positive whole number does not end the search; the next key is tried.
    void driverIdChain_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<qint64>("id");   // 0: none
        QTest::newRow("user id as text") << QStringList{u"user_id"_s} << QStringList{u"57"_s} << qint64(57);
        QTest::newRow("driver id first") << QStringList{u"user_id"_s, u"driver_id"_s} << QStringList{u"57"_s, u"9"_s} << qint64(9);
        QTest::newRow("an e-mail is skipped") << QStringList{u"user_id"_s, u"userId"_s}
                                              << QStringList{u"d@x.test"_s, u"12"_s} << qint64(12);
        QTest::newRow("zero and negatives are no id") << QStringList{u"driver_id"_s, u"user_id"_s}
                                                      << QStringList{u"0"_s, u"-3"_s} << qint64(0);
        // The text is refused as a whole and not cut to 12, which could be another driver's id.
        QTest::newRow("a fraction is no id") << QStringList{u"user_id"_s} << QStringList{u"12.5"_s} << qint64(0);
        QTest::newRow("none stored") << QStringList{} << QStringList{} << qint64(0);
    }
    void driverIdChain()
    {
        QFETCH(QStringList, keys);
        QFETCH(QStringList, values);
        QFETCH(qint64, id);
        FakePlatform fakes = FakePlatform::install();
        for (qsizetype i = 0; i < keys.size(); ++i)
            fakes.preferences->setString(keys.at(i), values.at(i));
        // The token's payload never names the driver.
        fakes.preferences->setString(u"auth_token"_s, u"a.eyJkcml2ZXJfaWQiOjk5fQ.c"_s);
        const std::optional<qint64> found = NavigationRules::driverIdFrom(*fakes.preferences);
        // Zero can stand for no result because the chain never accepts it as an id.
        QCOMPARE(found.value_or(0), id);
    }

    // The id may be stored as an integer instead of text. The unreadable user_id must not hide it.
    void driverIdStoredAsNumber()
    {
        FakePlatform fakes = FakePlatform::install();
        fakes.preferences->setInteger(u"userId"_s, 31);
        fakes.preferences->setString(u"user_id"_s, u"not a number"_s);
        QCOMPARE(NavigationRules::driverIdFrom(*fakes.preferences).value_or(0), qint64(31));
    }

    // Scanning outranks the phase. The address follows the shown status: the pickup while driving
    // there, the delivery in the other rows, even at the pickup once the goods are on board.
    void liveStatus_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addColumn<bool>("scanning");
        QTest::addColumn<QString>("scanPhase");
        QTest::addColumn<bool>("waiting");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("address");
        QTest::newRow("scanning whatever the phase") << int(NavigationPhase::toDelivery) << true << u"waiting"_s << false
                                                     << u"scanning"_s << u"Hafenweg 2, Hamburg"_s;
        QTest::newRow("unloading at a picked-up pickup") << int(NavigationPhase::atPickup) << false << u"loading"_s << true
                                                         << u"unloadingGoods"_s << u"Hafenweg 2, Hamburg"_s;
        QTest::newRow("driving to the pickup") << int(NavigationPhase::toPickup) << false << u"waiting"_s << false
                                               << u"toPickup"_s << u"Marktplatz 1 Berlin"_s;
        QTest::newRow("waiting at the delivery") << int(NavigationPhase::toDelivery) << false << u"waiting"_s << true
                                                 << u"atDelivery"_s << u"Hafenweg 2, Hamburg"_s;
    }
    void liveStatus()
    {
        QFETCH(int, phase);
        QFETCH(bool, scanning);
        QFETCH(QString, scanPhase);
        QFETCH(bool, waiting);
        QFETCH(QString, status);
        QFETCH(QString, address);
        // All rows share this picked-up order, so only the phase and the flags change the result.
        // Pickup parts are trimmed and joined by a space, delivery parts by a comma, and the blank
        // country is left out.
        const DriverOrderRecord order(QJsonObject{{"order_id", 44},
                                                  {"status", "picked_up"},
                                                  {"pickup_street", " Marktplatz 1 "},
                                                  {"pickup_city", "Berlin"},
                                                  {"deliveryAddress", R"({"street":"Hafenweg 2","city":"Hamburg","country":" "})"}});
        NavigationRules::LiveActivityInput input;
        input.phase = NavigationPhase(phase);
        input.isScanning = scanning;
        input.scanPhase = scanPhase;
        input.waiting = waiting;
        // The two times differ so that the result shows which one was taken.
        input.loadingElapsedSeconds = 75;
        input.waitingElapsedSeconds = 30;
        const NavigationRules::LiveActivity activity = NavigationRules::liveActivityFor(order, input);
        QCOMPARE(activity.status, status);
        QCOMPARE(activity.address, address);
        QCOMPARE(activity.orderId, u"44"_s);
        // The scan phase alone picks the timer: loading gives 75 and waiting gives 30, also in the
        // row where scanning is on.
        QCOMPARE(activity.timerSeconds, scanPhase == "loading"_L1 ? 75 : 30);
    }

    // The address is searched in steps: deliveryAddress as JSON, then the plain delivery_address,
    // then a fixed German label. An order without an id shows a dash.
    void liveStatusFallsBackToTheDeliveryAddressText()
    {
        const DriverOrderRecord order(
            QJsonObject{{"status", "picked_up"}, {"deliveryAddress", "not json"}, {"delivery_address", "Ringstr. 5"}});
        NavigationRules::LiveActivityInput input;
        input.phase = NavigationPhase::toDelivery;
        const NavigationRules::LiveActivity activity = NavigationRules::liveActivityFor(order, input);
        QCOMPARE(activity.address, u"Ringstr. 5"_s);
        QCOMPARE(activity.orderId, u"–"_s);
        QCOMPARE(NavigationRules::liveActivityFor(DriverOrderRecord(QJsonObject{{"status", "picked_up"}}), input).address,
                 u"Lieferadresse"_s);
    }

    void savedTimesAreLocalWithoutZone()
    {
        // Without a zone argument QDateTime uses local time. The single-digit parts and the 12
        // milliseconds check the padding to two and three digits.
        const QDateTime at(QDate(2026, 3, 5), QTime(9, 4, 7, 12));
        const QString text = NavigationRules::localDateTimeText(at);
        QCOMPARE(text, u"2026-03-05T09:04:07.012"_s);
        // Reading the text back must give the same moment, milliseconds included, so it has to be
        // taken as local time again.
        QCOMPARE(NavigationRules::savedDateTime(text).value_or(QDateTime()), at);
        QVERIFY(!NavigationRules::savedDateTime(u"yesterday"_s));
        // A number is not taken as a timestamp; only text can hold a saved time.
        QVERIFY(!NavigationRules::savedDateTime(QJsonValue(12)));
    }
};

// The rules need no window or display, so a core application without the GUI is enough to run
// them.
QTEST_GUILESS_MAIN(TestDriverNavigationRules)
#include "tst_driver_navigation_rules.moc"
