// The development server's market of merchant orders: an order of platform delivery marked
// ready for pickup becomes an open order and an auction on the driver's map; the end of the
// auction gives the order to the lowest bid, and from then on both sides read one order: the
// merchant's desk its driver and acceptance, the driver its acceptance, pickup code and points.
#include "dev_routes.h"
#include "routes/delivery_market.h"
#include "routes/driver_auction_store.h"
#include "support/dev_server_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Body of the merchant's save in these tests. The status ready_for_pickup is what puts the order
// on the market; the self-shipped test sends a copy with only that value changed.
const QJsonObject sellerData{{"best_before_date", "2026-12-28"},
                             {"production_date", "2026-12-16"},
                             {"batch_number", "B-1"},
                             {"seller_notes", ""},
                             {"status", "ready_for_pickup"}};

// Finds an order in a list by either key, since some answers name the order's number "id" and
// others "order_id". Ids are compared as text through Dev::idText. The first match wins, and
// without a match the result is an empty object, which the tests read with isEmpty() as "not
// listed".
QJsonObject withId(const QJsonArray &list, const QString &id)
{
    for (const QJsonValue &entry : list) {
        const QJsonObject record = entry.toObject();
        if (Dev::idText(record.value("id"_L1)) == id || Dev::idText(record.value("order_id"_L1)) == id)
            return record;
    }
    return {};
}

} // namespace

// Most tests take order 7102 along the same path: the merchant's PUT opens the auction, bid()
// places offers over HTTP, and DeliveryMarket::award() or a later read settles it. They reuse that
// order and its starting state, so they count on init() giving them a server with an unchanged
// seed.
class TestDevServerDeliveryMarket : public QObject {
    Q_OBJECT

private:
    DevServerFixture dev;
    QString merchant;
    QString driver;
    QString otherDriver;

    // Looks the auction up in the active list as the token's user sees it. An empty object
    // therefore means "not on offer now", whether the auction was never opened or has already been
    // awarded.
    QJsonObject auctionOfOrder(const QString &orderId, const QString &token)
    {
        for (const QJsonValue &entry : dev.json(dev.get(u"/api/auctions/active"_s, token)).value("auctions"_L1).toArray()) {
            if (Dev::idText(entry.toObject().value("order_id"_L1)) == orderId)
                return entry.toObject();
        }
        return {};
    }
    QJsonArray openOrders()
    {
        // This route answers with a bare JSON array, while the others here wrap their list in an
        // object, so the body is parsed directly and not through dev.json().
        return QJsonDocument::fromJson(dev.get(u"/api/rovento/orders"_s, driver).body).array();
    }
    // Fetches the merchant's list anew on each call, so a check after an award or a waiting report
    // sees the server's present state and not an earlier copy.
    QJsonObject merchantOrder(const QString &id)
    {
        return withId(dev.json(dev.get(u"/api/ravevidi/orders"_s, merchant)).value("orders"_L1).toArray(), id);
    }
    // Returns only the HTTP status, 201 for a stored bid. The vehicle and section are the same for
    // every bidder, and the section "Rear" comes back later in the merchant's view of the
    // acceptance.
    int bid(const QJsonObject &auction, const QString &token, qint64 driverId, const QString &name, double amount)
    {
        return dev.send("POST", u"/api/auctions/"_s + Dev::idText(auction.value("id"_L1)) + u"/bid"_s, token,
                        {{"driver_id", driverId}, {"driver_username", name}, {"bid_amount", amount},
                         {"price_mode", "total"}, {"vehicle_id", 301}, {"section_name", "Rear"}, {"section_index", 1}})
            .status;
    }

private slots:
    void init()
    {
        // A failed check in init() makes Qt Test skip the test function, so no test runs against a
        // server that did not start. The tokens are fetched after the start and again for each
        // test.
        QVERIFY2(dev.start(), qPrintable(dev.errorString()));
        merchant = dev.tokenOf(u"demo-merchant"_s);
        driver = dev.tokenOf(u"demo-driver"_s);
        otherDriver = dev.tokenOf(u"demo-driver-2fa"_s);
    }
    void cleanup() { dev.stop(); }

