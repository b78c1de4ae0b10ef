// The last-mile offer while driving, against the fake server on the fake clock: the search's
// gates (120 whole seconds, a failed search waits too), its request, what its answers show,
// the scoring against the leg being driven, the keypad, the bid or direct acceptance with the
// bodies sent, failures and time-outs that keep the offer, one request for two taps, a screen
// closed mid-request; and on the screen itself the card, Skip and the bid sheet.
#include "navigation_state_fixture.h"

#include "modules/rovento/navigation/last_mile_rules.h"
#include "modules/rovento/pages/navigation_modal.h"
#include "platform/map/map_tile_loader.h"
#include "platform/preference_store.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "support/console_capture.h"
#include "support/navigation_helpers.h"

#include <QSignalSpy>
#include <QtTest>
#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Length of one degree of latitude, about 111.2 km. It uses the radius from Geo, so that distances
// measured with that radius give back the metres a test asked for.
constexpr double metresPerDegree = M_PI * Geo::meanEarthRadius / 180.0;
// Defined ahead of goodOffer, which is computed from it at start-up; objects of one source file
// are initialised in the order they are written. The short decimals also keep the expected query
// text simple: lat=52.5&lng=13.4.
const LatLng driverAt{52.5, 13.4};

// A point `metres` north (negative: south) of `from` on its meridian.
LatLng northOf(const LatLng &from, double metres)
{
    // The longitude stays the same, so no correction for the narrowing of the meridians is needed
    // and the distance along the meridian is exactly the metres given, within rounding.
    return {from.latitude + metres / metresPerDegree, from.longitude};
}

// A candidate whose pickup lies `toPickup` metres south of the driver and whose delivery lies
// `trip` metres further south: with the target north of the driver, the detour is
// 2 × toPickup over the distance to the target.
QJsonObject candidate(QJsonValue orderId, double toPickup, double trip, QJsonValue price)
{
    // Everything lies on one meridian, which makes the detour easy to work out. For goodOffer and
    // a target 40 km north: 1 km back to the pickup and 41 km from there to the target make 42 km
    // instead of 40, so 2 / 40 = 5 %. The price is a QJsonValue so that a test can also pass text,
    // and the delivery address is JSON inside a string, unlike the separate pickup fields.
    const LatLng pickup = northOf(driverAt, -toPickup);
    const LatLng delivery = northOf(pickup, -trip);
    return {{"order_id", orderId},
            {"pickup_lat", pickup.latitude},
            {"pickup_lng", pickup.longitude},
            {"delivery_lat", delivery.latitude},
            {"delivery_lng", delivery.longitude},
            {"total_price", price},
            {"pickup_street", "Potsdamer Platz 1"},
            {"pickup_city", "Berlin"},
            {"pickup_country", "Germany"},
            {"deliveryAddress", R"({"street": "Kastanienallee 12", "city": "Berlin", "country": "Germany"})"}};
}

// 1 km to the pickup, a 6 km trip and a price over 100: 100 + 60 + 60, and + 80 for a detour
// under 10 % when the target is over 20 km away.
const QJsonObject goodOffer = candidate(42, 1000, 6000, 120);

} // namespace

// Most tests work on the navigation state without a screen: init() puts it on a delivery leg,
// serve() or a route of the test's own sets the server's answer, and searchAt() or offer() brings
// a suggestion into the state. The tests then read its underscore fields directly. Just
// theCardAndTheBidSheet() opens a real screen, with a state of its own.
class TestDriverLastMile : public QObject {
    Q_OBJECT

private:
    NavigationStateFixture f;
    QDateTime t0;

