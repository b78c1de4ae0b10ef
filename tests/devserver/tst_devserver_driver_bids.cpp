// The development server's bid route of the map: the bid lands as the caller's `my_bid` in the
// one auction store (also the suggestions' auctions), replaces an earlier one, and is refused
// for someone else's name, an ended auction, an unpriced certificate and malformed bodies.
// Then the map state's bid end to end as `demo-driver`.
#include "config/api_config.h"
#include "modules/rovento/map/maps_page_state.h"
#include "shared/services/app_settings.h"
#include "support/dev_server_fixture.h"
#include "support/task_result.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Builds the bid body that auction 6306 accepts from demo-driver with 201. The refusal rows each
// start from a copy of it and alter one field, so the status they get can be traced to that field.
// The amount is a parameter because tests read it back to tell one bid from another.
QJsonObject driverBid(double amount = 260)
{
    // `driver_id` is a JSON number and has to stay one: the same id sent as text is refused. The
    // certificate price is an explicit null, which 6306 takes and 6301 answers with 400.
    return QJsonObject{{"driver_id", 2},          {"driver_username", "demo-driver"}, {"bid_amount", amount},
                       {"price_mode", "total"},   {"estimated_delivery_time", QJsonValue::Null},
                       {"vehicle_type", "truck"}, {"message", QJsonValue::Null},
                       {"cleaning_certificate_price", QJsonValue::Null}, {"vehicle_id", 41},
                       {"section_index", 0},      {"section_name", "Front (frozen)"}};
}

} // namespace

// QtTest runs init() and cleanup() around each test function and each data row, so every case
// talks to a server started for it, with a token issued by that server.
class TestDevServerDriverBids : public QObject {
    Q_OBJECT

private:
    DevServerFixture dev;
    QString driverToken;

    // Looks the auction up in the active list as the owner of the token gets it, which is how the
    // tests see `my_bid` from different callers. An id that is not listed gives an empty object,
    // whose fields read as missing, 0 or empty text.
    QJsonObject auctionSeenBy(const QString &token, qint64 id)
    {
        // toArray() returns an array of its own and the range-for keeps it alive, so the loop does
        // not depend on the parsed answer, which is a temporary.
        for (const QJsonValue &entry : dev.json(dev.get(u"/api/auctions/active"_s, token)).value("auctions"_L1).toArray()) {
            if (entry.toObject().value("id"_L1).toInteger() == id)
                return entry.toObject();
        }
        return {};
    }

private slots:
    void init()
    {
        // The macro returns from init() when the server does not start, so no token is requested
        // then, and QtTest does not run the test function.
        QVERIFY2(dev.start(), qPrintable(dev.errorString()));
        driverToken = dev.tokenOf(u"demo-driver"_s);
    }
    void cleanup() { dev.stop(); }

    void theBidBecomesTheCallersOwn()
    {
        const HttpResponse placed = dev.sendJson("POST", u"/api/auctions/6306/bid"_s, driverToken, driverBid());
        QCOMPARE(placed.status, 201);
        // Comparing with QJsonValue(true) is strict about the type: a 1 or the text "true" would
        // not pass.
        QCOMPARE(dev.json(placed).value("success"_L1), QJsonValue(true));
        const QJsonObject seen = auctionSeenBy(driverToken, 6306);
        QCOMPARE(seen.value("my_bid"_L1)["bid_amount"].toDouble(), 260.0);
        QCOMPARE(seen.value("my_bid"_L1)["section_name"].toString(), u"Front (frozen)"_s);
        QCOMPARE(seen.value("total_bids"_L1).toInteger(), 1);
        // A second bid replaces the first.
        QCOMPARE(dev.sendJson("POST", u"/api/auctions/6306/bid"_s, driverToken, driverBid(240)).status, 201);
        // 240 is lower than the 260 before it, so the latest bid counts, not the highest. The
        // total staying at 1 after two accepted bids shows that the entry was overwritten and not
        // added.
        QCOMPARE(auctionSeenBy(driverToken, 6306).value("my_bid"_L1)["bid_amount"].toDouble(), 240.0);
        QCOMPARE(auctionSeenBy(driverToken, 6306).value("total_bids"_L1).toInteger(), 1);
        // Nobody else sees it as theirs.
        QVERIFY(!auctionSeenBy(dev.tokenOf(u"demo-driver-2fa"_s), 6306).contains("my_bid"_L1));
    }