    void readyOrderGoesUpForAuction()
    {
        // Neither list may hold the order before the save; otherwise finding it afterwards would
        // not show that the PUT put it there.
        QVERIFY(withId(openOrders(), u"7102"_s).isEmpty());
        QVERIFY(auctionOfOrder(u"7102"_s, driver).isEmpty());
        QCOMPARE(dev.send("PUT", u"/api/ravevidi/orders/7102"_s, merchant, sellerData).status, 200);

        const QJsonObject open = withId(openOrders(), u"7102"_s);
        // The saved body holds neither coordinates nor items, so these values must come from the
        // stored order and be carried over into the open order.
        QCOMPARE(open.value("pickup_lat"_L1).toDouble(), 52.4996);
        QCOMPARE(open.value("items"_L1).toArray().size(), 1);
        const QJsonObject auction = auctionOfOrder(u"7102"_s, driver);
        QVERIFY(!auction.isEmpty());
        QCOMPARE(auction.value("pickup_lng"_L1).toDouble(), 13.4187);
        // The end must lie ahead of now, because an auction past its end is settled by the next
        // read and would leave the active list at once.
        QVERIFY(QDateTime::fromString(auction.value("end_time"_L1).toString(), Qt::ISODateWithMs) > QDateTime::currentDateTimeUtc());

        // Saving again opens no second auction.
        QCOMPARE(dev.send("PUT", u"/api/ravevidi/orders/7102"_s, merchant, sellerData).status, 200);
        int auctions = 0;
        // Counts in the store and not with auctionOfOrder(), which stops at the first match and
        // would hide a second auction of the same order.
        for (const QJsonValue &entry : DriverAuctionStore::auctions(dev.seed()))
            auctions += Dev::idText(entry.toObject().value("order_id"_L1)) == u"7102"_s ? 1 : 0;
        QCOMPARE(auctions, 1);
    }

    // A self-shipped order is confirmed and never offered.
    void selfShippedOrderStaysOffTheMarket()
    {
        QJsonObject confirmed = sellerData;
        // insert() replaces the value of an existing key. The change stays in this copy, so the
        // shared sellerData keeps its ready_for_pickup for the other tests.
        confirmed.insert(u"status"_s, u"confirmed"_s);
        QCOMPARE(dev.send("PUT", u"/api/ravevidi/orders/7109"_s, merchant, confirmed).status, 200);
        QVERIFY(withId(openOrders(), u"7109"_s).isEmpty());
        QVERIFY(auctionOfOrder(u"7109"_s, driver).isEmpty());
    }

