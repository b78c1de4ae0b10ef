// The development server's map routes: the open orders, the active auctions with only the
// caller's own bid, a product's point and the address search, who may ask (no token, a
// merchant); and the map page's state against them, from the start of the recorded route: what
// `demo-driver` sees, and that `demo-driver-2fa` has no payout account.
#include "config/api_config.h"
#include "config/geocoding_service.h"
#include "modules/rovento/map/maps_page_state.h"
#include "platform/location.h"
#include "shared/services/app_settings.h"
#include "support/dev_server_fixture.h"
#include "support/fake_location.h"
#include "support/task_result.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

namespace {

QList<PositionFix> mapRecordedRoute()
{
    QFile file(QStringLiteral(PENVIRA_TRACKS_DIR "/driver-route.nmea"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parseNmeaTrack(file.readAll());
}

QStringList idsOf(const QJsonArray &list, QLatin1StringView key = "id"_L1)
{
    QStringList ids;
    for (const QJsonValue &entry : list)
        ids << QString::number(entry.toObject().value(key).toInteger());
    return ids;
}

QStringList orderIdsOf(const AuctionList &auctions)
{
    QStringList ids;
    for (const AuctionRecord &auction : auctions)
        ids << MapRules::idText(auction.fields().value("order_id"_L1));
    return ids;
}

QStringList orderIdsOf(const MapOrderList &orders)
{
    QStringList ids;
    for (const MapOrder &order : orders)
        ids << MapRules::idText(order.value("id"_L1));
    return ids;
}

} // namespace

class TestDevServerDriverMap : public QObject {
    Q_OBJECT

private:
    DevServerFixture dev;
    QString driverToken;
    QList<PositionFix> route;

    // The map state of `user` (signed in as the application finds it), its first loads over.
    std::unique_ptr<RoventoMapsPageState> mapOf(const QString &user, qint64 id)
    {
        dev.signIn(user);
        dev.fakes().preferences->setString(u"username"_s, user);
        dev.fakes().preferences->setString(u"user_id"_s, QString::number(id));
        RoventoMapsPageState::_acceptedOrders.clear();
        auto state = std::make_unique<RoventoMapsPageState>();
        [&] {
            QVERIFY(waitUntil([&] { return state->_auctionTimer != nullptr; }));
            QVERIFY(waitUntil([&] { return RoventoMapsPageState::loadsInFlight() == 0; }));
        }();
        return state;
    }

private slots:
    void initTestCase()
    {
        route = mapRecordedRoute();
        QVERIFY(route.size() >= 2);
    }
    void init()
    {
        DevServerFixture::Options options;
        // The product look-ups' spacing shrinks to 20 ms; their 10 s limit and the loads' 30 s stay
        // at 1 and 3 s, which answers of the in-process server meet under the sanitizers and any
        // load (at 0.01 a look-up had 100 ms, and a slow one left its order at the stand-in).
        options.clockScale = 0.1;
        QVERIFY2(dev.start(options), qPrintable(dev.errorString()));
        driverToken = dev.tokenOf(u"demo-driver"_s);
        FakeLocation *location = FakeLocation::install();
        location->answer = PositionResult{route.first(), {}};
        GeocodingService::setOriginForTesting(dev.origin());
    }
    void cleanup()
    {
        GeocodingService::setOriginForTesting(std::nullopt);
        dev.stop();
        QVERIFY(waitUntil([] { return RoventoMapsPageState::loadsInFlight() == 0; }));
    }

    void openOrdersAreTheBareList()
    {
        const HttpResponse reply = dev.get(u"/api/rovento/orders"_s, driverToken);
        QCOMPARE(reply.status, 200);
        const QJsonDocument list = QJsonDocument::fromJson(reply.body);
        QVERIFY(list.isArray());
        QVERIFY(idsOf(list.array()).contains(u"8313"_s));   // the client drops it, the server does not
        // Auction ends are counted from the request.
        const QJsonObject synthetic = list.array().at(4).toObject();
        const QDateTime end = QDateTime::fromString(synthetic.value("auction_end_time"_L1).toString(), Qt::ISODateWithMs);
        QVERIFY(end > QDateTime::currentDateTimeUtc());
        QVERIFY(!synthetic.contains("auction_ends_in_minutes"_L1));
    }

    void auctionsShowOnlyTheCallersBid()
    {
        const HttpResponse reply = dev.get(u"/api/auctions/active"_s, driverToken);
        QCOMPARE(reply.status, 200);
        const QJsonObject answer = dev.json(reply);
        QCOMPARE(answer.value("success"_L1), QJsonValue(true));
        const QJsonArray auctions = answer.value("auctions"_L1).toArray();
        QCOMPARE(idsOf(auctions), (QStringList{u"501"_s, u"502"_s, u"6301"_s, u"6302"_s, u"6303"_s, u"6304"_s, u"6305"_s, u"6306"_s, u"6307"_s, u"6308"_s}));
        for (const QJsonValue &entry : auctions) {
            QCOMPARE(entry.toObject().value("status"_L1).toString(), u"active"_s);
            QVERIFY(!entry.toObject().contains("bids"_L1));
        }
        const QJsonObject own = auctions.at(2).toObject();
        QCOMPARE(own.value("total_bids"_L1).toInteger(), 2);
        QCOMPARE(own.value("my_bid"_L1).toObject().value("bid_amount"_L1).toDouble(), 150.0);
        // The other driver sees its own bid, not this one.
        const QJsonArray seenByOther =
            dev.json(dev.get(u"/api/auctions/active"_s, dev.tokenOf(u"demo-driver-2fa"_s))).value("auctions"_L1).toArray();
        QCOMPARE(seenByOther.at(2).toObject().value("my_bid"_L1).toObject().value("bid_amount"_L1).toDouble(), 160.0);
        // A shell auction takes its pickup from the suggested order.
        QCOMPARE(auctions.at(0).toObject().value("pickup_lat"_L1).toDouble(), 52.5219);
    }

    void auctionsAskedForAnotherDriverAreRefused()
    {
        QCOMPARE(dev.get(u"/api/auctions/active?driver_id=2"_s, driverToken).status, 200);
        QCOMPARE(dev.get(u"/api/auctions/active?driver_id=3"_s, driverToken).status, 403);
        QCOMPARE(dev.get(u"/api/auctions/active?driver_id=2x"_s, driverToken).status, 403);
    }

    void products()
    {
        const QJsonObject product = dev.json(dev.get(u"/api/rovento/products/9101"_s, driverToken));
        QCOMPARE(product.value("lat"_L1).toDouble(), 52.523);
        QVERIFY(!dev.json(dev.get(u"/api/rovento/products/9102"_s, driverToken)).contains("lat"_L1));
        QCOMPARE(dev.get(u"/api/rovento/products/1"_s, driverToken).status, 404);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("orders") << u"/api/rovento/orders"_s;
        QTest::newRow("auctions") << u"/api/auctions/active"_s;
        QTest::newRow("product") << u"/api/rovento/products/9101"_s;
    }
    void refusals()
    {
        QFETCH(QString, path);
        QCOMPARE(dev.get(path, QString()).status, 401);
        QCOMPARE(dev.get(path, dev.tokenOf(u"demo-merchant"_s)).status, 403);
    }

    void addressSearch()
    {
        const HttpResponse hit = dev.get(u"/search?q=Karl-Marx-Stra%C3%9Fe%20100%2C%2012043%20Berlin&format=json&limit=1"_s);
        QCOMPARE(hit.status, 200);
        QCOMPARE(MapRules::geocodingAnswerPoint(hit.body), std::optional(LatLng{52.4811, 13.435}));
        const HttpResponse miss = dev.get(u"/search?q=Nowhere&format=json&limit=1"_s);
        QCOMPARE(QJsonDocument::fromJson(miss.body).array().size(), 0);
    }

    void theDriverSeesOrdersAndAuctions()
    {
        const std::unique_ptr<RoventoMapsPageState> state = mapOf(u"demo-driver"_s, 2);
        QVERIFY(!state->m_mapsLocked);
        QCOMPARE(dev.fakes().preferences->boolean(u"rovento_payout_account_verified"_s), std::optional(true));
        QCOMPARE(state->_currentLocation, std::optional(LatLng{route.first().latitude, route.first().longitude}));
        QVERIFY(!state->_driverVehicles.isEmpty());
        // Dropped: no items (8313), empty items (8314); 8315 has no auction and no acceptance;
        // 8312's product has no point, and its stand-in lies beyond the radius.
        const QStringList shown = orderIdsOf(state->_filteredOrders());
        for (const QString &id : {u"8301"_s, u"8305"_s, u"8311"_s})
            QVERIFY2(shown.contains(id), qPrintable(shown.join(u' ')));
        for (const QString &id : {u"8312"_s, u"8313"_s, u"8314"_s, u"8315"_s})
            QVERIFY2(!shown.contains(id), qPrintable(shown.join(u' ')));
        // One entry per order, the expired one left out, the synthetic ones after the backend's.
        const QStringList auctions = orderIdsOf(state->_filteredAuctions());
        QVERIFY(!auctions.contains(u"8302"_s));
        QCOMPARE(auctions.count(u"8301"_s), 1);
        QVERIFY(auctions.indexOf(u"8304"_s) < auctions.indexOf(u"8305"_s));
        // The product look-ups placed 8311 at its product; 9102 has none and stays a stand-in.
        const MapOrder at8311 = state->_orders.at(orderIdsOf(state->_orders).indexOf(u"8311"_s));
        bool approximate = true;
        QCOMPARE(state->_getPickupCoordinatesSync(at8311, &approximate), (LatLng{52.523, 13.399}));
        QVERIFY(!approximate);
        QVERIFY(state->_productCoordinates.contains(9102));
        QVERIFY(!state->_productCoordinates.value(9102));
        // The split auction's delivery street is found by the search.
        const AuctionRecord split = *state->_getAuctionForOrder(8303);
        QCOMPARE(resultOf(state->_geocodeDeliveryAddress(split.fields().value("delivery_address"_L1).toObject())),
                 std::optional(LatLng{52.5146, 13.469}));
    }

    void aDriverWithoutPayoutAccount()
    {
        const std::unique_ptr<RoventoMapsPageState> state = mapOf(u"demo-driver-2fa"_s, 6);
        QVERIFY(state->m_mapsLocked);
        QVERIFY(!dev.fakes().preferences->boolean(u"rovento_payout_account_verified"_s).has_value());
        // The map works the same either way.
        QVERIFY(!state->_filteredAuctions().isEmpty());
    }
};

QTEST_MAIN(TestDevServerDriverMap)
#include "tst_devserver_driver_map.moc"
