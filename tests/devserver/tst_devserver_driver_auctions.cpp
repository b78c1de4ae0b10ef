// The development server's order suggestions and bids, driven in part by the suggestions' own
// check and bid: the opportunities near the recorded driver route within the radius, accepting
// an order, the open auctions and a bid, each stored under the token's driver only; and what
// it refuses (another driver's id, a merchant, no token, a closed or unknown auction, an order
// up for auction, a malformed body).
#include "config/api_config.h"
#include "modules/rovento/pages/ai_suggestion_sheet.h"
#include "modules/rovento/shell/ai_order_suggestions.h"
#include "platform/location.h"
#include "routes/driver_auction_store.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "support/dev_server_fixture.h"
#include "support/fake_location.h"
#include "support/navigation_helpers.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The first and last fixes of the development run's recorded route.
QList<PositionFix> recordedRoute()
{
    // PENVIRA_TRACKS_DIR has to be a string literal set by the build, since it is joined to the
    // file name at compile time. A file that cannot be opened gives an empty list, which
    // initTestCase() then reports.
    QFile file(QStringLiteral(PENVIRA_TRACKS_DIR "/driver-route.nmea"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parseNmeaTrack(file.readAll());
}

// The radius is in metres, so 10 km is passed as 10000. Fixed notation with six decimals keeps a
// decimal point in every locale and avoids an exponent, either of which could spoil the query.
QString opportunitiesPath(const PositionFix &at, qint64 radius, qint64 driverId = 2)
{
    return u"/api/rovento/last-mile-opportunities?driver_id=%1&lat=%2&lng=%3&radius=%4"_s.arg(driverId)
        .arg(at.latitude, 0, 'f', 6)
        .arg(at.longitude, 0, 'f', 6)
        .arg(radius);
}

// Writes each id as compact JSON, so its type is compared along with its value: the number 8101
// becomes [8101] and the string "8102" becomes ["8102"]. The array around the id is needed because
// a QJsonDocument is built from an array or an object, not from a single value.
QStringList orderIdsOf(const QJsonArray &list)
{
    QStringList ids;
    for (const QJsonValue &entry : list)
        ids << QJsonDocument(QJsonArray{entry.toObject().value("order_id"_L1)}).toJson(QJsonDocument::Compact);
    return ids;
}

// A valid bid by default. The refusal rows change one argument, driver 6 or an amount of -1, so
// that only this one value can be the cause of the refusal.
QJsonObject bidBody(qint64 driverId = 2, double amount = 118.5)
{
    return {{"driver_id", driverId}, {"driver_username", "demo-driver"}, {"bid_amount", amount},
            {"price_mode", "total"}, {"vehicle_type", "van"}, {"message", "AI suggestion"}};
}

} // namespace

// The route is read once for the whole run and never changed, while the server and the token are
// new for each test and each data row. Requests go over HTTP, and stored results are checked in
// the seed, since the answers hide part of them.
class TestDevServerDriverAuctions : public QObject {
    Q_OBJECT

private:
    DevServerFixture dev;
    QString driverToken;
    QList<PositionFix> route;

    // Reads the auction from the store and not from the listing, which leaves out the list of
    // bids. An unknown id has the index -1 and gives an empty object.
    QJsonObject auction(qint64 id)
    {
        const qsizetype at = DriverAuctionStore::indexOf(dev.seed(), QString::number(id));
        return at < 0 ? QJsonObject{} : DriverAuctionStore::auctions(dev.seed()).at(at).toObject();
    }

private slots:
    void initTestCase()
    {
        route = recordedRoute();
        // Later tests call first() and last() on the route, which must not be done on an empty
        // list. A failure here skips all of them.
        QVERIFY(route.size() >= 2);
    }
    void init()
    {
        QVERIFY2(dev.start({.resetApiConfig = true}), qPrintable(dev.errorString()));
        driverToken = dev.tokenOf(u"demo-driver"_s);
    }
    void cleanup() { dev.stop(); }

    // The wider the circle, the more orders it holds: from the start, 2 km reach 8101 only, 10 km
    // add 8102 and 8103, and 30 km add 8104. At the end of the route 8102 lies within 1 km. A
    // radius of 0 is a valid question with an empty answer, not an error.
    void opportunitiesAlongTheRoute_data()
    {
        QTest::addColumn<bool>("atTheEnd");
        QTest::addColumn<qint64>("radius");
        QTest::addColumn<QStringList>("orders");
        QTest::newRow("start, 10 km") << false << qint64(10'000) << QStringList{"[8101]", R"(["8102"])", "[8103]"};
        QTest::newRow("start, 2 km") << false << qint64(2'000) << QStringList{"[8101]"};
        QTest::newRow("end, 1 km") << true << qint64(1'000) << QStringList{R"(["8102"])"};
        QTest::newRow("start, 30 km") << false << qint64(30'000)
                                      << QStringList{"[8101]", R"(["8102"])", "[8103]", "[8104]"};
        QTest::newRow("no radius at all") << false << qint64(0) << QStringList{};
    }
    void opportunitiesAlongTheRoute()
    {
        QFETCH(bool, atTheEnd);
        QFETCH(qint64, radius);
        const HttpResponse reply = dev.get(opportunitiesPath(atTheEnd ? route.last() : route.first(), radius), driverToken);
        QCOMPARE(reply.status, 200);
        // Compares with the row's "orders" column as a list, so the sequence of the suggestions
        // counts as well as their number.
        QTEST(orderIdsOf(dev.json(reply).value("opportunities"_L1).toArray()), "orders");
    }

    // The position and radius in `near` are valid, so the rows that use it differ only in the
    // caller or the driver id. Malformed values give 400, a missing token 401, and a caller asking
    // for someone else or without the driver's role 403. The row with "2x" shows that a number at
    // the start of the text is not enough.
    void opportunitiesRefusals_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("status");
        const QString near = u"lat=52.5163&lng=13.3777&radius=10000"_s;
        QTest::newRow("own id") << "demo-driver" << u"driver_id=2&"_s + near << 200;
        QTest::newRow("another driver's id") << "demo-driver" << u"driver_id=6&"_s + near << 403;
        QTest::newRow("no id") << "demo-driver" << near << 400;
        QTest::newRow("an id that is no number") << "demo-driver" << u"driver_id=2x&"_s + near << 400;
        QTest::newRow("no token") << "" << u"driver_id=2&"_s + near << 401;
        QTest::newRow("a merchant") << "demo-merchant" << u"driver_id=1&"_s + near << 403;
        QTest::newRow("latitude off the globe") << "demo-driver" << u"driver_id=2&lat=91&lng=13&radius=10"_s << 400;
        QTest::newRow("negative radius") << "demo-driver" << u"driver_id=2&lat=52&lng=13&radius=-5"_s << 400;
        QTest::newRow("no position") << "demo-driver" << u"driver_id=2&radius=10"_s << 400;
    }
    void opportunitiesRefusals()
    {
        QFETCH(QString, user);
        QFETCH(QString, query);
        // An empty user name in a row stands for a request without a token, so no sign-in is
        // attempted for it.
        const QString token = user.isEmpty() ? QString() : dev.tokenOf(user);
        QTEST(dev.get(u"/api/rovento/last-mile-opportunities?"_s + query, token).status, "status");
    }

    void aDriverWithoutSuggestionsGetsNone()
    {
        // The radius of 50 km is wider than in any row above, and the id belongs to the token. An
        // empty list therefore means this driver has no suggestions, not that they are too far
        // away or refused.
        const HttpResponse reply = dev.get(opportunitiesPath(route.first(), 50'000, 6), dev.tokenOf(u"demo-driver-2fa"_s));
        QCOMPARE(reply.status, 200);
        QCOMPARE(dev.json(reply).value("opportunities"_L1).toArray().size(), 0);
    }

    void acceptingAnOrder()
    {
        const QJsonObject body{{"driver_id", 2}, {"accepted_via", "ai_suggestion_background"}, {"bid_amount", 58.0}};
        QCOMPARE(dev.post(u"/api/rovento/accept-order/8101"_s, body, driverToken).status, 200);
        // Read from the store, because the 200 alone would not show under which driver and at what
        // price the order was saved.
        const QJsonArray accepted = dev.seed().collection(u"driverAcceptedOrders"_s);
        QCOMPARE(accepted.size(), 1);
        QCOMPARE(accepted[0].toObject().value("driver_id"_L1).toInteger(), 2);
        QCOMPARE(accepted[0].toObject().value("bid_amount"_L1).toDouble(), 58.0);
        // Taken: no longer suggested, not to be accepted twice.
        const HttpResponse after = dev.get(opportunitiesPath(route.first(), 10'000), driverToken);
        // The radius is the one that lists 8101 in the route test, so its absence comes from the
        // acceptance and not from the distance.
        QVERIFY(!orderIdsOf(dev.json(after).value("opportunities"_L1).toArray()).contains(u"[8101]"_s));
        QCOMPARE(dev.post(u"/api/rovento/accept-order/8101"_s, body, driverToken).status, 409);
    }

    // Most rows name 8101, an order that can be accepted, so their refusal comes from the body
    // alone. The driver id has to be a JSON number: "2" as text gives 400. Order 8102 is refused
    // with 409 because it can only be won by bidding.
    void acceptRefusals_data()
    {
        QTest::addColumn<QString>("orderId");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("up for auction") << "8102" << QByteArray(R"({"driver_id": 2, "bid_amount": 100})") << 409;
        QTest::newRow("not offered to the driver") << "9999" << QByteArray(R"({"driver_id": 2, "bid_amount": 10})") << 404;
        QTest::newRow("for another driver") << "8101" << QByteArray(R"({"driver_id": 6, "bid_amount": 10})") << 403;
        QTest::newRow("no driver id") << "8101" << QByteArray(R"({"bid_amount": 10})") << 400;
        QTest::newRow("driver id as text") << "8101" << QByteArray(R"({"driver_id": "2", "bid_amount": 10})") << 400;
        QTest::newRow("no price") << "8101" << QByteArray(R"({"driver_id": 2})") << 400;
        QTest::newRow("a price of 0") << "8101" << QByteArray(R"({"driver_id": 2, "bid_amount": 0})") << 400;
        QTest::newRow("not an object") << "8101" << QByteArray("[2]") << 400;
        QTest::newRow("not JSON") << "8101" << QByteArray("driver_id=2") << 400;
    }
    void acceptRefusals()
    {
        QFETCH(QString, orderId);
        QFETCH(QByteArray, body);
        // Sent as raw bytes, since some rows hold text that is no JSON object and could not be
        // passed as a QJsonObject.
        QTEST(dev.sendBytes("POST", u"/api/rovento/accept-order/"_s + orderId, driverToken, body).status, "status");
        // A refused request must leave no trace, so the store is checked as well as the status.
        QVERIFY(dev.seed().collection(u"driverAcceptedOrders"_s).isEmpty());
    }

    void openAuctionsHideOtherDriversBids()
    {
        const HttpResponse reply = dev.get(u"/api/rovento/auctions?status=open"_s, driverToken);
        QCOMPARE(reply.status, 200);
        const QJsonArray listed = dev.json(reply).value("auctions"_L1).toArray();
        QCOMPARE(listed.size(), 2);
        // The second open auction is the one another driver has bid on. The caller learns that
        // there is one bid but neither sees it nor gets a "my_bid", having placed none.
        const QJsonObject other = listed[1].toObject();
        QCOMPARE(other.value("id"_L1).toInteger(), 502);
        QCOMPARE(other.value("bid_count"_L1).toInteger(), 1);
        QVERIFY(!other.contains("bids"_L1));
        QVERIFY(!other.contains("my_bid"_L1));
        // Without the status filter the closed auction is listed too, hence three instead of two.
        QCOMPARE(dev.json(dev.get(u"/api/rovento/auctions"_s, driverToken)).value("auctions"_L1).toArray().size(), 3);
        QCOMPARE(dev.get(u"/api/rovento/auctions?status=open"_s, QString()).status, 401);
    }

    void aBidIsStoredUnderTheCaller()
    {
        QJsonObject body = bidBody();
        // The body claims another user name under the caller's own id. The stored bid must carry
        // demo-driver, so the name has to come from the token and not from the body.
        body.insert(u"driver_username"_s, u"someone-else"_s);
        const HttpResponse placed = dev.post(u"/api/rovento/auctions/501/bids"_s, body, driverToken);
        QCOMPARE(placed.status, 201);
        QJsonArray bids = auction(501).value("bids"_L1).toArray();
        QCOMPARE(bids.size(), 1);
        QCOMPARE(bids[0].toObject().value("driver_id"_L1).toInteger(), 2);
        QCOMPARE(bids[0].toObject().value("driver_username"_L1).toString(), u"demo-driver"_s);
        // A second bid of the same driver takes the place of the first.
        QCOMPARE(dev.post(u"/api/rovento/auctions/501/bids"_s, bidBody(2, 110), driverToken).status, 201);
        // The array read earlier is a copy and does not follow the store, so it is fetched again.
        // One bid of 110 has to remain where 118.5 stood.
        bids = auction(501).value("bids"_L1).toArray();
        QCOMPARE(bids.size(), 1);
        QCOMPARE(bids[0].toObject().value("bid_amount"_L1).toDouble(), 110.0);
        const QJsonArray listed = dev.json(dev.get(u"/api/rovento/auctions?status=open"_s, driverToken)).value("auctions"_L1).toArray();
        // Auction 501 comes first in the open list. Its "my_bid" appears now that the caller has a
        // bid, and shows the latest price.
        QCOMPARE(listed[0].toObject().value("my_bid"_L1).toObject().value("bid_amount"_L1).toDouble(), 110.0);
    }

    void bidRefusals_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("auctionId");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        // Rows with this valid body can fail only because of the auction or the caller: 503 is
        // closed (409), 999 does not exist (404), a merchant gets 403 and a request without a
        // token 401.
        const QByteArray good = QJsonDocument(bidBody()).toJson(QJsonDocument::Compact);
        QTest::newRow("another driver's id") << "demo-driver" << "501" << QJsonDocument(bidBody(6)).toJson() << 403;
        QTest::newRow("a closed auction") << "demo-driver" << "503" << good << 409;
        QTest::newRow("an unknown auction") << "demo-driver" << "999" << good << 404;
        QTest::newRow("no price") << "demo-driver" << "501" << QByteArray(R"({"driver_id": 2})") << 400;
        QTest::newRow("a negative price") << "demo-driver" << "501" << QJsonDocument(bidBody(2, -1)).toJson() << 400;
        QTest::newRow("an unknown price mode")
            << "demo-driver" << "501" << QByteArray(R"({"driver_id": 2, "bid_amount": 5, "price_mode": "hourly"})") << 400;
        QTest::newRow("a message as a number")
            << "demo-driver" << "501" << QByteArray(R"({"driver_id": 2, "bid_amount": 5, "message": 7})") << 400;
        QTest::newRow("not JSON") << "demo-driver" << "501" << QByteArray("{") << 400;
        QTest::newRow("a merchant") << "demo-merchant" << "501" << good << 403;
        QTest::newRow("no token") << "" << "501" << good << 401;
    }
    void bidRefusals()
    {
        QFETCH(QString, user);
        QFETCH(QString, auctionId);
        QFETCH(QByteArray, body);
        const QString token = user.isEmpty() ? QString() : dev.tokenOf(user);
        QTEST(dev.sendBytes("POST", u"/api/rovento/auctions/"_s + auctionId + u"/bids"_s, token, body).status, "status");
        // Auction 501 starts without bids, so a bid stored despite the refusal would show here.
        QVERIFY(auction(501).value("bids"_L1).toArray().isEmpty());
    }

    // The shell's own check and bid: from the start of the route the best nearby order is
    // offered, and the bid on the order up for auction lands in the store.
    void suggestionsAgainstTheServer()
    {
        dev.signIn(u"demo-driver"_s);
        dev.fakes().preferences->setString(u"user_id"_s, u"2"_s);
        dev.fakes().preferences->setString(u"username"_s, u"demo-driver"_s);
        // The banner texts below are compared in full, so currency and number format are fixed
        // here; "$119.50" depends on both.
        AppSettings::instance().roventoCurrency = u"USD"_s;
        AppSettings::instance().roventoNumberFormat = u"1,234.56"_s;
        FakeLocation *location = FakeLocation::install();
        // The route's first fix stands in for the device's position. It is the point from which
        // 8101 lies within 2 km.
        location->answer = PositionResult{route.first(), {}};

        NavigatorWindow shown(QSize(1400, 900));
        auto *shell = new QWidget;
        shown.navigator->push(std::make_unique<Route>(shell, RouteSettings{u"/rovento-main"_s, {}}));
        settle(*shown.navigator);
        // The scale has to be changed before the object is created, because its timers start with
        // it, and is set back right after so that later timers run at their normal pace.
        dev.fakes().clock->scale = 1000;   // the timers far off: the test runs the check
        auto *suggestions = new AiOrderSuggestions(shell);
        dev.fakes().clock->scale = 1.0;

        suggestions->_checkAiOrderSuggestions();
        AiSuggestionSheet *sheet = nullptr;
        // The check waits for the server's answer, so the sheet appears some time later. The
        // condition also stores it: the cast stays null until the suggestion sheet is there.
        QVERIFY(waitUntil([&] { return (sheet = qobject_cast<AiSuggestionSheet *>(suggestions->suggestionSheet())); }));
        // An order that has been offered is muted, which keeps the next check from offering it
        // again.
        QVERIFY(suggestions->_mutedAiOrderIds.contains(8101));
        VelkaroBottomSheet::close(sheet);
        // Bidding starts only after the check has ended, so that the two do not overlap.
        QVERIFY(waitUntil([&] { return !suggestions->_aiCheckRunning; }));

        // The order is in auction 501, so the price given for it becomes a bid there. 8103 further
        // down is in no auction, and the same call accepts it directly. The id is text here and a
        // number there, as in the server's suggestions.
        const LastMileOpportunityRecord upForAuction(QJsonObject{{"order_id", "8102"}, {"total_price", 128}});
        QSignalSpy finished(suggestions, &AiOrderSuggestions::bidFinished);
        suggestions->_submitAiBid(upForAuction, std::nullopt, 119.5);
        // wait() returns true only for a signal that arrives while it waits, so the bid must
        // finish asynchronously. The spy serves the second bid too, each wait needing a new
        // signal.
        QVERIFY(finished.wait(5000));
        auto *banner = qobject_cast<TopNotificationWidget *>(TopNotification::currentBanner());
        // The cast gives null if no banner of this type is up. The check stops the test before the
        // pointer is used.
        QVERIFY(banner);
        QCOMPARE(banner->message(), u"Bid submitted for Order #8102  $119.50 🎯"_s);
        const QJsonArray bids = auction(501).value("bids"_L1).toArray();
        QCOMPARE(bids.size(), 1);
        QCOMPARE(bids[0].toObject().value("bid_amount"_L1).toDouble(), 119.5);
        // The record passed in holds just an id and a price, so the vehicle type in the stored bid
        // is filled in by the suggestions themselves.
        QCOMPARE(bids[0].toObject().value("vehicle_type"_L1).toString(), u"truck"_s);

        const LastMileOpportunityRecord direct(QJsonObject{{"order_id", 8103}, {"total_price", 42}});
        suggestions->_submitAiBid(direct, std::nullopt, 40);
        QVERIFY(finished.wait(5000));
        QCOMPARE(qobject_cast<TopNotificationWidget *>(TopNotification::currentBanner())->message(),
                 u"Order #8103 accepted! $40.00 🎯"_s);
        // One entry, for 8103. The bid on 8102 must not appear among the accepted orders, since
        // bidding does not yet win the order.
        QCOMPARE(dev.seed().collection(u"driverAcceptedOrders"_s).size(), 1);
        // Deleted here, while the navigator window and the server still exist, so the shell is
        // gone before cleanup() stops the server.
        delete shell;
    }
};

// The sheet, the banner and the shell are widgets, so a full application object is needed and not
// the one without a GUI.
QTEST_MAIN(TestDevServerDriverAuctions)
#include "tst_devserver_driver_auctions.moc"