    void lowestBidWinsAndBothSidesReadTheDriver()
    {
        QCOMPARE(dev.send("PUT", u"/api/ravevidi/orders/7102"_s, merchant, sellerData).status, 200);
        const QJsonObject auction = auctionOfOrder(u"7102"_s, driver);
        const QString auctionId = Dev::idText(auction.value("id"_L1));
        // award() returns an optional order id, and an empty one means nothing was awarded. The
        // auction has to survive this call, since the two bids below must still be taken with 201.
        QVERIFY(!DeliveryMarket::award(dev.seed(), auctionId));   // no bid yet: stays open
        // The higher bid, 16.0, comes first and the lower, 14.5, second. The result must go by
        // price: a rule of "first come, first served" would give the order to the other driver and
        // fail below.
        QCOMPARE(bid(auction, otherDriver, 6, u"demo-driver-2fa"_s, 16.0), 201);
        QCOMPARE(bid(auction, driver, 2, u"demo-driver"_s, 14.5), 201);

        // Awards directly instead of waiting for the auction's end time. The result is the id of
        // the order given away, not the id of the auction.
        QCOMPARE(DeliveryMarket::award(dev.seed(), auctionId), std::optional(u"7102"_s));
        QVERIFY(!DeliveryMarket::award(dev.seed(), auctionId));   // once

        const QJsonObject order = merchantOrder(u"7102"_s);
        QCOMPARE(order.value("status"_L1).toString(), u"driver_accepted"_s);
        // The bid carried only the user name demo-driver, so the full name has to be looked up
        // from the driver's account when the order is given away.
        QCOMPARE(order.value("driver_name"_L1).toString(), u"Dario Demo"_s);
        // The winning bid becomes the order's shipping cost, so 14.5 is expected here and again in
        // the acceptance below.
        QCOMPARE(order.value("shipping_cost"_L1).toDouble(), 14.5);
        QCOMPARE(order.value("shipping_payment_status"_L1).toString(), u"seller_pays"_s);
        // The code's value is not fixed by the test. It is kept so that the driver's qrCode and
        // securityCode can be compared with what the merchant reads.
        const QString code = order.value("security_code"_L1).toString();
        QVERIFY(!code.isEmpty());

        const QJsonObject acceptance =
            dev.json(dev.get(u"/api/ravevidi/orders/7102/driver-acceptance"_s, merchant)).value("driverAcceptance"_L1).toObject();
        QCOMPARE(acceptance.value("driver"_L1).toObject().value("name"_L1).toString(), u"Dario Demo"_s);
        // The bid named the vehicle by its id alone, so the licence plate shows that the
        // acceptance resolves that id to the vehicle's data.
        QCOMPARE(acceptance.value("vehicle"_L1).toObject().value("licensePlate"_L1).toString(), u"B-RV 4211"_s);
        QCOMPARE(acceptance.value("sectionName"_L1).toString(), u"Rear"_s);
        QCOMPARE(acceptance.value("shippingCost"_L1).toDouble(), 14.5);

        // The winner has the order, with its points and the code the merchant shows; the
        // other bidder does not, and the map offers it no more.
        const QJsonArray mine =
            dev.json(dev.get(u"/api/rovento/driver-acceptances/2"_s, driver)).value("acceptances"_L1).toArray();
        const QJsonObject row = withId(mine, u"7102"_s);
        QCOMPARE(row.value("delivery_lat"_L1).toDouble(), 52.4785);
        QCOMPARE(row.value("qrCode"_L1).toString(), code);
        const QJsonObject stored = dev.json(dev.get(u"/api/rovento/orders/7102"_s, driver)).value("order"_L1).toObject();
        QCOMPARE(Dev::idText(stored.value("securityCode"_L1)), code);
        // To the losing bidder the order is not found (404) rather than forbidden.
        QCOMPARE(dev.get(u"/api/rovento/orders/7102"_s, otherDriver).status, 404);
        QVERIFY(withId(openOrders(), u"7102"_s).isEmpty());
        QVERIFY(auctionOfOrder(u"7102"_s, driver).isEmpty());
    }