    void driving()
    {
        // The id is stored as text, yet the bodies checked in theSubmission() carry it as the
        // number 2 and the search puts it in its query.
        f.fakes.preferences->setString(u"user_id"_s, u"2"_s);
        f.fakes.preferences->setString(u"username"_s, u"demo-driver"_s);
        // A fixed moment instead of the real time. The seconds given to searchAt() count from
        // here, not from the search before.
        t0 = QDateTime(QDate(2026, 12, 16), QTime(12, 0));
        f.fakes.clock->current = t0;
        f.state->installLastMileSeams();
        f.state->_navigationStarted = true;
        f.state->_currentPhase = NavigationPhase::toDelivery;
        f.state->_currentLocation = driverAt;
        // A target 40 km ahead makes goodOffer a 5 % detour and so worth the full 300 points.
        // Tests that need another detour move this location.
        f.state->_deliveryLocation = northOf(driverAt, 40'000);
    }

    void serve(const QJsonArray &opportunities)
    {
        // Passing {} gives an empty list, which is enough for the tests that merely count
        // requests; nothing is offered then.
        f.server->on("GET", u"/api/rovento/last-mile-opportunities"_s)
            .reply(200, QJsonObject{{"success", true}, {"opportunities", opportunities}});
    }

    QList<FakeRequest> searches() const
    {
        return f.server->requests("GET", u"/api/rovento/last-mile-opportunities"_s);
    }

    void settled()
    {
        // Waits on a count that belongs to the class, not to one state, so it also serves after
        // dispose() and where a test kept no task. By default a failed QVERIFY leaves just this
        // helper: the calling test is marked as failed but runs on.
        QVERIFY(waitUntil([] { return NavigationModalState::loadsInFlight() == 0; }));
    }

    // One search at `at` seconds after t0, run to its end.
    void searchAt(double at)
    {
        // The clock is set before the check because the check compares it with the time of the
        // last search. Rounding matters: a product such as 119.9 × 1000 may land a hair below the
        // whole number, and cutting it off would lose a millisecond.
        f.fakes.clock->current = t0.addMSecs(qint64(std::llround(at * 1000)));
        f.state->checkLastMileOpportunities();
        settled();
    }

    void offer(const QJsonObject &suggestion)
    {
        // Puts a card in place without a search. Both fields belong together: the flag says that a
        // card is shown, the object says which order. No changed signal is emitted, which does not
        // matter to tests that read the fields.
        f.state->_lastMileSuggestion = suggestion;
        f.state->_showLastMileSuggestion = true;
    }

private slots:
    void init()
    {
        f.setUp();
        // The settings are one object for the whole process, and theGates() and theRequest()
        // change them, so each test starts from these values again. driving() comes last because
        // it writes into the fakes and the state, which setUp() has to prepare first.
        AppSettings::instance().lastMileEnabled = true;
        AppSettings::instance().aiSuggestionRadiusKm = 10;
        driving();
    }
    void cleanup() { f.tearDown(); }

    // --- the search ---------------------------------------------------------------------------

    void theGates_data()
    {
        QTest::addColumn<double>("secondsAfterLast");   // < 0: no search yet
        QTest::addColumn<bool>("navigating");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("positioned");
        QTest::addColumn<bool>("sends");
        QTest::newRow("first search") << -1.0 << true << true << true << true;
        QTest::newRow("one tick later (44 s)") << 44.0 << true << true << true << false;
        // The wait is counted in whole seconds: 119.9 s counts as 119 and is refused, while 120.0
        // s is let through. A gate that rounded to the nearest second would fail this row.
        QTest::newRow("119.9 s") << 119.9 << true << true << true << false;
        QTest::newRow("120.0 s") << 120.0 << true << true << true << true;
        QTest::newRow("not navigating") << -1.0 << false << true << true << false;
        QTest::newRow("setting off") << -1.0 << true << false << true << false;
        QTest::newRow("no position") << -1.0 << true << true << false << false;
    }
    void theGates()
    {
        QFETCH(double, secondsAfterLast);
        QFETCH(bool, navigating);
        QFETCH(bool, enabled);
        QFETCH(bool, positioned);
        QFETCH(bool, sends);
        serve({});
        // Stands in for an earlier search at t0. Rows with a negative value leave the field empty,
        // so the time gate is open and one of the other conditions decides.
        if (secondsAfterLast >= 0)
            f.state->_lastLastMileCheck = t0;
        f.state->_navigationStarted = navigating;
        AppSettings::instance().lastMileEnabled = enabled;
        if (!positioned)
            f.state->_currentLocation.reset();
        // Rows without an earlier search carry -1; they run at t0 itself instead of a second
        // before it.
        searchAt(std::max(0.0, secondsAfterLast));
        QCOMPARE(searches().size(), sends ? 1 : 0);
        // A refused check must leave the time stamp alone. If it moved, ticks 44 s apart would
        // each start the wait anew and 120 s would never be reached.
        if (!sends && secondsAfterLast >= 0)
            QCOMPARE(f.state->_lastLastMileCheck, std::optional<QDateTime>(t0));   // not moved
    }

    void theTickStartsTheSearchOnEvery22ndTick()
    {
        serve({});
        // No search has run yet, so the time gate is open and the tick number alone makes the
        // difference between 21 and 22.
        f.state->locationTick(21);
        settled();
        QCOMPARE(searches().size(), 0);
        f.state->locationTick(22);
        settled();
        QCOMPARE(searches().size(), 1);
    }

    void aFailedSearchAlsoWaits()
    {
        f.server->on("GET", u"/api/rovento/last-mile-opportunities"_s).reply(500, QJsonObject{{"error", "down"}});
        searchAt(0);
        QCOMPARE(searches().size(), 1);
        // The time stamp is taken whether or not the search succeeds. After the 500 at 0 s the
        // check at 60 s sends nothing and the one at 120 s tries again, so a server that is down
        // is not asked on each check.
        searchAt(60);
        QCOMPARE(searches().size(), 1);
        searchAt(120);
        QCOMPARE(searches().size(), 2);
        QVERIFY(!f.state->_showLastMileSuggestion);
    }

    void theRequest_data()
    {
        QTest::addColumn<double>("radiusKm");
        QTest::addColumn<QString>("radius");
        QTest::newRow("10 km") << 10.0 << u"10000"_s;
        // 0.0125 km is 12.5 m, sent as 13. Rounding halves to the even neighbour or cutting off
        // the fraction would give 12.
        QTest::newRow("a half metre rounds away from zero") << 0.0125 << u"13"_s;
    }
    void theRequest()
    {
        QFETCH(double, radiusKm);
        QFETCH(QString, radius);
        AppSettings::instance().aiSuggestionRadiusKm = radiusKm;
        serve({});
        searchAt(0);
        QCOMPARE(searches().size(), 1);
        const FakeRequest sent = searches().first();
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer driver-token"));
        // The whole text is compared, so the order of the parameters and the way the numbers are
        // written count too: 52.5 without trailing zeros, the radius in whole metres.
        QCOMPARE(sent.path + u'?' + sent.query.toString(QUrl::FullyEncoded),
                 u"/api/rovento/last-mile-opportunities?driver_id=2&lat=52.5&lng=13.4&radius="_s + radius);
    }

    void noDriverNoRequest()
    {
        // The route would answer with a good offer, so the missing id is the one thing that stops
        // this search.
        f.fakes.preferences->remove(u"user_id"_s);
        serve({goodOffer});
        searchAt(0);
        QVERIFY(searches().isEmpty());
    }

    void whatAnAnswerShows_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<QString>("console");
        // Built from goodOffer and without a success field, so the list alone is enough for a card
        // to appear.
        const QByteArray good = QJsonDocument(QJsonObject{{"opportunities", QJsonArray{goodOffer}}}).toJson();
        QTest::newRow("a match") << 200 << good << true << QString();
        QTest::newRow("an empty list") << 200 << QByteArray(R"({"opportunities": []})") << false
                                       << u"✅ AI: No open orders nearby"_s;
        QTest::newRow("no list") << 200 << QByteArray(R"({"success": true})") << false
                                 << u"✅ AI: No open orders nearby"_s;
        // A pickup 9 km away scores 0, a detour of 18 / 40 = 45 % costs 50, and the short trip and
        // low price add nothing: -50 in all, well below the limit.
        QTest::newRow("no match above 50")
            << 200 << QJsonDocument(QJsonObject{{"opportunities", QJsonArray{candidate(7, 9000, 500, 10)}}}).toJson()
            << false << QString();
        QTest::newRow("refused") << 403 << QByteArray(R"({"error": "no"})") << false << QString();
        QTest::newRow("malformed") << 200 << QByteArray(R"({"opportunities": [)") << false
                                   << u"❌ AI suggestions error: "_s;
        // A present but wrongly typed list is an error with its own message, whereas the missing
        // list two rows further up counts as no orders.
        QTest::newRow("not a list") << 200 << QByteArray(R"({"opportunities": {"a": 1}})") << false
                                    << u"❌ AI suggestions error: opportunities is not a list"_s;
    }
    void whatAnAnswerShows()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, offered);
        QFETCH(QString, console);
        f.server->on("GET", u"/api/rovento/last-mile-opportunities"_s).replyRaw(status, body);
        // Set up before the search so that it catches what the search prints. A row with an empty
        // console text just skips the comparison; it does not claim that nothing was printed.
        ConsoleCapture capture;
        QSignalSpy changed(f.state.get(), &NavigationModalState::changed);
        searchAt(0);
        QCOMPARE(f.state->_showLastMileSuggestion, offered);
        QCOMPARE(f.state->_lastMileSuggestion.has_value(), offered);
        if (offered) {
            QCOMPARE(f.state->_lastMileSuggestion->value("order_id"_L1), QJsonValue(42));
            // 100 for the near pickup, 80 for the 5 % detour, 60 for the 6 km trip and 60 for the
            // price of 120. The score is written into the suggestion itself.
            QCOMPARE(f.state->_lastMileSuggestion->value("score"_L1).toDouble(), 300.0);
            QVERIFY(f.fakes.haptics->events.contains(u"medium"_s));
            QVERIFY(!changed.isEmpty());
        }
        if (!console.isEmpty())
            QVERIFY2(capture.all().contains(console), qPrintable(capture.all()));
        QVERIFY(!capture.all().contains(u"Kastanienallee"_s));   // no body on the console

        // A card already shown stays when a later search finds nothing; a new match replaces it.
        const QJsonObject shown = candidate(99, 1500, 3000, 80);
        offer(shown);
        // Exactly 120 s after the first search, the earliest moment at which a second one is sent.
        // Without it the card would stay for the wrong reason.
        searchAt(120);
        if (offered)
            QCOMPARE(f.state->_lastMileSuggestion->value("order_id"_L1), QJsonValue(42));
        else
            QCOMPARE(f.state->_lastMileSuggestion, std::optional<QJsonObject>(shown));
        QVERIFY(f.state->_showLastMileSuggestion);
    }

    void skipHidesAndTheOrderCanComeAgain()
    {
        serve({goodOffer});
        searchAt(0);
        QVERIFY(f.state->_showLastMileSuggestion);
        // Drops the "medium" left by the search, so the comparison below sees just what Skip
        // causes.
        f.fakes.haptics->events.clear();
        f.state->_declineLastMileOrder();
        QVERIFY(!f.state->_showLastMileSuggestion);
        QVERIFY(!f.state->_lastMileSuggestion);
        QCOMPARE(f.fakes.haptics->events, QStringList{u"light"_s});
        QCOMPARE(f.server->requests().size(), 1);   // nothing sent for Skip
        // The same order is offered again because skipping keeps no record of it. The time is past
        // the 120 s wait that began with the first search.
        searchAt(132);
        QCOMPARE(f.state->_lastMileSuggestion->value("order_id"_L1), QJsonValue(42));
    }

    // --- scoring ------------------------------------------------------------------------------

    void scoringPoints_data()
    {
        QTest::addColumn<double>("toPickup");
        QTest::addColumn<double>("detour");
        QTest::addColumn<double>("trip");
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("points");
        // The rows together give the scale. Pickup: 100 below 2000 m, 50 below 5000 m, then 0.
        // Detour: 80 below 10 %, 40 at 10 %, -50 at 20 %. Trip: 60 above 5000 m, 30 above 2000 m,
        // else 0. Price: 60 above 100, 20 above 50, else 0. Here that is 100 + 80 + 60 + 60 = 300.
        QTest::newRow("the most") << 1500.0 << 5.0 << 6000.0 << 120.0 << 300.0;
        QTest::newRow("the least") << 5000.0 << 20.0 << 2000.0 << 50.0 << -50.0;
        // A detour of 20 % costs 50 points and the empty trip and price add none, so the expected
        // value shows the pickup's share: 50 - 50 = 0 here, 100 - 50 = 50 in the next row.
        QTest::newRow("pickup at 2000 m") << 2000.0 << 20.0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("pickup just under 2000 m") << 1999.9 << 20.0 << 0.0 << 0.0 << 50.0;
        QTest::newRow("pickup at 4999 m") << 4999.0 << 20.0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("detour 10 %") << 9000.0 << 10.0 << 0.0 << 0.0 << 40.0;
        QTest::newRow("detour 9.99 %") << 9000.0 << 9.99 << 0.0 << 0.0 << 80.0;
        // Not-a-number fails each comparison with a limit, so it has to fall through to the worst
        // class, -50, and must not count as a small detour.
        QTest::newRow("detour no number") << 9000.0 << std::nan("") << 0.0 << 0.0 << -50.0;
        QTest::newRow("trip 5000 m") << 9000.0 << 20.0 << 5000.0 << 0.0 << -20.0;
        // With the pickup at 9 km and the detour at 20 % the rest starts from -50. A tenth of a
        // metre over the limit lifts the trip from 30 to 60 points: -50 + 60 = 10, against -20 at
        // exactly 5000 m.
        QTest::newRow("trip 5000.1 m") << 9000.0 << 20.0 << 5000.1 << 0.0 << 10.0;
        QTest::newRow("trip 2000.1 m") << 9000.0 << 20.0 << 2000.1 << 0.0 << -20.0;
        QTest::newRow("price 100") << 9000.0 << 20.0 << 0.0 << 100.0 << -30.0;
        QTest::newRow("price 100.01") << 9000.0 << 20.0 << 0.0 << 100.01 << 10.0;
        QTest::newRow("price 50.01") << 9000.0 << 20.0 << 0.0 << 50.01 << -30.0;
    }
    void scoringPoints()
    {
        QFETCH(double, toPickup);
        QFETCH(double, detour);
        QFETCH(double, trip);
        QFETCH(double, price);
        QFETCH(double, points);
        QCOMPARE(LastMileRules::scorePoints(toPickup, detour, trip, price), points);
    }

    void bestMatch_data()
    {
        QTest::addColumn<QJsonArray>("opportunities");
        QTest::addColumn<double>("targetNorth");   // metres from the driver to the target
        QTest::addColumn<QJsonValue>("chosen");    // null: none
        QTest::addColumn<double>("score");
        QTest::addColumn<int>("errors");
        // 1 km back and a target 6 2/3 km ahead: a detour of 30 %.
        QTest::newRow("exactly 50 is not offered")
            << QJsonArray{candidate(1, 1000, 1500, 40)} << 20000.0 / 3 << QJsonValue() << 0.0 << 0;
        // 100 for the pickup, -50 for the 30 % detour, 0 for the trip of 1500 m and 20 for a price
        // above 50 make 70. The row before has a price of 40, which adds nothing and leaves
        // exactly 50, and the limit must be passed, not just met.
        QTest::newRow("70 is offered") << QJsonArray{candidate(1, 1000, 1500, 60)} << 20000.0 / 3 << QJsonValue(1)
                                       << 70.0 << 0;
        // Orders 2 and 3 both score 300. A later entry replaces the best so far if it scores more,
        // not if it scores the same, so order 2 stays.
        QTest::newRow("the best of several, first among equals")
            << QJsonArray{candidate(1, 3000, 3000, 60), candidate(2, 1000, 6000, 120), candidate(3, 1000, 6000, 120)}
            << 40000.0 << QJsonValue(2) << 300.0 << 0;
        // A latitude that is missing or 0 marks an entry without a position. Such entries are
        // passed over with no line on the console, hence 0 errors, unlike the wrongly typed ones
        // below.
        QJsonObject noPickupLat = goodOffer;
        noPickupLat.remove(u"pickup_lat"_s);
        QJsonObject zeroDeliveryLat = goodOffer;
        zeroDeliveryLat[u"delivery_lat"_s] = 0.0;
        QTest::newRow("no pickup latitude or a delivery latitude of 0: left out silently")
            << QJsonArray{noPickupLat, zeroDeliveryLat} << 40000.0 << QJsonValue() << 0.0 << 0;
        QJsonObject zeroLng = candidate(5, 1000, 6000, 120);
        zeroLng[u"pickup_lng"_s] = 0.0;
        // The pickup then lies on the prime meridian, far off: 0 - 50 + 60 + 60.
        QTest::newRow("a pickup longitude of 0 is scored") << QJsonArray{zeroLng} << 40000.0 << QJsonValue(5)
                                                           << 70.0 << 0;
        // The pickup moves to 52 degrees while the delivery stays where it was, so the score is no
        // longer the usual one. The -1 tells bestMatch() not to compare it; the row is about the
        // whole number being accepted.
        QJsonObject integerLat = candidate(6, 1000, 6000, 120);
        integerLat[u"pickup_lat"_s] = 52;
        QTest::newRow("an integer latitude is a coordinate") << QJsonArray{integerLat} << 40000.0 << QJsonValue(6)
                                                             << -1.0 << 0;
        // Four faulty entries stand before the good one: a latitude as text, a price as text, a
        // latitude of 95, beyond the pole, and a bare number instead of an object. Each prints one
        // line, and the loop goes on to order 8.
        QJsonObject textLat = goodOffer;
        textLat[u"pickup_lat"_s] = u"52.49"_s;
        QJsonObject textPrice = candidate(7, 1000, 6000, u"120"_s);
        QJsonObject offGlobe = goodOffer;
        offGlobe[u"delivery_lat"_s] = 95.0;
        QTest::newRow("text, off the globe: printed and left out, the rest scored")
            << QJsonArray{textLat, textPrice, offGlobe, 17, candidate(8, 1000, 6000, 120)} << 40000.0
            << QJsonValue(8) << 300.0 << 4;
        // The distance to the target is 0, so the detour would be a division by zero. It scores
        // like the worst detour: 100 - 50 + 60 + 60 = 170.
        QTest::newRow("standing on the target: no detour, -50")
            << QJsonArray{candidate(9, 1000, 6000, 120)} << 0.0 << QJsonValue(9) << 170.0 << 0;
    }
    void bestMatch()
    {
        QFETCH(QJsonArray, opportunities);
        QFETCH(double, targetNorth);
        QFETCH(QJsonValue, chosen);
        QFETCH(double, score);
        QFETCH(int, errors);
        ConsoleCapture capture;
        f.state->_deliveryLocation = northOf(driverAt, targetNorth);
        const std::optional<QJsonObject> best = f.state->_findBestLastMileMatch(opportunities);
        // Counts the printed lines, so that an entry dropped in silence and one dropped with a
        // message can be told apart.
        QCOMPARE(capture.lines().filter(u"Error scoring opportunity: "_s).size(), errors);
        if (chosen.isNull()) {
            QVERIFY(!best);
            return;
        }
        QVERIFY(best);
        QCOMPARE(best->value("order_id"_L1), chosen);
        if (score >= 0)
            QCOMPARE(best->value("score"_L1).toDouble(), score);
        // The copy keeps the entry and adds the measures.
        QCOMPARE(best->value("pickup_street"_L1), QJsonValue(u"Potsdamer Platz 1"_s));
        QVERIFY(best->value("distanceToPickup"_L1).isDouble());
        QVERIFY(best->value("pickupToDelivery"_L1).isDouble());
        // Standing on the target there is no percentage, and JSON cannot hold not-a-number, so the
        // key is left out instead of being written with an empty value.
        QCOMPARE(best->contains("detourPercentage"_L1), targetNorth != 0);
    }

    void theTargetFollowsThePhase_data()
    {
        QTest::addColumn<NavigationPhase>("phase");
        QTest::addColumn<double>("score");
        // The pickup target is the driver's own position (no detour: 170); the delivery target
        // lies 40 km ahead (a 5 % detour: 300).
        QTest::newRow("toPickup") << NavigationPhase::toPickup << 170.0;
        QTest::newRow("multiOrderPickups") << NavigationPhase::multiOrderPickups << 170.0;
        QTest::newRow("atPickup") << NavigationPhase::atPickup << 300.0;
        QTest::newRow("toDelivery") << NavigationPhase::toDelivery << 300.0;
        QTest::newRow("multiOrderDeliveries") << NavigationPhase::multiOrderDeliveries << 300.0;
    }
    void theTargetFollowsThePhase()
    {
        QFETCH(NavigationPhase, phase);
        QFETCH(double, score);
        f.state->_currentPhase = phase;
        // Makes the two possible targets give different scores, so the score alone shows which of
        // them was used. The delivery location is the one driving() set, 40 km ahead.
        f.state->_pickupLocation = driverAt;
        const std::optional<QJsonObject> best = f.state->_findBestLastMileMatch({goodOffer});
        QVERIFY(best);
        QCOMPARE(best->value("score"_L1).toDouble(), score);
    }

    // --- the keypad ---------------------------------------------------------------------------

    void keypad_data()
    {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<QString>("shown");
        // Amounts are whole cents, filled from the right: each digit multiplies by ten and adds
        // itself, so 1, 2, 5 runs 1, 12, 125, shown as 1.25.
        QTest::newRow("1 2 5") << qint64(0) << QStringList{"1", "2", "5"} << qint64(125) << u"1.25 $"_s;
        QTest::newRow("then 00") << qint64(125) << QStringList{"00"} << qint64(12500) << u"125.00 $"_s;
        // Delete divides by ten and drops the remainder, so it takes back one digit, even after
        // the 00 key added two.
        QTest::newRow("then delete") << qint64(12500) << QStringList{"⌫"} << qint64(1250) << u"12.50 $"_s;
        QTest::newRow("delete on 0") << qint64(0) << QStringList{"⌫"} << qint64(0) << u"0.00 $"_s;
        QTest::newRow("0 first") << qint64(0) << QStringList{"0", "0"} << qint64(0) << u"0.00 $"_s;
        // 9'999'999 × 10 + 9 gives exactly the cap of 99'999'999 cents, which is still accepted.
        QTest::newRow("up to the cap") << qint64(9'999'999) << QStringList{"9"} << qint64(99'999'999)
                                       << u"999999.99 $"_s;
        QTest::newRow("no digit past the cap") << qint64(99'999'999) << QStringList{"9", "0", "00"}
                                               << qint64(99'999'999) << u"999999.99 $"_s;
        // 1'000'000 × 100 would be 100'000'000, one cent over the cap. The key is then ignored as
        // a whole; it does not add a single zero instead.
        QTest::newRow("00 that would pass the cap") << qint64(1'000'000) << QStringList{"00"} << qint64(1'000'000)
                                                    << u"10000.00 $"_s;
        QTest::newRow("00 just under it") << qint64(999'999) << QStringList{"00"} << qint64(99'999'900)
                                          << u"999999.00 $"_s;
        // "12" is not read as two digits: keys other than the ten digits, 00 and delete leave the
        // amount as it is.
        QTest::newRow("unknown key") << qint64(12) << QStringList{"+", "", "12"} << qint64(12) << u"0.12 $"_s;
    }
    void keypad()
    {
        QFETCH(qint64, start);
        QFETCH(QStringList, keys);
        QFETCH(qint64, cents);
        QFETCH(QString, shown);
        qint64 amount = start;
        // Feeds each result into the next press. pressKey() holds no state of its own, so a row
        // can start from any amount.
        for (const QString &key : keys)
            amount = LastMileRules::pressKey(amount, key);
        QCOMPARE(amount, cents);
        QCOMPARE(LastMileRules::amountText(amount), shown);
    }

    void cardTexts()
    {
        const LastMileOpportunityRecord full(goodOffer);
        // The card leaves out the country, the sheet further down adds it. The delivery parts come
        // out of the JSON text in deliveryAddress.
        QCOMPARE(LastMileRules::cardPickupText(full), u"Potsdamer Platz 1, Berlin"_s);
        QCOMPARE(LastMileRules::cardDeliveryText(full), u"Kastanienallee 12, Berlin"_s);
        QCOMPARE(LastMileRules::sheetPickupText(full), u"Potsdamer Platz 1, Berlin, Germany"_s);
        QCOMPARE(LastMileRules::sheetDeliveryText(full), u"Kastanienallee 12, Berlin, Germany"_s);
        // A postcode given as a number is still put before the city, and the delivery address may
        // also be a real object instead of text.
        const LastMileOpportunityRecord cityOnly(QJsonObject{{"pickup_city", "Berlin"}, {"pickup_zip", 10785},
                                                             {"pickup_country", "Germany"},
                                                             {"deliveryAddress", QJsonObject{{"city", "Potsdam"}}}});
        QCOMPARE(LastMileRules::cardPickupText(cityOnly), u"10785 Berlin"_s);
        QCOMPARE(LastMileRules::sheetPickupText(cityOnly), u"10785 Berlin, Germany"_s);
        QCOMPARE(LastMileRules::cardDeliveryText(cityOnly), u"Potsdam"_s);
        // Address text that cannot be parsed gives an empty string, so raw JSON does not end up on
        // the card.
        const LastMileOpportunityRecord broken(QJsonObject{{"deliveryAddress", "{not json"}});
        QCOMPARE(LastMileRules::cardDeliveryText(broken), QString());
        QCOMPARE(LastMileRules::sheetPickupText(broken), QString());
        // 12.5 is rounded up to 13, and a detour that is not a number is shown as a dash.
        QCOMPARE(LastMileRules::detourText(12.5), u"+13%"_s);
        QCOMPARE(LastMileRules::detourText(std::nan("")), u"–"_s);
        QCOMPARE(LastMileRules::detourColour(14.9), AccentColors::systemGreen);
        // The limits belong to the worse colour: 14.9 is green, 15 already orange and 25 already
        // red. An unknown detour takes red, in line with its score.
        QCOMPARE(LastMileRules::detourColour(15), AccentColors::systemOrange);
        QCOMPARE(LastMileRules::detourColour(25), AccentColors::systemRed);
        QCOMPARE(LastMileRules::detourColour(std::nan("")), AccentColors::systemRed);
    }

    // --- the submission -----------------------------------------------------------------------

    void theSubmission_data()
    {
        QTest::addColumn<int>("auctionsStatus");
        QTest::addColumn<QByteArray>("auctions");
        QTest::addColumn<int>("bidStatus");        // the answer of the bid on auction 17
        QTest::addColumn<QJsonValue>("bidAnswer");
        QTest::addColumn<int>("acceptStatus");
        QTest::addColumn<QString>("sentTo");       // empty: neither bid nor acceptance
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<QString>("notice");
        // Ids may arrive as text or as numbers. The entry for order 41 comes first, so taking the
        // first auction without comparing orders would bid on number 3.
        const QByteArray listed = R"([{"id": 3, "order_id": 41}, {"id": "17", "order_id": "42"}])";
        const QByteArray wrapped = R"({"auctions": [{"id": 17, "order_id": 42}]})";
        const QString bidPath = u"/api/auctions/17/bid"_s;
        const QString acceptPath = u"/api/rovento/accept-order/42"_s;
        const QJsonObject placed{{"success", true}};
        const QString failed = u"Bid failed. Please try again."_s;
        QTest::newRow("a bid in a listed auction (text ids)")
            << 200 << listed << 201 << QJsonValue(placed) << 0 << bidPath << true
            << u"Bid submitted for Order #42 $12.50 🎯"_s;
        QTest::newRow("a bid in a wrapped list")
            << 200 << wrapped << 200 << QJsonValue(placed) << 0 << bidPath << true
            << u"Bid submitted for Order #42 $12.50 🎯"_s;
        // A 200 whose body says success false is a failure, and the driver sees the general text,
        // not the server's "Bid too low". The next row is the reverse: a body that says success
        // does not save a 409.
        QTest::newRow("a bid refused by success false")
            << 200 << wrapped << 200 << QJsonValue(QJsonObject{{"success", false}, {"error", "Bid too low"}}) << 0
            << bidPath << false << failed;
        QTest::newRow("a bid answered 409") << 200 << wrapped << 409 << QJsonValue(placed) << 0 << bidPath << false
                                            << failed;
        // The list was read but holds nothing for order 42, which is what opens the way to direct
        // acceptance.
        QTest::newRow("no auction: accepted directly")
            << 200 << QByteArray(R"([{"id": 3, "order_id": 41}])") << 0 << QJsonValue() << 200 << acceptPath << true
            << u"Order Accepted #42 $12.50 🎯"_s;
        // The bid's path needs a numeric auction id. An entry that has none is treated as if the
        // order had no auction.
        QTest::newRow("an auction id of letters: accepted directly")
            << 200 << QByteArray(R"([{"id": "abc", "order_id": 42}])") << 0 << QJsonValue() << 200 << acceptPath
            << true << u"Order Accepted #42 $12.50 🎯"_s;
        // Acceptance counts as done with 200, while a bid also succeeds with 201, as the first row
        // shows.
        QTest::newRow("an acceptance answered 201 fails")
            << 200 << QByteArray("[]") << 0 << QJsonValue() << 201 << acceptPath << false << failed;
        // A lookup that fails does not show that the order has no auction, so accepting directly
        // would be a guess. The acceptance route would answer 200 here, which makes a wrongly sent
        // request visible.
        QTest::newRow("auctions refused: nothing accepted")
            << 503 << QByteArray(R"({"error": "down"})") << 0 << QJsonValue() << 200 << QString() << false << failed;
        QTest::newRow("auctions malformed") << 200 << QByteArray("[{") << 0 << QJsonValue() << 200 << QString()
                                            << false << failed;
        // An object without an auctions list is an unreadable answer, not an empty list, and so
        // must not lead to an acceptance either.
        QTest::newRow("auctions without a list") << 200 << QByteArray(R"({"success": true})") << 0 << QJsonValue()
                                                 << 200 << QString() << false << failed;
    }
    void theSubmission()
    {
        QFETCH(int, auctionsStatus);
        QFETCH(QByteArray, auctions);
        QFETCH(int, bidStatus);
        QFETCH(QJsonValue, bidAnswer);
        QFETCH(int, acceptStatus);
        QFETCH(QString, sentTo);
        QFETCH(bool, succeeds);
        QFETCH(QString, notice);
        f.server->on("GET", u"/api/auctions/active"_s).replyRaw(auctionsStatus, auctions);
        // Rows that expect no bid hold 0, which is no HTTP status; 500 takes its place so that a
        // stray bid would fail.
        f.server->on("POST", u"/api/auctions/:id/bid"_s).reply(bidStatus ? bidStatus : 500, bidAnswer);
        f.server->on("POST", u"/api/rovento/accept-order/:id"_s).reply(acceptStatus, QJsonObject{{"success", true}});
        // Needed because _submitAiBid() does nothing unless an offer is shown, see
        // nothingWithoutAnOffer().
        offer(goodOffer);
        QSignalSpy notices(f.state.get(), &NavigationModalState::notice);
        ConsoleCapture capture;
        finish(f.state->_submitAiBid(12.5, goodOffer));

        const QList<FakeRequest> lookups = f.server->requests("GET", u"/api/auctions/active"_s);
        QCOMPARE(lookups.size(), 1);
        QCOMPARE(lookups.first().query.toString(QUrl::FullyEncoded), u"driver_id=2"_s);
        QCOMPARE(lookups.first().header("Authorization"), QByteArray("Bearer driver-token"));
        // Gathers the POSTs to whatever path, so that a bid followed by an acceptance, or a
        // request sent twice, shows up in the count.
        QList<FakeRequest> posts;
        for (const FakeRequest &request : f.server->requests()) {
            if (request.method == "POST")
                posts << request;
        }
        QCOMPARE(posts.size(), sentTo.isEmpty() ? 0 : 1);
        if (!sentTo.isEmpty()) {
            const FakeRequest &post = posts.first();
            QCOMPARE(post.path, sentTo);
            QCOMPARE(post.header("Content-Type"), QByteArray("application/json"));
            const QJsonObject body = post.jsonObject();
            QCOMPARE(body.value("driver_id"_L1), QJsonValue(2));
            QCOMPARE(body.value("bid_amount"_L1).toDouble(), 12.5);
            if (sentTo.endsWith(u"/bid"_s)) {
                // Compares the keys in the order they were sent, which needs the raw body: a
                // QJsonObject would list them sorted.
                QCOMPARE(post.jsonKeys(), (QStringList{"driver_id", "driver_username", "bid_amount", "price_mode",
                                                       "vehicle_type", "message"}));
                QCOMPARE(body.value("driver_username"_L1), QJsonValue(u"demo-driver"_s));
                QCOMPARE(body.value("price_mode"_L1), QJsonValue(u"total"_s));
                QCOMPARE(body.value("vehicle_type"_L1), QJsonValue(u"truck"_s));
                QCOMPARE(body.value("message"_L1), QJsonValue(u"AI suggestion during navigation"_s));
            } else {
                QCOMPARE(post.jsonKeys(), (QStringList{"driver_id", "accepted_via", "bid_amount"}));
                QCOMPARE(body.value("accepted_via"_L1), QJsonValue(u"ai_suggestion"_s));
            }
        }
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().at(0).value<NotificationType>(),
                 succeeds ? NotificationType::success : NotificationType::error);
        QCOMPARE(notices.first().at(1).toString(), notice);
        // Success hides the offer; a failure keeps it for another try or Skip.
        QCOMPARE(f.state->_showLastMileSuggestion, !succeeds);
        QCOMPARE(f.state->_lastMileSuggestion.has_value(), !succeeds);
        // The strong vibration confirms a bid or acceptance that went through; a failure must not
        // feel the same.
        QCOMPARE(f.fakes.haptics->events.contains(u"heavy"_s), succeeds);
        if (!succeeds)
            QVERIFY(capture.all().contains(u"❌ AI bid error: "_s));
    }

    void aTimeOutFailsAndKeepsTheOffer()
    {
        // The very first step gets no answer, so neither a bid nor an acceptance can follow and
        // just the time-out ends the task.
        f.server->on("GET", u"/api/auctions/active"_s).noAnswer();
        offer(goodOffer);
        QSignalSpy notices(f.state.get(), &NavigationModalState::notice);
        finish(f.state->_submitAiBid(12.5, goodOffer));
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().at(0).value<NotificationType>(), NotificationType::error);
        QVERIFY(f.state->_showLastMileSuggestion);
        // The order is free again: another try goes out.
        QVERIFY(!f.state->lastMileBidInFlight(u"42"_s));
    }

    void twoTapsSendOneRequest()
    {
        f.server->on("GET", u"/api/auctions/active"_s).delay(200ms).reply(200, QJsonArray{});
        f.server->on("POST", u"/api/rovento/accept-order/:id"_s).reply(200, QJsonObject{{"success", true}});
        offer(goodOffer);
        QSignalSpy notices(f.state.get(), &NavigationModalState::notice);
        // Both calls are made before the event loop runs again, so the second finds the first
        // still in flight. The 200 ms delay keeps the order marked as busy, and the second call
        // sends no lookup of its own.
        f.state->_submitAiBid(12.5, goodOffer);
        f.state->_submitAiBid(12.5, goodOffer);
        settled();
        QCOMPARE(f.server->requests("GET", u"/api/auctions/active"_s).size(), 1);
        QCOMPARE(f.server->requests("POST", u"/api/rovento/accept-order/42"_s).size(), 1);
        QCOMPARE(notices.size(), 1);
    }

    void theSheetsOrderCountsNotTheNewestCard()
    {
        f.server->on("GET", u"/api/auctions/active"_s).reply(200, QJsonArray{});
        f.server->on("POST", u"/api/rovento/accept-order/:id"_s).reply(200, QJsonObject{{"success", true}});
        // A later search put order 99 on the card while the sheet for 42 was open.
        offer(candidate(99, 1000, 6000, 120));
        // The order to accept comes from the suggestion handed in, not from the one in the state.
        // Reading the field instead would accept 99 at the price typed for 42.
        finish(f.state->_submitAiBid(12.5, goodOffer));
        QCOMPARE(f.server->requests("POST", u"/api/rovento/accept-order/42"_s).size(), 1);
        QVERIFY(f.server->requests("POST", u"/api/rovento/accept-order/99"_s).isEmpty());
    }

    void nothingWithoutAnOffer()
    {
        f.server->on("GET", u"/api/auctions/active"_s).reply(200, QJsonArray{});
        // With no offer in the state the call ends before the lookup, so not even the GET is sent.
        finish(f.state->_submitAiBid(12.5, goodOffer));
        QVERIFY(f.server->requests().isEmpty());
    }

    void closingTheScreenMidRequest()
    {
        // The delays keep both the bid's lookup and the search open until the screen has been
        // disposed of.
        f.server->on("GET", u"/api/auctions/active"_s).delay(300ms).reply(200, QJsonArray{});
        f.server->on("POST", u"/api/rovento/accept-order/:id"_s).reply(200, QJsonObject{{"success", true}});
        f.server->on("GET", u"/api/rovento/last-mile-opportunities"_s)
            .delay(300ms)
            .reply(200, QJsonObject{{"opportunities", QJsonArray{goodOffer}}});
        offer(candidate(99, 1000, 6000, 120));
        QSignalSpy notices(f.state.get(), &NavigationModalState::notice);
        f.state->_submitAiBid(12.5, goodOffer);
        f.state->checkLastMileOpportunities();
        // Both requests must have arrived before dispose(); the test is about answers that come
        // too late, not about requests that were held back.
        QVERIFY(waitUntil([&] { return f.server->requests().size() == 2; }));
        f.state->dispose();
        f.fakes.haptics->events.clear();
        settled();
        // The empty auction list would normally lead on to accepting order 42. After dispose() the
        // chain stops at the lookup's answer.
        QVERIFY(f.server->requests("POST", u"/api/rovento/accept-order/42"_s).isEmpty());
        QVERIFY(notices.isEmpty());
        QVERIFY(f.fakes.haptics->events.isEmpty());
        // The search was answered with order 42, but a disposed state takes in nothing more, so
        // the old card's order is still there.
        QCOMPARE(f.state->_lastMileSuggestion->value("order_id"_L1), QJsonValue(99));
    }

    // --- on the screen ------------------------------------------------------------------------

    void theCardAndTheBidSheet()
    {
        f.server->on("GET", u"/api/auctions/active"_s).reply(200, QJsonArray{});
        f.server->on("POST", u"/api/rovento/accept-order/:id"_s).reply(200, QJsonObject{{"success", true}});
        // The screen's map takes its tiles from the development backend on this machine, never
        // from an outside service, and keeps them in memory.
        MapTileLoader::shared().setDiskDirectory({});
        // These must be set before the screen is built, as it starts loading while it opens.
        ApiConfig::setDevelopmentBuildForTesting(true);
        ApiConfig::setCandidatesForTesting({}, {f.server->origin()});
        ApiConfig::setBaseUrlForTesting(f.server->origin());
        // A 404 answers each tile request at once, so the map needs no real tiles and no loads
        // stay open.
        f.server->on("GET", u"/tiles/*"_s).reply(404, QJsonObject{});
        NavigatorWindow shown(QSize(500, 900));
        auto *screen = new NavigationModal(std::make_shared<DriverOrderRecord>(QJsonObject{{"order_id", 7106}}),
                                           nullptr, nullptr);
        // Turns null when the screen is deleted, which is how the end of the test sees that
        // closing really destroyed it.
        QPointer<NavigationModal> guard(screen);
        NavigationModal::open(shown.page, screen);
        settle(*shown.navigator);
        NavigationModalState &state = *screen->state();
        // Start-up has to finish before the fields are overwritten, or a late step of it could
        // replace the position and phase set below.
        QVERIFY(waitUntil([&] { return state.startUpFinished(); }));
        state._currentLocation = driverAt;
        state._deliveryLocation = northOf(driverAt, 40'000);
        state._currentPhase = NavigationPhase::toDelivery;
        // The suggestion goes through the matching because the card shows measures that goodOffer
        // lacks; the detour chip reads the percentage added there.
        QJsonObject suggestion = *state._findBestLastMileMatch({goodOffer});
        state._lastMileSuggestion = suggestion;
        state._showLastMileSuggestion = true;
        // The fields were set from outside, so the signal has to be emitted by hand for the screen
        // to rebuild itself.
        emit state.changed();

        QWidget *card = screen->findChild<QWidget *>(u"lastMileCard"_s);
        QVERIFY(card);
        QVERIFY(waitUntil([&] { return bool(card->isVisible()); }));
        QCOMPARE(card->mapTo(screen, QPoint()).y(), qRound(screen->height() * 0.35));
        QCOMPARE(card->findChild<VelkaroText *>(u"lastMileOrderNumber"_s)->text(), u"Order #42"_s);
        const QWidget *detour = card->findChild<QWidget *>(u"lastMileDetourChip"_s);
        // 1 km back and 1 km forth over the 40 km to the target: 2 / 40 = 5 %.
        QCOMPARE(detour->findChild<VelkaroText *>(u"chipValue"_s)->text(), u"+5%"_s);

        // Skip hides the card.
        card->findChild<VelkaroButton *>(u"lastMileSkip"_s)->click();
        QVERIFY(!state._showLastMileSuggestion);
        QVERIFY(waitUntil([&] { return bool(!screen->findChild<QWidget *>(u"lastMileCard"_s)); }));

        // Place Bid opens the sheet at 0, with Submit Bid off until an amount is typed.
        state._lastMileSuggestion = suggestion;
        state._showLastMileSuggestion = true;
        emit state.changed();
        // The first card was removed after Skip, so its pointer is dead and the new card must be
        // looked up again.
        card = screen->findChild<QWidget *>(u"lastMileCard"_s);
        QVERIFY(card);
        card->findChild<VelkaroButton *>(u"lastMilePlaceBid"_s)->click();
        QWidget *sheet = nullptr;
        QVERIFY(waitUntil([&] {
            sheet = shown.window->findChild<QWidget *>(u"lastMileBidSheet"_s);
            return sheet && sheet->isVisible();
        }));
        auto *submit = sheet->findChild<VelkaroButton *>(u"lastMileSubmitBid"_s);
        auto *amount = sheet->findChild<VelkaroText *>(u"lastMileAmount"_s);
        QCOMPARE(amount->text(), u"0.00 $"_s);
        QVERIFY(!submit->isActive());
        // The four keys run through 1, 12, 125 to 1250 cents, so the sheet shows 12.50 and Submit
        // Bid comes on.
        for (const QString &key : {u"1"_s, u"2"_s, u"5"_s, u"0"_s}) {
            auto *tap = sheet->findChild<VelkaroTap *>(u"lastMileKey-"_s + key);
            QVERIFY(tap);
            QTest::mouseClick(tap, Qt::LeftButton, {}, tap->rect().center());
        }
        QCOMPARE(amount->text(), u"12.50 $"_s);
        QVERIFY(submit->isActive());
        QSignalSpy notices(&state, &NavigationModalState::notice);
        // Two clicks in a row, as from an impatient driver. The auction list is empty, so the
        // order is accepted directly, and one acceptance is expected.
        submit->click();
        submit->click();
        QVERIFY(waitUntil([&] { return f.server->requests("POST", u"/api/rovento/accept-order/42"_s).size() == 1; }));
        QVERIFY(waitUntil([&] { return bool(!shown.window->findChild<QWidget *>(u"lastMileBidSheet"_s)); }));
        // The banner itself lasts only a scaled moment on the fake clock: its notice tells.
        QVERIFY(waitUntil([&] { return !notices.isEmpty(); }));
        QCOMPARE(notices.first().at(1).toString(), u"Order Accepted #42 $12.50 🎯"_s);
        QVERIFY(waitUntil([&] { return bool(!screen->findChild<QWidget *>(u"lastMileCard"_s)); }));

        // A sheet still open when the screen goes closes with it.
        state._lastMileSuggestion = suggestion;
        state._showLastMileSuggestion = true;
        emit state.changed();
        // Opened straight from the state, without going through the card's button, since just the
        // closing matters here.
        state._showBidBottomSheet();
        QVERIFY(waitUntil([&] { return shown.window->findChild<QWidget *>(u"lastMileBidSheet"_s); }));
        screen->closeScreen();
        // The state belongs to the screen, so the reference to it must not be used from here on.
        QVERIFY(waitUntil([&] { return !guard; }));
        QVERIFY(waitUntil([&] { return !shown.window->findChild<QWidget *>(u"lastMileBidSheet"_s); }));
        settled();
        // The tile loader is shared and outlives the screen. Waiting until it is idle keeps its
        // requests from running into the tear-down of the server they go to.
        QVERIFY(waitUntil([] { return !MapTileLoader::shared().isBusy(); }, 10s));
    }
};

QTEST_MAIN(TestDriverLastMile)
#include "tst_driver_last_mile.moc"