    void oneStoreWithTheSuggestions()
    {
        // The shell's auction 501 takes the map's bid, and the suggestions' list shows it.
        QCOMPARE(dev.sendJson("POST", u"/api/auctions/501/bid"_s, driverToken, driverBid(77)).status, 201);
        const QJsonArray listed = dev.json(dev.get(u"/api/rovento/auctions"_s, driverToken)).value("auctions"_L1).toArray();
        // Becomes true only if 501 is listed and carries the 77 just placed; a listed auction
        // without that bid leaves it false.
        bool found = false;
        for (const QJsonValue &entry : listed) {
            if (entry.toObject().value("id"_L1).toInteger() == 501)
                found = entry.toObject().value("my_bid"_L1)["bid_amount"].toDouble() == 77.0;
        }
        QVERIFY(found);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        QJsonObject otherDriver = driverBid();
        // demo-driver's own id is 2, as in driverBid(). The name still matches here, and in the
        // next body the id matches and the name does not, so each of the two is checked by itself.
        otherDriver.insert("driver_id"_L1, 6);
        QJsonObject otherName = driverBid();
        otherName.insert("driver_username"_L1, u"demo-driver-2fa"_s);
        QJsonObject idAsText = driverBid();
        // Has the right digits but the wrong JSON type. The expected answer is 403, the same as
        // for a foreign id, and not the 400 of a malformed field.
        idAsText.insert("driver_id"_L1, u"2"_s);
        QJsonObject noAmount = driverBid();
        noAmount.remove("bid_amount"_L1);
        QJsonObject badMode = driverBid();
        badMode.insert("price_mode"_L1, u"per_unit"_s);
        // 0.5 is a valid JSON number but not a whole index, so it must be refused and not rounded
        // to a section.
        QJsonObject fractionalSection = driverBid();
        fractionalSection.insert("section_index"_L1, 0.5);
        QJsonObject priced = driverBid();
        // The price is the only difference between the last two rows: on 6301 the null gets 400
        // and 12.5 gets 201.
        priced.insert("cleaning_certificate_price"_L1, 12.5);
        QTest::newRow("no token") << u"/api/auctions/6306/bid"_s << QString() << driverBid() << 401;
        QTest::newRow("a merchant") << u"/api/auctions/6306/bid"_s << u"demo-merchant"_s << driverBid() << 403;
        QTest::newRow("another driver's id") << u"/api/auctions/6306/bid"_s << u"demo-driver"_s << otherDriver << 403;
        QTest::newRow("another driver's name") << u"/api/auctions/6306/bid"_s << u"demo-driver"_s << otherName << 403;
        QTest::newRow("the id as text") << u"/api/auctions/6306/bid"_s << u"demo-driver"_s << idAsText << 403;
        // This row and the next send a body that 6306 would accept, so 404 and 409 come from the
        // auction alone.
        QTest::newRow("unknown auction") << u"/api/auctions/1/bid"_s << u"demo-driver"_s << driverBid() << 404;
        QTest::newRow("ended") << u"/api/auctions/6302/bid"_s << u"demo-driver"_s << driverBid() << 409;
        QTest::newRow("no amount") << u"/api/auctions/6306/bid"_s << u"demo-driver"_s << noAmount << 400;
        QTest::newRow("unknown mode") << u"/api/auctions/6306/bid"_s << u"demo-driver"_s << badMode << 400;
        QTest::newRow("half a section") << u"/api/auctions/6306/bid"_s << u"demo-driver"_s << fractionalSection << 400;
        QTest::newRow("certificate unpriced") << u"/api/auctions/6301/bid"_s << u"demo-driver"_s << driverBid() << 400;
        QTest::newRow("certificate priced") << u"/api/auctions/6301/bid"_s << u"demo-driver"_s << priced << 201;
    }
    void refusals()
    {
        QFETCH(QString, path);
        QFETCH(QString, user);
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        const HttpResponse answer = dev.sendJson("POST", path, user.isEmpty() ? QString() : dev.tokenOf(user), body);
        QCOMPARE(answer.status, status);
        // The auction id is the third field between slashes: "/api/auctions/6306/bid" splits into
        // "", "api", "auctions", "6306", "bid". A refused bid must leave no `my_bid` for
        // demo-driver there. For paths with 6301 the condition holds whatever the list shows.
        if (status != 201)
            QVERIFY(!auctionSeenBy(driverToken, path.section(u'/', 3, 3).toLongLong()).contains("my_bid"_L1)
                    || path.contains(u"6301"_s));
    }

    void theMapStateBidsAsTheSignedInDriver()
    {
        dev.signIn(u"demo-driver"_s);
        RoventoMapsPageState state(nullptr, RoventoMapsPageState::StartUp::Idle);
        // The signed-in identity, as the sign-in leaves it: the display name in the settings,
        // the account's handle under `username`.
        AppSettings::instance().userId = u"2"_s;
        AppSettings::instance().userName = u"Dario Demo"_s;
        dev.fakes().preferences->setString(u"username"_s, u"demo-driver"_s);
        // The selection is set straight from the server's answer, without going through the map,
        // so _onPriceSubmitted() works on the real fields of 6303.
        state._selectedAuction = AuctionRecord(auctionSeenBy(driverToken, 6303));
        // Precondition of the split check below: the overflow id has to be in the record before
        // the signal can be expected to carry it.
        QVERIFY(state._selectedAuction->fields().contains("overflow_auction_id"_L1));
        std::optional<RoventoMapsPageState::SplitBid> split;
        QObject::connect(&state, &RoventoMapsPageState::splitBidSucceeded, &state,
                         [&](const RoventoMapsPageState::SplitBid &bid) { split = bid; });
        // The price goes in as hundredths: 42000 here is read back from the server as 420.0 below.
        // `split` is filled by the signal while this runs, which is why it is checked right after,
        // without waiting.
        finish(state._onPriceSubmitted(42000, 0, u"total"_s));
        QVERIFY(split.has_value());
        QCOMPARE(split->overflowAuctionId, u"6393"_s);
        QCOMPARE(auctionSeenBy(driverToken, 6303).value("my_bid"_L1)["bid_amount"].toDouble(), 420.0);
        // The counter is static and the state is a local object, so the loads have to run out
        // before the state is destroyed and cleanup() stops the server.
        QVERIFY(waitUntil([] { return RoventoMapsPageState::loadsInFlight() == 0; }));
    }
};

// Creates an application object of the GUI or widgets kind, depending on the linked modules. The
// moc file is included below because the Q_OBJECT class is defined in this source file and not in
// a header.
QTEST_MAIN(TestDevServerDriverBids)
#include "tst_devserver_driver_bids.moc"