    // The waiting at the pickup is charged on the order the merchant pays, and the driver's
    // earnings show the credit, owed and then paid.
    void waitingChargesReachTheMerchantAndTheDriversCredit()
    {
        QCOMPARE(dev.send("PUT", u"/api/ravevidi/orders/7102"_s, merchant, sellerData).status, 200);
        const QJsonObject auction = auctionOfOrder(u"7102"_s, driver);
        QCOMPARE(bid(auction, driver, 2, u"demo-driver"_s, 14.5), 201);
        // The award has to come before the waiting report, because only then does driver 2 hold
        // the order whose waiting time is charged.
        QVERIFY(DeliveryMarket::award(dev.seed(), Dev::idText(auction.value("id"_L1))));
        // demo-driver: one free minute, then 30.00 an hour.
        QCOMPARE(dev.send("PUT", u"/api/rovento/orders/7102/waiting-time"_s, driver,
                          {{"phase", "seller"}, {"waiting_start_time", "2026-12-16T10:00:00.000"},
                           {"waiting_end_time", "2026-12-16T10:03:00.000"}, {"waiting_seconds", 180}})
                     .status,
                 200);
        // 180 seconds less the free minute leave 120 seconds. At 30.00 an hour, or 0.50 a minute,
        // two minutes cost 1.00.
        QCOMPARE(merchantOrder(u"7102"_s).value("seller_waiting_charges"_L1).toDouble(), 1.0);
        // Requests the driver's charges again on each call, so the same check made before and
        // after the payment sees the change from owed to paid.
        const auto credit = [this] {
            const QJsonArray credits =
                dev.json(dev.get(u"/api/rovento/driver/2/waiting-charges"_s, driver)).value("charges"_L1).toArray();
            return withId(credits, u"7102"_s);
        };
        QCOMPARE(credit().value("total_charges"_L1).toDouble(), 1.0);
        // Compared as a JSON value and not through toBool(): a missing key is undefined and
        // differs from false, while toBool() would turn it into false and let it pass.
        QCOMPARE(credit().value("waiting_charges_paid"_L1), QJsonValue(false));
        QCOMPARE(credit().value("seller_waiting_seconds"_L1).toInteger(), 180);

        QCOMPARE(dev.send("POST", u"/api/ravevidi/orders/7102/pay-waiting-charges"_s, merchant, {{"amount", 1.0}}).status, 200);
        QCOMPARE(credit().value("waiting_charges_paid"_L1), QJsonValue(true));
        QCOMPARE(credit().value("seller_name"_L1).toString(), u"Demo Bakery"_s);
        // The charge can be paid once. A second payment of the same amount meets a settled charge
        // and is refused as a conflict.
        QCOMPARE(dev.send("POST", u"/api/ravevidi/orders/7102/pay-waiting-charges"_s, merchant, {{"amount", 1.0}}).status, 409);
    }

    // An auction past its end is settled by the next read of either side.
    void endedAuctionIsSettledOnTheNextRead()
    {
        QCOMPARE(dev.send("PUT", u"/api/ravevidi/orders/7102"_s, merchant, sellerData).status, 200);
        const QJsonObject auction = auctionOfOrder(u"7102"_s, driver);
        QCOMPARE(bid(auction, driver, 2, u"demo-driver"_s, 12.0), 201);
        // A reference into the seed's own array, so the replacement below changes what the server
        // reads. A plain QJsonArray here would be a copy, and the server would still see the old
        // end time.
        QJsonArray &auctions = DriverAuctionStore::auctions(dev.seed());
        const qsizetype at = DriverAuctionStore::indexOf(dev.seed(), Dev::idText(auction.value("id"_L1)));
        // at() gives a value and not a place in the array, so the auction is copied out, changed
        // and put back at the same index.
        QJsonObject stored = auctions.at(at).toObject();
        // One second in the past is enough to end the auction without waiting for it.
        stored.insert(u"ends_at"_s, Dev::isoUtc(QDateTime::currentDateTimeUtc().addSecs(-1)));
        auctions.replace(at, stored);
        // The test never calls award() itself. The merchant's read has to settle the auction first
        // and already carry the result in the same answer.
        QCOMPARE(merchantOrder(u"7102"_s).value("status"_L1).toString(), u"driver_accepted"_s);
    }

    // The seed's own auctions are not the market's: they never end by themselves.
    void seedAuctionsAreNotAwarded()
    {
        QVERIFY(!DeliveryMarket::award(dev.seed(), u"501"_s));
    }
};

// These tests need only HTTP and the store, so a QCoreApplication without a GUI is enough. The
// .moc include after it is required because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestDevServerDeliveryMarket)
#include "tst_devserver_delivery_market.moc"
