// The navigation screen's route and guidance rules as tables: manoeuvre texts, the offline
// stand-in route and its texts (short and long), duration texts, the straight-line estimate,
// banner texts in both units, the banner's split into figure and line, its icon, route runs,
// marker groups, trip progress and the map-app addresses.
#include "modules/rovento/navigation/navigation_guidance_rules.h"
#include "modules/rovento/navigation/navigation_route_rules.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "support/fake_platform.h"

#include <QRandomGenerator>
#include <QTest>
#include <cmath>

using namespace Qt::Literals::StringLiterals;
namespace Route = NavigationRouteRules;
namespace Guide = NavigationGuidanceRules;

// Checks two sets of plain functions, NavigationRouteRules and NavigationGuidanceRules, without
// building a screen. Most tests come in pairs: the slot ending in _data fills a table, and Qt Test
// runs the slot of the same name once for each row, which reads its columns with QFETCH. Column
// names and types must match between the two, or the fetch fails at run time. The state shared
// between tests is the loaded language and the settings; the rest is passed in as arguments.
class TestDriverNavigationGuidance : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before the first test. The expected texts in the tables are English, so the
    // language is fixed here instead of being taken from the machine.
    void initTestCase()
    {
        FakePlatform::install();
        AppLocalizationsDelegate::load(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // Qt Test calls this before each test and again before each table row, so a setting changed in
    // one row cannot reach the next.
    void init()
    {
        // The offline and preview builders take no unit argument, yet their expected texts are in
        // km and m. The banner functions get their unit through the metric argument instead.
        AppSettings::instance().setRoventoDistanceUnit(u"Kilometers"_s);
        AppSettings::instance().setRoventoNumberFormat(u"1,234.56"_s);
    }

    // The type decides first, and a modifier or the instruction text counts just for some types.
    // For a turn the modifier goes before the text: "sharp right" with the text "Go on" still
    // gives "Turn Right".
    void manoeuvreTexts_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("modifier");
        QTest::addColumn<QString>("instruction");
        QTest::addColumn<QString>("expected");
        QTest::newRow("depart") << "depart" << "" << "Head north" << "Start your journey";
        QTest::newRow("slight left by modifier") << "turn" << "slight left" << "" << "Turn Left";
        QTest::newRow("sharp right by modifier") << "turn" << "sharp right" << "Go on" << "Turn Right";
        QTest::newRow("straight modifier") << "turn" << "straight" << "" << "Continue Straight";
        // "uturn" names neither left, right nor straight, and there is no text to fall back on, so
        // the bare word "Turn" is left.
        QTest::newRow("u-turn, no text") << "turn" << "uturn" << "" << "Turn";
        // With no modifier the side is looked for in the text, whatever its capitals. The next row
        // has no side in either place and keeps the instruction as it came.
        QTest::newRow("turn by text") << "turn" << "" << "Bear LEFT here" << "Turn Left";
        QTest::newRow("turn other text") << "turn" << "" << "Make a turn" << "Make a turn";
        QTest::newRow("new name") << "new name" << "" << "x" << "Continue on the road";
        QTest::newRow("continue") << "continue" << "left" << "x" << "Continue Straight";
        QTest::newRow("arrive") << "arrive" << "" << "" << "You have arrived at your destination";
        QTest::newRow("merge") << "merge" << "left" << "" << "Merge onto the main road";
        QTest::newRow("on ramp") << "on ramp" << "" << "" << "Take the on-ramp";
        QTest::newRow("off ramp") << "off ramp" << "" << "" << "Take the exit";
        QTest::newRow("fork left still right") << "fork" << "slight left" << "" << "At the fork, keep right";
        QTest::newRow("end of road") << "end of road" << "right" << "" << "At the end of the road, turn";
        QTest::newRow("roundabout") << "roundabout" << "" << "" << "Enter the roundabout";
        QTest::newRow("rotary") << "rotary" << "" << "" << "Enter the roundabout";
        // The exit number is picked out of the instruction text. "3RD" in the next row shows that
        // capitals don't matter and that the answer uses its own lower-case form; without a number
        // the sentence just leaves it out.
        QTest::newRow("roundabout 2nd") << "roundabout turn" << "" << "Take the 2nd exit" << "Take the 2nd exit at the roundabout";
        QTest::newRow("roundabout 3RD") << "roundabout turn" << "" << "3RD exit" << "Take the 3rd exit at the roundabout";
        QTest::newRow("roundabout 1st") << "roundabout turn" << "" << "1st" << "Take the 1st exit at the roundabout";
        QTest::newRow("roundabout, no text") << "roundabout turn" << "" << "" << "Take the exit at the roundabout";
        QTest::newRow("notification") << "notification" << "" << "" << "Road name changes";
        // A type outside the known ones passes its own instruction through, and only an empty
        // instruction ends in "Follow the route".
        QTest::newRow("unknown with text") << "teleport" << "" << "Beam up" << "Beam up";
        QTest::newRow("unknown, no text") << "teleport" << "" << "" << "Follow the route";
        // Capitals matter for the type, unlike for the text: "Depart" is treated as unknown, and
        // with no instruction it gets the general fall-back.
        QTest::newRow("type compared exactly") << "Depart" << "" << "" << "Follow the route";
    }
    void manoeuvreTexts()
    {
        QFETCH(QString, type);
        QFETCH(QString, modifier);
        QFETCH(QString, instruction);
        QFETCH(QString, expected);
        QCOMPARE(Route::stepInstruction(type, modifier, instruction), expected);
    }

    // listsInstruction() sees only the finished text, not the step's type, so it has to recognise
    // the exact wording stepInstruction() gives a departure. Change that wording in one place only
    // and the departure line would turn up in the list.
    void departureIsNeverListed()
    {
        QVERIFY(!Route::listsInstruction(Route::stepInstruction(u"depart"_s, {}, u"Head"_s)));
        QVERIFY(!Route::listsInstruction(QString()));
        QVERIFY(Route::listsInstruction(Route::stepInstruction(u"arrive"_s, {}, {})));
    }

    // All rows start at 52.52, 13.405. The point count grows with the distance, and the bow
    // sideways is left out on a short route.
    void simpleRoute_data()
    {
        QTest::addColumn<double>("endLatitude");
        QTest::addColumn<double>("endLongitude");
        QTest::addColumn<int>("points");
        QTest::addColumn<bool>("bowed");
        // 0.0072 degrees of latitude, at about 111 km a degree, is roughly 800 m.
        QTest::newRow("800 m: straight 9 points") << 52.5272 << 13.4050 << 9 << false;
        QTest::newRow("about 60 km: 13 points") << 53.0596 << 13.4050 << 13 << true;
        // At this latitude a degree of longitude is only about 68 km, so 0.4414 degrees make some
        // 30 km. This row moves along the longitude, so the bow must show in the latitude, the
        // other way round from the rows above.
        QTest::newRow("east-west 30 km") << 52.52 << 13.8464 << 9 << true;
    }
    // Rebuilds the evenly spaced straight line between the two ends and compares each inner point
    // with it: along the main direction the point must lie on the line, across it the point may be
    // moved.
    void simpleRoute()
    {
        QFETCH(double, endLatitude);
        QFETCH(double, endLongitude);
        QFETCH(int, points);
        QFETCH(bool, bowed);
        const LatLng from{52.52, 13.405}, to{endLatitude, endLongitude};
        const QList<LatLng> route = Route::generateSimpleRoute(from, to);
        QCOMPARE(route.size(), points);
        QCOMPARE(route.first(), from);
        QCOMPARE(route.last(), to);
        QCOMPARE(Route::generateSimpleRoute(from, to), route);   // reproducible
        // The main direction is judged by degrees, not by metres. A tie would count as east-west.
        const bool northSouth = std::abs(to.latitude - from.latitude) > std::abs(to.longitude - from.longitude);
        bool anyOffset = false;
        // The first and last points are left out, as they were compared with the ends above and
        // carry no bow.
        for (qsizetype i = 1; i + 1 < route.size(); ++i) {
            // Share of the way covered at point i: with 9 points, point 4 has 4 / 8 = 0.5 and
            // belongs half way between the ends.
            const double f = double(i) / double(route.size() - 1);
            const LatLng base{from.latitude + f * (to.latitude - from.latitude), from.longitude + f * (to.longitude - from.longitude)};
            // The bow goes across the main direction only.
            QCOMPARE(northSouth ? route[i].latitude : route[i].longitude, northSouth ? base.latitude : base.longitude);
            // One displaced point is enough to call the route bowed. The margin of 1e-12 degrees
            // keeps rounding in the interpolation from counting as a bow.
            anyOffset = anyOffset || std::abs(northSouth ? route[i].longitude - base.longitude : route[i].latitude - base.latitude) > 1e-12;
        }
        QCOMPARE(anyOffset, bowed);
    }

    // A colour belongs to the stretch between two neighbouring points, so n points need n - 1
    // colours: none for 0 or 1 point, one for 2, and 499 for 500.
    void trafficColours()
    {
        // A fixed seed gives the same draw on each run, so a failure can be repeated.
        QRandomGenerator random(7);
        QVERIFY(Route::generateTrafficColors(0, random).isEmpty());
        QVERIFY(Route::generateTrafficColors(1, random).isEmpty());
        QCOMPARE(Route::generateTrafficColors(2, random).size(), 1);
        const QList<QColor> palette{Route::trafficRed(), Route::trafficOrange(), Route::trafficYellow(), Route::trafficBlue()};
        const QList<QColor> colours = Route::generateTrafficColors(500, random);
        QCOMPARE(colours.size(), 499);
        // The colours are drawn at random, so only membership of the palette is checked, not their
        // order or their shares.
        for (const QColor &colour : colours)
            QVERIFY(palette.contains(colour));
        QCOMPARE(Route::trafficYellow(), QColor(0xFF, 0xCC, 0x02));
    }

    // The rows sit around the full hour: 59 has no hour part, 60 and 120 drop the zero minutes,
    // and 150 splits into 2 * 60 + 30.
    void durations_data()
    {
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0") << qint64(0) << "0 min";
        QTest::newRow("59") << qint64(59) << "59 min";
        QTest::newRow("60") << qint64(60) << "1 h";
        QTest::newRow("120") << qint64(120) << "2 h";
        QTest::newRow("150") << qint64(150) << "2 h 30 min";
    }
    void durations()
    {
        QFETCH(qint64, minutes);
        QFETCH(QString, expected);
        QCOMPARE(Route::formatDuration(minutes), expected);
    }

    // The rows stand close to 500 m and 2 km, where the estimate must not jump back. 3 km in 6
    // minutes is about 30 km/h; at that pace 2 km would take 4 minutes, fewer than the 5 given for
    // 1999 m, so 2 km and even 2.4 km are expected to stay at 5.
    void straightLineEstimate_data()
    {
        QTest::addColumn<double>("metres");
        QTest::addColumn<qint64>("minutes");
        QTest::newRow("3 km") << 3000.0 << qint64(6);
        QTest::newRow("1.5 km") << 1500.0 << qint64(4);
        QTest::newRow("400 m") << 400.0 << qint64(1);
        QTest::newRow("499 m") << 499.0 << qint64(1);
        QTest::newRow("500 m") << 500.0 << qint64(1);
        QTest::newRow("just under 2 km") << 1999.0 << qint64(5);
        QTest::newRow("2 km") << 2000.0 << qint64(5);
        QTest::newRow("2.4 km") << 2400.0 << qint64(5);
    }
    // straightLineMinutes() returns a fraction and roundedMinutes() makes whole minutes of it. The
    // table pins the two together.
    void straightLineEstimate()
    {
        QFETCH(double, metres);
        QFETCH(qint64, minutes);
        QCOMPARE(Route::roundedMinutes(Route::straightLineMinutes(metres)), minutes);
    }
    // Compares the unrounded minutes, so that even a drop too small to change the rounded figure
    // is found.
    void straightLineEstimateNeverFalls()
    {
        double previous = 0;
        // Steps of 7 m fall on both sides of the places the table looks at: 497 and 504 around 500
        // m, 1995 and 2002 around 2 km.
        for (double metres = 0; metres <= 10'000; metres += 7) {
            const double minutes = Route::straightLineMinutes(metres);
            // Equal values pass, since the estimate may stay level over a stretch. On a failure
            // the message gives the distance at which it fell.
            QVERIFY2(minutes >= previous, qPrintable(QString::number(metres)));
            previous = minutes;
        }
    }

    // Up to and including 100 km the texts are the short set of four lines, beyond it the long set
    // of six. The first two rows are 1 m apart and print the same "100.0 km", so only the choice
    // of set tells them apart.
    void offlineTexts_data()
    {
        QTest::addColumn<double>("metres");
        QTest::addColumn<bool>("trip");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("one order, 100 km") << 100'000.0 << false
            << QStringList{"Head towards your destination (100.0 km away)", "Follow the main roads",
                           "Navigate using your best judgment", "You will arrive at your destination"};
        QTest::newRow("one order, 100.001 km") << 100'001.0 << false
            << QStringList{"Head towards destination (100.0 km away)", "Take highway/Autobahn for long-distance travel",
                           "Continue for approximately 1 hours", "Follow signs towards destination city",
                           "Exit highway near destination area", "Navigate to final destination"};
        // On a trip the stop's label goes into the first line and again into the last one of the
        // short set.
        QTest::newRow("trip, 12 km") << 12'000.0 << true
            << QStringList{"Head towards your pickup 2 of 3 (12.0 km away)", "Follow the main roads towards destination",
                           "Navigate using your best judgment", "Complete pickup 2 of 3, then continue to next destination"};
        // In the long set only the first line names the stop; the other five read as they do for a
        // single order, apart from the hours.
        QTest::newRow("trip, 250 km") << 250'000.0 << true
            << QStringList{"Head towards pickup 2 of 3 (250.0 km away)", "Take highway/Autobahn for long-distance travel",
                           "Continue for approximately 3 hours", "Follow signs towards destination city",
                           "Exit highway near destination area", "Navigate to final destination"};
    }
    void offlineTexts()
    {
        QFETCH(double, metres);
        QFETCH(bool, trip);
        QFETCH(QStringList, expected);
        // Left empty for a single order, which selects the wording with "destination" in place of
        // a numbered stop.
        std::optional<Route::StopLabel> stop;
        if (trip)
            stop = Route::StopLabel{true, 2, 3};
        // The label set above gives "pickup 2 of 3": true chooses the pickup wording, and the two
        // numbers are the stop and the count.
        QStringList texts = Route::offlineInstructions(metres, stop);
        // The table's own wording of keys may differ in capitals from the fall-back texts.
        QCOMPARE(texts.size(), expected.size());
        // A failed QCOMPARE leaves the test at once, so past the size check both lists are equally
        // long and expected[i] is within range.
        for (qsizetype i = 0; i < texts.size(); ++i)
            QCOMPARE(texts[i].toLower(), expected[i].toLower());
        // Only the ending is checked here; the figure in front of it is left open.
        QCOMPARE(Route::offlineDistanceText(metres, trip).endsWith(trip ? u" (multi-order offline)"_s : u" (offline)"_s), true);
    }
    // Both figures fit 30 km/h: 12.3 km take 24.6 minutes, shown as 25, and 75 km take 150
    // minutes, which come out in the hour form of formatDuration().
    void offlineArrival()
    {
        QCOMPARE(Route::offlineArrivalText(12'300), u"25 min (est.)"_s);
        QCOMPARE(Route::offlineArrivalText(75'000), u"2 h 30 min (est.)"_s);
    }

    // Covers the three preview builders: one order without a fix, a trip without a fix, and the
    // full trip preview. The lists are compared whole where the order of the lines matters, and by
    // single lines after that.
    void previewTexts()
    {
        QCOMPARE(Route::previewWithoutFixInstructions(12'300, true),
                 (QStringList{u"📍 Route preview (GPS loading...)"_s, u"📦 Start at pickup location"_s,
                              u"🚚 Drive 12.3 km to delivery"_s, u"✅ Complete delivery at destination"_s}));
        // With the flag false the list closes on the navigate line instead of the completion line.
        QCOMPARE(Route::previewWithoutFixInstructions(12'300, false).last(), u"🚚 Navigate to delivery location"_s);
        Route::TripLegs legs;
        // A trip with one pickup and one delivery has no legs among its pickups or deliveries, so
        // this leg between the two groups is the only one filled in.
        legs.firstDeliveryLeg = 4200;
        QCOMPARE(Route::tripPreviewWithoutFixInstructions(legs, 1, 1, 1, true),
                 (QStringList{u"📍 Multi-order route preview (GPS loading...)"_s, u"📦 Start at Pickup 1"_s,
                              u"📦 All pickups collected!"_s, u"🚚 Drive 4.2 km to first delivery"_s,
                              u"🏠 Complete Delivery 1"_s, u"✅ All 1 orders completed!"_s}));
        // Each list holds the legs between stops of the same kind, one fewer than the stops: two
        // pickups have one leg, and so do two deliveries. A distance under a kilometre is written
        // in metres, hence "800 m".
        legs.pickupLegs = {800};
        legs.deliveryLegs = {1500};
        const QStringList two = Route::tripPreviewWithoutFixInstructions(legs, 2, 2, 2, true);
        QCOMPARE(two[2], u"🚗 Drive 800 m to Pickup 2"_s);
        QCOMPARE(two[6], u"🚚 Drive 1.5 km to Delivery 2"_s);
        // 800 between the pickups, 4200 to the first delivery and 1500 between the deliveries make
        // 6500 m.
        QCOMPARE(legs.total(), 6500.0);
        // Here each stop has its own distance, the first one included, so two pickups come with
        // two values, unlike the leg lists above.
        const QStringList full = Route::tripPreviewInstructions(2, 1, {1000, 2000}, {3000});
        QCOMPARE(full, (QStringList{u"📍 Complete multi-order route preview"_s, u"📦 Step 1: Pick up from 2 location(s)"_s,
                                    u"📦 Pickup 1: 1.0 km"_s, u"📦 Pickup 2: 2.0 km"_s,
                                    u"🚚 Step 2: Deliver to 1 location(s)"_s, u"🏠 Delivery 1: 3.0 km"_s,
                                    u"📱 Tap Go Exclamation to start navigation"_s}));
    }

    // Short distances are written without a space ("850m", "2789ft") and longer ones with it ("1.3
    // km"). The spacing is part of the compared text.
    void manoeuvreBanner_data()
    {
        QTest::addColumn<double>("metres");
        QTest::addColumn<bool>("metric");
        QTest::addColumn<QString>("expected");
        QTest::newRow("850 m") << 850.0 << true << "In 850m: Turn left";
        QTest::newRow("1.26 km") << 1260.0 << true << "In 1.3 km: Turn left";
        // 850 m * 3.28084 = 2788.7 ft, rounded to whole feet.
        QTest::newRow("850 m imperial") << 850.0 << false << "In 2789ft: Turn left";
        QTest::newRow("5 km imperial") << 5000.0 << false << "In 3.1 mi: Turn left";
        // A long stretch changes the opening from "In" to "Continue for" and drops the decimals.
        // In miles 120 km are 74.6, shown as 75.
        QTest::newRow("120 km") << 120'000.0 << true << "Continue for 120 km: Turn left";
        QTest::newRow("120 km imperial") << 120'000.0 << false << "Continue for 75 mi: Turn left";
    }
    void manoeuvreBanner()
    {
        QFETCH(double, metres);
        QFETCH(bool, metric);
        QFETCH(QString, expected);
        QCOMPARE(Guide::manoeuvreText(metres, u"Turn left"_s, metric), expected);
    }

    // The distance stands at the end of this sentence. Feet take a space here ("820 ft"), while
    // the manoeuvre banner writes them without one, so the two formats can't be merged without
    // changing a text.
    void destinationBanner_data()
    {
        QTest::addColumn<double>("metres");
        QTest::addColumn<bool>("metric");
        QTest::addColumn<QString>("expected");
        QTest::newRow("250 m") << 250.0 << true << "Continue towards Pickup Location for 250m";
        QTest::newRow("250 m imperial") << 250.0 << false << "Continue towards Pickup Location for 820 ft";
        // This row and the next lie 1 m apart and must read alike, so the banner doesn't flicker
        // between forms around 5 km.
        QTest::newRow("5000 m") << 5000.0 << true << "Continue towards Pickup Location for 5.0 km";
        QTest::newRow("5001 m") << 5001.0 << true << "Continue towards Pickup Location for 5.0 km";
        QTest::newRow("150 km") << 150'000.0 << true << "Continue towards Pickup Location for 150 km";
        QTest::newRow("150 km imperial") << 150'000.0 << false << "Continue towards Pickup Location for 93 mi";
    }
    void destinationBanner()
    {
        QFETCH(double, metres);
        QFETCH(bool, metric);
        QFETCH(QString, expected);
        QCOMPARE(Guide::continueTowardsText(u"Pickup Location"_s, metres, metric), expected);
    }

    // Limits the figure before it is shown: 3 m is raised to 10, 850 m stays, and 35 km is held at
    // 20 km. A very long stretch such as 60 km is passed on unchanged.
    void shownManoeuvreDistance()
    {
        QCOMPARE(Guide::shownManoeuvreDistance(3), 10.0);
        QCOMPARE(Guide::shownManoeuvreDistance(850), 850.0);
        QCOMPARE(Guide::shownManoeuvreDistance(35'000), 20'000.0);
        QCOMPARE(Guide::shownManoeuvreDistance(60'000), 60'000.0);
    }

    // The prefix is removed only when the text starts with "In" and something follows the colon.
    // "In 200m:" would leave nothing, so it is kept whole, and "Pickup 1: 2.0 km" has a colon but
    // not the opening word.
    void bareInstruction_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "Turn left" << "Turn left";
        QTest::newRow("km prefix") << "In 3.2 km: Turn left" << "Turn left";
        QTest::newRow("m prefix") << "In 200m: Keep right" << "Keep right";
        QTest::newRow("colon last") << "In 200m:" << "In 200m:";
        QTest::newRow("no In") << "Pickup 1: 2.0 km" << "Pickup 1: 2.0 km";
    }
    void bareInstruction()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(Guide::bareInstruction(text), expected);
    }

    // Takes apart the sentences that manoeuvreText() and continueTowardsText() put together, so a
    // change of their wording has to be followed here. Text in no known form comes back whole as
    // the line, with an empty figure.
    void parseInstructionDistance_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("distance");
        QTest::addColumn<QString>("rest");
        QTest::newRow("In") << "In 850m: Turn left" << "850m" << "Turn left";
        QTest::newRow("Continue for") << "Continue for 120 km: Take the exit" << "120 km" << "Take the exit";
        // In this form the figure is taken from the end, and the "for" that joined it goes as
        // well.
        QTest::newRow("towards") << "Continue towards Delivery Location for 2.5 km" << "2.5 km" << "Continue towards Delivery Location";
        // Only the first colon separates figure and line; a later one belongs to the instruction
        // and must survive.
        QTest::newRow("first colon ends the figure") << "In 1.0 km: Pickup 1: Shop" << "1.0 km" << "Pickup 1: Shop";
        QTest::newRow("other") << "Calculating route..." << "" << "Calculating route...";
        QTest::newRow("In not at the start") << "Stay In lane: x" << "" << "Stay In lane: x";
        QTest::newRow("empty") << "" << "" << "";
    }
    void parseInstructionDistance()
    {
        QFETCH(QString, text);
        QFETCH(QString, distance);
        QFETCH(QString, rest);
        // The function returns a pair, the figure first and the remaining line second.
        const auto [figure, line] = Guide::parseInstructionDistance(text);
        QCOMPARE(figure, distance);
        QCOMPARE(line, rest);
    }

    // Words in the text choose the icon, and the kind of stop counts only when no known word is
    // found. Kind and icon pass through the table as plain integers and are cast back in the test.
    void navigationIcon_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::addColumn<uint>("icon");
        using K = Guide::StopKind;
        QTest::newRow("left") << "In 80m: Turn Left" << int(K::Pickup) << uint(Guide::Icons::turnLeft.codepoint);
        // German words are recognised too, so the icon still fits when the instruction isn't in
        // English.
        QTest::newRow("rechts") << "Rechts abbiegen" << int(K::Pickup) << uint(Guide::Icons::turnRight.codepoint);
        // The stop is a delivery, yet "continue" wins over the house icon.
        QTest::newRow("continue towards") << "Continue towards X for 2 km" << int(K::Delivery) << uint(Guide::Icons::straight.codepoint);
        QTest::newRow("roundabout") << "Enter the roundabout" << int(K::Other) << uint(Guide::Icons::roundabout.codepoint);
        QTest::newRow("exit") << "Take the exit" << int(K::Other) << uint(Guide::Icons::exitToApp.codepoint);
        QTest::newRow("arrived") << "Arrived at pickup location" << int(K::Pickup) << uint(Guide::Icons::locationOn.codepoint);
        // None of the words that choose an icon occurs here, so the kind of stop decides.
        QTest::newRow("pickup fallback") << "Waiting for GPS location..." << int(K::Pickup) << uint(Guide::Icons::shoppingBag.codepoint);
        QTest::newRow("delivery fallback") << "Buyer must scan QR code" << int(K::Delivery) << uint(Guide::Icons::house.codepoint);
        QTest::newRow("other fallback") << "" << int(K::Other) << uint(Guide::Icons::navigation.codepoint);
    }
    void navigationIcon()
    {
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(uint, icon);
        QCOMPARE(uint(Guide::navigationIcon(text, Guide::StopKind(kind)).codepoint), icon);
    }

    // Each run is drawn twice over the same points, first 10 wide and then 5 wide on top, so the
    // order of the lines matters. While navigating, the part up to the driver's index is one run,
    // and the way ahead is cut where the colour changes and at every fifth point of the route.
    void routeRuns_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("colours");   // one colour for all when 1, alternating when 2
        QTest::addColumn<bool>("navigating");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("expected");   // per line: "first-last@width"
        QTest::newRow("no route") << 0 << 1 << true << 0 << "";
        // Without colours there is a single line of width 6 with no wider one beneath, and the
        // driver's index makes no cut in it.
        QTest::newRow("no colours: one blue") << 5 << 0 << true << 2 << "0-4@6";
        QTest::newRow("preview: white under black") << 5 << 1 << false << 0 << "0-4@10 0-4@5";
        // Runs are cut from the route's start: the driver's run starts at the driver, those
        // ahead stay where they were as the driver moves on.
        QTest::newRow("12 points at 3, one colour")
            << 12 << 1 << true << 3 << "0-3@10 0-3@5 3-5@10 3-5@5 5-10@10 5-10@5 10-11@10 10-11@5";
        // Compared with the row above, only the pieces touching the driver have changed; 5-10 and
        // 10-11 are the same.
        QTest::newRow("12 points at 4, one colour")
            << 12 << 1 << true << 4 << "0-4@10 0-4@5 4-5@10 4-5@5 5-10@10 5-10@5 10-11@10 10-11@5";
        // The driver stands exactly on a cut, so no piece of zero length may appear between the
        // part behind and 5-10.
        QTest::newRow("12 points at a run's end") << 12 << 1 << true << 5 << "0-5@10 0-5@5 5-10@10 5-10@5 10-11@10 10-11@5";
        QTest::newRow("12 points at the last run") << 12 << 1 << true << 10 << "0-10@10 0-10@5 10-11@10 10-11@5";
        // Segments 0-1 and 1-2 differ in colour but lie behind the driver, so they merge into one
        // run; ahead, each change of colour starts a new one.
        QTest::newRow("alternating colours at 2") << 5 << 2 << true << 2 << "0-2@10 0-2@5 2-3@10 2-3@5 3-4@10 3-4@5";
        QTest::newRow("alternating colours") << 4 << 2 << true << 0 << "0-1@10 0-1@5 1-2@10 1-2@5 2-3@10 2-3@5";
        // An index beyond the last point counts the whole route as driven: one run and nothing
        // ahead.
        QTest::newRow("index past the end") << 4 << 1 << true << 9 << "0-3@10 0-3@5";
    }
    // Draws up a route of the wanted length, has it cut into lines, and writes each line as
    // "first-last@width" so that a whole result fits into one comparable text. Colours are not
    // part of that text.
    void routeRuns()
    {
        QFETCH(int, points);
        QFETCH(int, colours);
        QFETCH(bool, navigating);
        QFETCH(int, index);
        QFETCH(QString, expected);
        QList<LatLng> route;
        // Each point has its own latitude, so looking a point up in the route gives exactly one
        // position.
        for (int i = 0; i < points; ++i)
            route << LatLng{52.0 + i * 0.001, 13.0};
        QList<QColor> segmentColours;
        // One colour for each segment, thus one fewer than the points; a count of 0 leaves the
        // list empty.
        for (int i = 0; colours > 0 && i + 1 < points; ++i)
            segmentColours << (colours == 1 || i % 2 == 0 ? Route::trafficRed() : Route::trafficBlue());
        QStringList described;
        for (const MapPolyline &line : Guide::trafficAwarePolylines(route, segmentColours, navigating, index)) {
            // A line that ended on a point outside the route would show up as -1 in the text.
            const auto at = [&route](const LatLng &p) { return route.indexOf(p); };
            described << u"%1-%2@%3"_s.arg(at(line.points.first())).arg(at(line.points.last())).arg(line.width);
            QCOMPARE(line.cap, Qt::RoundCap);
        }
        QCOMPARE(described.join(u' '), expected);
    }

    // The screen asks on every tick: the same lines as cut afresh, as the driver moves on, past
    // runs and back (a new fix behind), and for a new route; the runs ahead keep their points.
    void routeRunsKeptFromTickToTick()
    {
        QList<LatLng> route;
        for (int i = 0; i < 40; ++i)
            route << LatLng{52.0 + i * 0.001, 13.0};
        QList<QColor> colours;
        // The colour changes after every 7 segments, which doesn't line up with the cut at every
        // fifth point, so both kinds of cut occur in one route.
        for (int i = 0; i + 1 < route.size(); ++i)
            colours << (i / 7 % 2 ? Route::trafficRed() : Route::trafficBlue());
        // Unlike the description in routeRuns(), this one includes the colour, so a kept line with
        // an outdated colour would be noticed.
        const auto described = [&route](const QList<MapPolyline> &lines) {
            QStringList parts;
            for (const MapPolyline &line : lines)
                parts << u"%1-%2@%3/%4"_s.arg(route.indexOf(line.points.first()))
                             .arg(route.indexOf(line.points.last()))
                             .arg(line.width)
                             .arg(line.color.name(QColor::HexArgb));
            return parts.join(u' ');
        };
        // Lives through the whole loop, as what it keeps from one call to the next is the thing
        // under test.
        Guide::RouteLines kept;
        QList<MapPolyline> last;
        // Small steps, a jump ahead to 30, a step back to 4, then the last two points of the 40.
        for (const qsizetype index : {0, 1, 3, 5, 6, 12, 30, 4, 38, 39}) {
            const QList<MapPolyline> lines = kept.linesAt(route, colours, true, index);
            QCOMPARE(described(lines), described(Guide::trafficAwarePolylines(route, colours, true, index)));
            // A run ahead both before and now is the very same line.
            qsizetype shared = 0;
            // Compares the addresses of the point lists, not their contents: QList shares its
            // storage between copies, so an equal address means the points were not built again.
            // The previous lines are still held in last, so a new list can't have taken over a
            // freed address.
            for (const MapPolyline &line : lines) {
                for (const MapPolyline &before : std::as_const(last))
                    shared += line.points.constData() == before.points.constData() ? 1 : 0;
            }
            // These are short moves on which the way ahead must largely be kept. At the other
            // indexes only equality with the fresh cut is required. The number counts matching
            // pairs, so 8 is a lower bound and not a count of runs.
            if (index == 1 || index == 3 || index == 6)
                QVERIFY2(shared >= 8, qPrintable(QString::number(shared)));
            last = lines;
        }
        // Another route: cut anew.
        QList<LatLng> other = route.mid(10);
        // The description still looks points up in the first route, so the new route's first point
        // reads as 10. Both sides are numbered that way, and the comparison holds.
        QCOMPARE(described(kept.linesAt(other, colours.mid(10), true, 2)),
                 described(Guide::trafficAwarePolylines(other, colours.mid(10), true, 2)));
    }

    // Points 0, 1 and 3 lie within about 0.3 m of each other and form one group, although the
    // distant point 2 stands between them in the list. A group keeps the index and the exact
    // position of its first point, not an average, and groups follow the order in which they first
    // appear.
    void markerGroups()
    {
        const QList<LatLng> points{{52.520001, 13.4}, {52.520004, 13.4}, {52.53, 13.41}, {52.5200012, 13.4}};
        const QList<Guide::PointGroup> groups = Guide::groupStopPoints(points);
        QCOMPARE(groups.size(), 2);
        QCOMPARE(groups[0].firstIndex, 0);
        QCOMPARE(groups[0].count, 3);
        QCOMPARE(groups[0].point, points[0]);
        QCOMPARE(groups[1].firstIndex, 2);
        QCOMPARE(groups[1].count, 1);
        QVERIFY(Guide::groupStopPoints({}).isEmpty());
    }

    // The second argument counts double: 3 of 2 * 2 steps give 0.75. Results are held between 0
    // and 1, and a trip with nothing in it gives 0 instead of a division by zero.
    void tripProgress()
    {
        QCOMPARE(Guide::tripProgress(0, 0), 0.0);
        QCOMPARE(Guide::tripProgress(3, 2), 0.75);
        QCOMPARE(Guide::tripProgress(9, 2), 1.0);
        QCOMPARE(Guide::tripProgress(-1, 2), 0.0);
    }

    // Coordinates are written latitude first, with all their decimals, and a whole number keeps
    // its ".0". An id without an app of its own gives an empty address.
    void mapAppUrls_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("url");
        QTest::newRow("google") << "google" << "comgooglemaps://?daddr=52.520008,13.0&directionsmode=driving";
        QTest::newRow("waze") << "waze" << "waze://?ll=52.520008,13.0&navigate=yes";
        QTest::newRow("apple") << "apple" << "maps://?daddr=52.520008,13.0&dirflg=d";
        QTest::newRow("none") << "none" << "";
        QTest::newRow("unknown") << "here" << "";
    }
    void mapAppUrls()
    {
        QFETCH(QString, id);
        QFETCH(QString, url);
        QCOMPARE(Guide::mapAppUrl(id, {52.520008, 13.0}).toString(), url);
    }
    // Pins the order of the entries as well as their values, since the lists are compared element
    // by element.
    void mapAppTable()
    {
        QStringList ids, probes;
        for (const Guide::MapApp &app : Guide::mapApps()) {
            ids << QString(app.id);
            probes << QString(app.probe);
        }
        QCOMPARE(ids, (QStringList{u"none"_s, u"apple"_s, u"google"_s, u"waze"_s}));
        QCOMPARE(probes, (QStringList{QString(), QString(), u"comgooglemaps"_s, u"waze"_s}));
        const QUrl web = Guide::googleMapsWebUrl({-33.5, 151.25});
        QCOMPARE(web.scheme(), u"https"_s);
        // A southern latitude keeps its minus sign and the comma stays unescaped. Scheme and
        // ending are checked separately, which leaves the host open.
        QVERIFY(web.toString().endsWith(u"/maps/dir/?api=1&destination=-33.5,151.25&travelmode=driving"_s));
    }
};

// Runs with a QCoreApplication only, so the rules tested here must do without widgets and a
// display.
QTEST_GUILESS_MAIN(TestDriverNavigationGuidance)
#include "tst_driver_navigation_guidance.moc"
