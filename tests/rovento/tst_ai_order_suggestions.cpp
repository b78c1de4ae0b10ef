// The AI order suggestions of the driver shell, on a plain host view in a window, against a
// fake backend, the fake clock and the fake location: the guards that end a check before any
// request, the requests a check sends, the offer and its keypad, muting and unmuting, the
// routing of a bid with its banners, and a shell that closes while a check, a sheet or a bid
// is pending.
#include "config/api_config.h"
#include "modules/rovento/pages/ai_suggestion_sheet.h"
#include "modules/rovento/shell/ai_order_suggestions.h"
#include "modules/rovento/shell/driver_signals.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_text.h"
#include "support/console_capture.h"
#include "support/fake_location.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/navigation_helpers.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The scripted position of every test that doesn't replace it. The request test compares the query
// text literally, `lat=52.5&lng=13.4`, so a change here has to be made there too.
constexpr double driverLat = 52.5;
constexpr double driverLng = 13.4;
// Degrees of latitude per metre along a meridian of the mean earth.
constexpr double degreesPerMetre = 180.0 / (M_PI * 6'371'000.0);

// A candidate whose pickup lies `toPickup` metres north of the driver and whose delivery lies
// `trip` metres further north.
QJsonObject candidate(QJsonValue orderId, double toPickup, double trip, double value)
{
    // Pickup, delivery and driver share one longitude, so the distance along the meridian is the
    // number of metres asked for. 1100 m add about 0.00989 degrees, giving a pickup at about
    // 52.50989, and the offer must then read "1.1 km".
    const double pickupLat = driverLat + toPickup * degreesPerMetre;
    // The two addresses come in different shapes: the pickup as separate street and city fields,
    // the delivery as JSON text under a camel-case key. The offer test expects both as "street,
    // city", so it covers both ways of reading an address.
    return QJsonObject{{"order_id", orderId},
                       {"pickup_lat", pickupLat},
                       {"pickup_lng", driverLng},
                       {"delivery_lat", pickupLat + trip * degreesPerMetre},
                       {"delivery_lng", driverLng},
                       {"total_price", value},
                       {"pickup_street", "Potsdamer Platz 1"},
                       {"pickup_city", "Berlin"},
                       {"deliveryAddress", R"({"street": "Kastanienallee 12", "city": "Berlin"})"}};
}

// Scores 200 and 100: the first is offered.
const QJsonObject bestCandidate = candidate(8101, 1100, 6000, 120);
// The order id is text here and a number in `bestCandidate`. The muting test expects 8102 as a
// number in the muted set, so this candidate also covers the conversion of numeric text.
const QJsonObject secondCandidate = candidate(u"8102"_s, 3000, 3000, 60);

// Make and model show up on the offer's vehicle chip with the plate beneath them; `vehicle_type`
// is what a bid in an auction has to carry.
const QJsonObject van{{"id", 31}, {"make", "Mercedes"}, {"model", "Sprinter"}, {"vehicle_type", "van"},
                      {"license_plate", "B-RV 2024"}};

// Gives an empty text when no banner is up, as `qobject_cast` passes null through. Tests compare
// with `QString()` to state that the driver was told nothing.
QString bannerText()
{
    auto *banner = qobject_cast<TopNotificationWidget *>(TopNotification::currentBanner());
    return banner ? banner->message() : QString();
}

// Accepts a null root so that lookups can be nested: searching inside a chip that doesn't exist
// gives null again, not a crash.
template<typename T>
T *named(const QWidget *root, const QString &name)
{
    return root ? root->findChild<T *>(name) : nullptr;
}

// A missing text gives a visible marker, so a failed comparison prints "<missing>" and can't be
// mistaken for a label that exists but is empty.
QString textOf(const QWidget *root, const QString &name)
{
    const auto *text = named<VelkaroText>(root, name);
    return text ? text->text() : u"<missing>"_s;
}

} // namespace

// Each test gets fresh fakes, a backend and a host view from `init()`, then drives a check or a
// bid by hand through the helpers and judges it by the requests that reached the backend, the
// sheets on screen, the banner, the console and the underscore members of the suggestions. Two
// settings of the fake clock matter: `current` is the time the 90 s gap is measured with and moves
// only when a test moves it, while `scale` shortens or stretches timers and time limits.
class TestAiOrderSuggestions : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    // Handed out by `FakeLocation::install()` and not deleted here; `init()` fetches it anew for
    // each test.
    FakeLocation *location = nullptr;
    std::unique_ptr<FakeServer> backend;
    // Owns the widget tree the sheets appear in. It outlives the shell in the closing tests, which
    // search it for sheets left behind.
    std::unique_ptr<QWidget> window;
    Navigator *navigator = nullptr;
    // Guarded, because several tests delete the shell themselves. The pointer is null afterwards
    // and the `delete` in `cleanup()` then does nothing.
    QPointer<QWidget> shell;
    // Goes with the shell it was built on. Being guarded, it turns null at that moment, which the
    // closing tests check.
    QPointer<AiOrderSuggestions> suggestions;

    // May be called again within a test: the route registered last answers, so a test's own list
    // replaces the one from `init()`.
    void serveCandidates(const QJsonArray &candidates)
    {
        backend->on("GET", "/api/rovento/last-mile-opportunities")
            .reply(200, QJsonObject{{"success", true}, {"opportunities", candidates}});
    }

    // The shell stand-in: a plain view on the window's navigator, with the suggestions on it.
    void openShell()
    {
        // `shown` is a local, so the window is moved out of it to survive this function. The
        // navigator pointer is kept only as long as that window lives.
        NavigatorWindow shown(QSize(1400, 900));
        window = std::move(shown.window);
        navigator = shown.navigator;
        shell = new QWidget;
        shell->setObjectName(u"driverShell"_s);
        navigator->push(std::make_unique<Route>(shell, RouteSettings{u"/rovento-main"_s, {}}));
        settle(*navigator);
        // The periodic checks far off while they are made: the tests run each check themselves.
        fakes.clock->scale = 1000;
        // At a scale of 1000 the first periodic check, due after 15 s, moves to 15,000 s, more
        // than four hours away. Built at full speed, a tick could fall into a slow test and add
        // requests or use up the 90 s gap.
        suggestions = new AiOrderSuggestions(shell);
        // Back to full speed at once, since the scale also governs the time limits of the position
        // and the requests.
        fakes.clock->scale = 1.0;
    }

    // Looks at GET requests only; tests read the POSTs of a bid from the backend directly.
    QList<FakeRequest> sent(const QString &path) const { return backend->requests("GET", path); }
    // Counts requests of every method and path, so a count of 0 means that nothing at all was
    // sent.
    qsizetype requestCount() const { return backend->requests().size(); }

    // Runs a check that ends without an offer.
    bool checkEnds()
    {
        // The spy has to exist before the check starts. A guard may end the check inside the call,
        // and `wait()` reports only signals that come after it began, so an early end is
        // recognised by the spy no longer being empty. False means that no end came within 5 s.
        QSignalSpy finished(suggestions.data(), &AiOrderSuggestions::checkFinished);
        suggestions->_checkAiOrderSuggestions();
        return !finished.isEmpty() || finished.wait(5000);
    }

    // Runs a check and waits for its offer.
    AiSuggestionSheet *offer()
    {
        // A check with an offer doesn't end until the offer is closed, so waiting for
        // `checkFinished` would run out here. The visible sheet is the sign to wait for instead.
        suggestions->_checkAiOrderSuggestions();
        AiSuggestionSheet *sheet = nullptr;
        // The result of the wait is dropped and the pointer from its last look is returned.
        // Without an offer that is null, so callers verify it before they use it.
        waitUntil([&] {
            sheet = qobject_cast<AiSuggestionSheet *>(suggestions->suggestionSheet());
            return sheet && sheet->isVisible();
        });
        return sheet;
    }

    // Skips the offer on screen and waits until its check has ended.
    bool skip(AiSuggestionSheet *sheet)
    {
        // Here the wait alone decides: it relies on the check ending from the event loop, after
        // `click()` has returned.
        QSignalSpy finished(suggestions.data(), &AiOrderSuggestions::checkFinished);
        sheet->skipButton()->click();
        return finished.wait(5000);
    }

    // Works like `offer()`: waits until the keypad is visible and gives null when none came up.
    AiBidKeypadSheet *keypad()
    {
        AiBidKeypadSheet *found = nullptr;
        waitUntil([&] {
            found = qobject_cast<AiBidKeypadSheet *>(suggestions->bidKeypad());
            return found && found->isVisible();
        });
        return found;
    }

    // Moves only the time that is read, not the timers. Going from 12:00:00 by 91 s opens the gap
    // for the next check without any real waiting.
    void advanceClock(std::chrono::seconds by) { fakes.clock->current = fakes.clock->current.addSecs(by.count()); }

    // A record as `_submitAiBid` takes it, with fixed distances of 1000 and 6000 m whatever the
    // coordinates in `fields` say. It lets the bid tests start without a check or a sheet.
    LastMileOpportunityRecord offered(const QJsonObject &fields)
    {
        return LastMileOpportunityRecord(fields).withDistances(1000, 6000);
    }

    // Runs one bid to its end, successful or not, since both emit `bidFinished`. As in
    // `checkEnds()`, the spy comes first so that a bid ending inside the call is noticed.
    bool bid(const QJsonObject &fields, const std::optional<VehicleRecord> &vehicle, double dollars)
    {
        QSignalSpy finished(suggestions.data(), &AiOrderSuggestions::bidFinished);
        suggestions->_submitAiBid(offered(fields), vehicle, dollars);
        return !finished.isEmpty() || finished.wait(5000);
    }

private slots:
    // The order matters: the platform fakes come before the settings and stores that sit on them,
    // the backend before the address taken from it, and the shell last, when all that the
    // suggestions may read is in place.
    void init()
    {
        fakes = FakePlatform::install();
        fakes.clock->scale = 1.0;
        // A fixed time that stands still lets tests compare `_lastAiCheckAt` exactly with the
        // clock.
        fakes.clock->current = QDateTime(QDate(2024, 6, 15), QTime(12, 0));
        location = FakeLocation::install();
        location->answer = PositionResult{PositionFix{driverLat, driverLng, 20}, {}};
        AppSettings &settings = AppSettings::instance();
        // Currency, number format and distance unit decide the expected texts, such as "$120.00"
        // and "1.1 km". They are set explicitly so that no expectation depends on defaults.
        settings.resetForTesting();
        settings.selectedTheme = u"Light"_s;
        settings.roventoCurrency = u"USD"_s;
        settings.roventoNumberFormat = u"1,234.56"_s;
        settings.roventoDistanceUnit = u"Kilometers"_s;
        // These signals are shared by the whole process; without the reset, a navigation screen
        // marked as open in one test would block the checks of the next.
        DriverSignals::resetForTesting();
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
        fakes.secureStore->secrets.insert(u"auth_token"_s, u"tok-driver"_s);
        // Stored as text, but requests need it as a number: it returns as `/vehicles/2`, as
        // `driver_id=2` in the query and as the number 2 in a bid.
        fakes.preferences->setString(u"user_id"_s, u"2"_s);
        fakes.preferences->setString(u"username"_s, u"demo-driver"_s);
        backend->on("GET", "/api/rovento/vehicles/:id").reply(200, QJsonObject{{"success", true}, {"vehicles", QJsonArray{van}}});
        // The weaker candidate comes first, so an offer of 8101 proves that the score decides and
        // not the place in the list.
        serveCandidates({secondCandidate, bestCandidate});
        openShell();
    }
    void cleanup()
    {
        // The shell goes first, while the window and the fakes it uses still exist. Position
        // requests still held are answered only afterwards, so that whatever waits on them can end
        // and finds the shell gone.
        delete shell.data();
        window.reset();
        location->answerPending();
        // Objects given to `deleteLater()` would otherwise wait for the next event loop and be
        // destroyed during the following test, on its new fakes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        backend.reset();
    }

    // --- guards ------------------------------------------------------------------------------

    void lastMileOffSendsNothing()
    {
        // This guard comes before the location service is asked and before the time is noted, so a
        // driver who switches the feature on doesn't have to wait out a gap started by a refused
        // check.
        AppSettings::instance().lastMileEnabled = false;
        QVERIFY(checkEnds());
        QCOMPARE(requestCount(), 0);
        QCOMPARE(location->serviceChecks, 0);
        QVERIFY(!suggestions->_lastAiCheckAt);
        QVERIFY(!suggestions->_aiCheckRunning);
    }

    // An open navigation screen ends the check without noting a time, just like the switched-off
    // feature.
    void waitsWhileNavigating()
    {
        DriverSignals::navigationModalOpenNotifier().set(true);
        QVERIFY(checkEnds());
        QCOMPARE(requestCount(), 0);
        QVERIFY(!suggestions->_lastAiCheckAt);
        QVERIFY(!suggestions->_aiCheckRunning);
        // Once the navigation screen has closed, the next check runs.
        DriverSignals::navigationModalOpenNotifier().set(false);
        // The clock hasn't been moved since the refused check. The offer can come only because
        // that check left `_lastAiCheckAt` empty.
        AiSuggestionSheet *sheet = offer();
        QVERIFY(sheet);
        QVERIFY(skip(sheet));
    }

    // Both sides of the limit: at 89 s the check is still refused, at exactly 90 s it runs.
    void atMostOneCheckPer90Seconds_data()
    {
        QTest::addColumn<int>("gapSeconds");
        QTest::addColumn<bool>("runs");
        QTest::newRow("89 s later") << 89 << false;
        QTest::newRow("90 s later") << 90 << true;
    }
    void atMostOneCheckPer90Seconds()
    {
        QFETCH(int, gapSeconds);
        QFETCH(bool, runs);
        // With no candidates the first check runs through to the requests and ends by itself, with
        // no sheet to close.
        serveCandidates({});
        QVERIFY(checkEnds());
        const QDateTime first = *suggestions->_lastAiCheckAt;
        QCOMPARE(first, fakes.clock->current);
        // Leaves only the requests of the second check to be counted below.
        backend->clearRequests();
        advanceClock(std::chrono::seconds(gapSeconds));
        QVERIFY(checkEnds());
        QCOMPARE(requestCount() > 0, runs);
        // A refused check must not move the noted time, or frequent ticks would postpone the next
        // check without end. From 12:00:00, a check at 12:01:29 leaves the time as it is; one at
        // 12:01:30 replaces it.
        QCOMPARE(*suggestions->_lastAiCheckAt, runs ? fakes.clock->current : first);
    }

    void locationGuards_data()
    {
        QTest::addColumn<bool>("serviceOn");
        QTest::addColumn<LocationPermission>("permission");
        // The permission the fake switches to once it is asked; without a value the earlier one
        // stays, as when the driver declines.
        QTest::addColumn<std::optional<LocationPermission>>("afterRequest");
        QTest::addColumn<QString>("positionError");
        QTest::addColumn<bool>("sends");
        QTest::addColumn<int>("permissionRequests");
        // Whether the failure reaches the console. Of the failures listed here only the missed
        // time limit does; a service or permission that is off ends the check quietly.
        QTest::addColumn<bool>("printed");
        const std::optional<LocationPermission> unchanged;
        QTest::newRow("service off") << false << LocationPermission::WhileInUse << unchanged << "" << false << 0 << false;
        QTest::newRow("denied, then granted") << true << LocationPermission::Denied
                                              << std::optional(LocationPermission::WhileInUse) << "" << true << 1 << false;
        QTest::newRow("denied, asked once, denied again")
            << true << LocationPermission::Denied << unchanged << "" << false << 1 << false;
        QTest::newRow("denied, then denied for good")
            << true << LocationPermission::Denied << std::optional(LocationPermission::DeniedForever) << "" << false << 1 << false;
        QTest::newRow("denied for good: not asked")
            << true << LocationPermission::DeniedForever << unchanged << "" << false << 0 << false;
        // From this row on, service and permission pass their checks and the failure comes only
        // with the position itself, as when the driver changes a setting in between.
        QTest::newRow("service switched off meanwhile")
            << true << LocationPermission::Always << unchanged << "Location service disabled" << false << 0 << false;
        QTest::newRow("permission taken back meanwhile") << true << LocationPermission::Always << unchanged
                                                         << "User denied permissions to access the device's location"
                                                         << false << 0 << false;
        QTest::newRow("platform location domain") << true << LocationPermission::Always << unchanged
                                                  << "kCLErrorDomain error 0" << false << 0 << false;
        QTest::newRow("no position in time") << true << LocationPermission::Always << unchanged
                                             << "No position within the time limit" << false << 0 << true;
    }
    // Goes through the guards in their order: service, permission, one request for it, position.
    // Whichever of them stops the check, it must end with the running flag cleared and no sheet
    // open.
    void locationGuards()
    {
        QFETCH(bool, serviceOn);
        QFETCH(LocationPermission, permission);
        QFETCH(std::optional<LocationPermission>, afterRequest);
        QFETCH(QString, positionError);
        QFETCH(bool, sends);
        QFETCH(bool, printed);
        location->serviceEnabled = serviceOn;
        location->permission = permission;
        location->permissionAfterRequest = afterRequest;
        // Rows without an error text keep the working position from `init()`.
        if (!positionError.isEmpty())
            location->answer = PositionResult{std::nullopt, positionError};
        // A check that passes all guards then finds nothing to offer and ends, so `checkEnds()`
        // fits every row.
        serveCandidates({});
        ConsoleCapture console;
        QVERIFY(checkEnds());
        QCOMPARE(requestCount() > 0, sends);
        // `QTEST` fetches the expected number from the column of that name, which is why there is
        // no `QFETCH` for it above.
        QTEST(location->permissionRequests, "permissionRequests");
        QCOMPARE(console.contains(u"❌ AI order suggestion error: "_s + positionError), printed);
        // The check passed its guards: the next one waits 90 s whatever this one found.
        QCOMPARE(suggestions->_lastAiCheckAt, std::optional(fakes.clock->current));
        QVERIFY(!suggestions->_aiCheckRunning);
        QVERIFY(!suggestions->suggestionSheet());
    }

    void noDriverIdSendsNothing_data()
    {
        QTest::addColumn<QString>("userId");
        QTest::newRow("missing") << "";
        QTest::newRow("not a number") << "driver";
        QTest::newRow("zero") << "0";
    }
    // A missing id, a text that is no number and 0 all count as no driver.
    void noDriverIdSendsNothing()
    {
        QFETCH(QString, userId);
        // `init()` has stored "2", so it is removed first; the "missing" row then stays without
        // any entry.
        fakes.preferences->remove(u"user_id"_s);
        if (!userId.isEmpty())
            fakes.preferences->setString(u"user_id"_s, userId);
        QVERIFY(checkEnds());
        // The position was asked for once and still nothing was sent: this guard comes after the
        // location and before the first request.
        QCOMPARE(location->positionRequests, 1);
        QCOMPARE(requestCount(), 0);
    }

    // --- the requests and the offer -----------------------------------------------------------

    void sendsTheRequestsAndOffersTheBest()
    {
        // The setting is in kilometres and the query in metres: 2.5 has to arrive as
        // `radius=2500`.
        AppSettings::instance().aiSuggestionRadiusKm = 2.5;
        AiSuggestionSheet *sheet = offer();
        QVERIFY(sheet);
        QCOMPARE(location->lastAccuracy, PositionAccuracy::Medium);
        // The limit for the position; a missed one is the "no position in time" row above.
        QCOMPARE(location->lastTimeLimit, 8000ms);
        const QList<FakeRequest> vehicles = sent(u"/api/rovento/vehicles/2"_s);
        QCOMPARE(vehicles.size(), 1);
        QCOMPARE(vehicles[0].header("Authorization"), QByteArray("Bearer tok-driver"));
        const QList<FakeRequest> candidates = sent(u"/api/rovento/last-mile-opportunities"_s);
        QCOMPARE(candidates.size(), 1);
        QCOMPARE(candidates[0].header("Authorization"), QByteArray("Bearer tok-driver"));
        // Compares the whole query, including the order of its parameters, so an added or moved
        // parameter fails here as well.
        QCOMPARE(candidates[0].query.toString(), u"driver_id=2&lat=52.5&lng=13.4&radius=2500"_s);

        // The offer: the best candidate, its route and distances, the first vehicle.
        QCOMPARE(textOf(sheet, u"aiOrderLine"_s), u"Order #8101 · $120.00"_s);
        QCOMPARE(textOf(sheet, u"aiOrderValue"_s), u"$120.00"_s);
        QCOMPARE(textOf(sheet, u"aiPickupAddress"_s), u"Potsdamer Platz 1, Berlin"_s);
        QCOMPARE(textOf(sheet, u"aiDeliveryAddress"_s), u"Kastanienallee 12, Berlin"_s);
        QCOMPARE(textOf(sheet, u"aiPickupDistance"_s), u"1.1 km"_s);
        QCOMPARE(textOf(sheet, u"aiDeliveryDistance"_s), u"6.0 km"_s);
        // The chips use the same object names for their inner texts, so each text is looked up
        // inside its own chip.
        QCOMPARE(textOf(named<QWidget>(sheet, u"aiToPickupChip"_s), u"chipLabel"_s), u"To Pickup"_s);
        QCOMPARE(textOf(named<QWidget>(sheet, u"aiTripChip"_s), u"chipValue"_s), u"6.0 km"_s);
        QWidget *vehicleChip = named<QWidget>(sheet, u"aiVehicleChip"_s);
        QCOMPARE(textOf(vehicleChip, u"chipValue"_s), u"Mercedes Sprinter"_s);
        QCOMPARE(textOf(vehicleChip, u"chipLabel"_s), u"B-RV 2024"_s);
        // The medium vibration accompanies the opening of an offer; the closing tests use its
        // absence as a sign that none opened.
        QVERIFY(fakes.haptics->events.contains(u"medium"_s));

        // While it is open the check goes on, the order is muted and a tick does nothing.
        QVERIFY(suggestions->_aiCheckRunning);
        QVERIFY(suggestions->_aiSheetVisible);
        QCOMPARE(suggestions->_mutedAiOrderIds, QSet<qint64>{8101});
        // 200 s are well past the 90 s gap, so it is the check still running that turns this tick
        // away.
        advanceClock(200s);
        const qsizetype before = requestCount();
        QVERIFY(checkEnds());
        QCOMPARE(requestCount(), before);

        QVERIFY(skip(sheet));
        QVERIFY(!suggestions->_aiCheckRunning);
        QVERIFY(!suggestions->_aiSheetVisible);
        // Closing an offer without a bid doesn't unmute its order.
        QCOMPARE(suggestions->_mutedAiOrderIds, QSet<qint64>{8101});
    }

    void candidateFailuresEndSilently_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("printed");
        QTest::newRow("refused") << 500 << QByteArray(R"({"success": false})") << false;
        QTest::newRow("no candidates") << 200 << QByteArray(R"({"success": true, "opportunities": []})") << false;
        QTest::newRow("no list") << 200 << QByteArray(R"({"success": true})") << false;
        // An entry with a pickup latitude of 0 and without longitudes or a price. It can't be
        // scored, and a list of nothing else counts like an empty one.
        QTest::newRow("only unscorable ones")
            << 200 << QByteArray(R"({"opportunities": [{"order_id": 1, "pickup_lat": 0, "delivery_lat": 52.5}]})") << false;
        // Cut off in the middle of the list. This is the one row whose failure goes to the
        // console; a refusal or an empty result is an ordinary outcome.
        QTest::newRow("malformed") << 200 << QByteArray(R"({"opportunities": [)") << true;
    }
    void candidateFailuresEndSilently()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, printed);
        // Sends the body as it stands, which the truncated JSON needs.
        backend->on("GET", "/api/rovento/last-mile-opportunities").replyRaw(status, body);
        ConsoleCapture console;
        QVERIFY(checkEnds());
        QVERIFY(!suggestions->suggestionSheet());
        QVERIFY(suggestions->_mutedAiOrderIds.isEmpty());
        QCOMPARE(console.all().contains(u"❌ AI order suggestion error: FormatException"_s), printed);
        // The driver didn't ask for this check, so none of its failures may raise a banner.
        QCOMPARE(bannerText(), QString());
    }

    void candidateTimeOutIsPrinted()
    {
        fakes.clock->scale = 0.01;   // 8 s become 80 ms
        // The request arrives but gets no reply, so only the client's own limit can end the check.
        backend->on("GET", "/api/rovento/last-mile-opportunities").noAnswer();
        ConsoleCapture console;
        QVERIFY(checkEnds());
        QVERIFY(console.contains(u"❌ AI order suggestion error: Timeout"_s));
        QVERIFY(!suggestions->suggestionSheet());
    }

    void failedVehiclesLeaveTheVehicleOut_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("refused") << 404 << QByteArray(R"({"success": false})");
        QTest::newRow("none") << 200 << QByteArray(R"({"success": true, "vehicles": []})");
        QTest::newRow("not JSON") << 200 << QByteArray("<html>");
        // The list may also come under `data`. This row is the counterpart to the failures: here
        // the chip has to appear.
        QTest::newRow("the data key") << 200 << QByteArray(R"({"data": [{"make": "Ford", "model": "Transit"}]})");
    }
    // The vehicle is an extra on the offer: whatever goes wrong with its request, the offer must
    // still open, only without the chip.
    void failedVehiclesLeaveTheVehicleOut()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        backend->on("GET", "/api/rovento/vehicles/:id").replyRaw(status, body);
        AiSuggestionSheet *sheet = offer();
        QVERIFY(sheet);
        // Derives the expectation from the body: of the four rows only the last contains "data".
        const bool hasData = body.contains("data");
        QCOMPARE(named<QWidget>(sheet, u"aiVehicleChip"_s) != nullptr, hasData);
        QVERIFY(skip(sheet));
    }

    // --- muting -------------------------------------------------------------------------------

    void offeredOrdersAreMuted()
    {
        // Both candidates are served throughout, so only the muting can change what the three
        // checks find: first 8101, then 8102, then nothing.
        AiSuggestionSheet *sheet = offer();
        QCOMPARE(textOf(sheet, u"aiOrderLine"_s), u"Order #8101 · $120.00"_s);
        QVERIFY(skip(sheet));
        // The best one again, but it was just offered: the next best instead.
        advanceClock(91s);
        sheet = offer();
        QVERIFY(sheet);
        QCOMPARE(textOf(sheet, u"aiOrderLine"_s), u"Order #8102 · $60.00"_s);
        // 8102 arrived as text and is muted as a number, next to the first one.
        QCOMPARE(suggestions->_mutedAiOrderIds, (QSet<qint64>{8101, 8102}));
        QVERIFY(skip(sheet));
        // All of them offered lately: no offer.
        advanceClock(91s);
        QVERIFY(checkEnds());
        QVERIFY(!suggestions->suggestionSheet());
    }

    void mutedOrdersComeBackAfter1800Seconds()
    {
        // The unmuting is timed when the offer opens, after the candidates' answer: from there
        // on 1800 s pass in 180 ms.
        backend->on("GET", "/api/rovento/last-mile-opportunities").handle([this](const FakeRequest &) {
            // Shrinking the time any earlier would also shrink the limits before the offer: 8 s
            // would become 0.8 ms and the check would time out.
            fakes.clock->scale = 0.0001;
            return FakeResponse::json(200, QJsonObject{{"opportunities", QJsonArray{bestCandidate}}});
        });
        AiSuggestionSheet *sheet = offer();
        QVERIFY(sheet);
        QVERIFY(suggestions->_mutedAiOrderIds.contains(8101));
        // The offer is still open while this waits, so the unmuting doesn't depend on its being
        // closed.
        QVERIFY(waitUntil([&] { return !suggestions->_mutedAiOrderIds.contains(8101); }));
        // Without this the next check would run with limits of under a millisecond.
        fakes.clock->scale = 1.0;
        QVERIFY(skip(sheet));
        serveCandidates({bestCandidate});
        advanceClock(91s);
        sheet = offer();
        QVERIFY(sheet);
        QCOMPARE(textOf(sheet, u"aiOrderLine"_s), u"Order #8101 · $120.00"_s);
        QVERIFY(skip(sheet));
    }

    // The muted set holds numbers, so "ord-77" has no entry to make there. The same order is
    // offered again as soon as the 90 s gap has passed.
    void ordersWithoutANumberAreNeverMuted()
    {
        serveCandidates({candidate(u"ord-77"_s, 1000, 6000, 120)});
        AiSuggestionSheet *sheet = offer();
        QVERIFY(sheet);
        QVERIFY(suggestions->_mutedAiOrderIds.isEmpty());
        QVERIFY(skip(sheet));
        advanceClock(91s);
        sheet = offer();
        QVERIFY(sheet);
        QCOMPARE(textOf(sheet, u"aiOrderLine"_s), u"Order #ord-77 · $120.00"_s);
        QVERIFY(skip(sheet));
    }

    // --- the keypad ---------------------------------------------------------------------------

    void bidFieldOpensTheKeypadOverTheOffer()
    {
        // No open auction for the order, so the bid goes out through `accept-order`.
        backend->on("GET", "/api/rovento/auctions").reply(200, QJsonObject{{"auctions", QJsonArray{}}});
        backend->on("POST", "/api/rovento/accept-order/:orderId").reply(200, QJsonObject{{"success", true}});
        AiSuggestionSheet *sheet = offer();
        QVERIFY(sheet);
        // Tapping the bid field leaves the offer open beneath the keypad, unlike the offer's own
        // bid button in the next test.
        QTest::mouseClick(sheet->bidField(), Qt::LeftButton, {}, sheet->bidField()->rect().center());
        AiBidKeypadSheet *pad = keypad();
        QVERIFY(pad);
        QVERIFY(sheet->isVisible());
        QCOMPARE(pad->bidDisplay()->text(), u"$0.00"_s);
        QCOMPARE(pad->submitButton()->label(), u"Enter bid amount"_s);
        // An amount of 0 can't be submitted; the button asks for one instead.
        QVERIFY(!pad->submitButton()->isActive());
        // Digits enter from the right as cents: 1, 12, 123, 1234 read $0.01, $0.12, $1.23, $12.34.
        for (int digit : {1, 2, 3, 4})
            pad->key(digit)->click();
        QCOMPARE(pad->bidDisplay()->text(), u"$12.34"_s);
        QCOMPARE(pad->submitButton()->label(), u"Submit Bid $12.34"_s);
        // Key -1 takes off the last digit: 1234 cents become 123.
        pad->key(-1)->click();
        QCOMPARE(pad->bidDisplay()->text(), u"$1.23"_s);
        // Two presses of the submit button send one bid.
        QSignalSpy finished(suggestions.data(), &AiOrderSuggestions::bidFinished);
        pad->submitButton()->click();
        pad->submitButton()->click();
        QVERIFY(finished.wait(5000));
        QCOMPARE(backend->requests("POST", u"/api/rovento/accept-order/8101"_s).size(), 1);
        QCOMPARE(backend->requests("POST", u"/api/rovento/accept-order/8101"_s)[0].jsonObject().value("bid_amount"_L1),
                 QJsonValue(1.23));
        QCOMPARE(bannerText(), u"Order #8101 accepted! $1.23 🎯"_s);
        // The offer stays until the driver closes it; only then does the check end.
        QVERIFY(waitUntil([&] { return !suggestions->bidKeypad(); }));
        QVERIFY(suggestions->_aiCheckRunning);
        QVERIFY(skip(sheet));
    }

    // The offer's own button closes it first, so the check ends while the keypad is still up.
    void placeBidClosesTheOfferFirst()
    {
        AiSuggestionSheet *sheet = offer();
        QVERIFY(sheet);
        QSignalSpy finished(suggestions.data(), &AiOrderSuggestions::checkFinished);
        sheet->placeBidButton()->click();
        AiBidKeypadSheet *pad = keypad();
        QVERIFY(pad);
        // The check may already have ended while `keypad()` was waiting, so the signals counted so
        // far come first and the wait is only for a later end.
        QVERIFY(finished.count() == 1 || finished.wait(5000));
        QVERIFY(!suggestions->_aiCheckRunning);
        QVERIFY(!suggestions->_aiSheetVisible);
        // The largest bid: 999,999 cents take one more digit, then none.
        for (int i = 0; i < 8; ++i)
            pad->key(9)->click();
        // Six nines make 999,999 cents, the seventh 9,999,999, and the eighth press is ignored.
        QCOMPARE(pad->bid().cents(), qint64(9'999'999));
        QCOMPARE(pad->bidDisplay()->text(), u"$99,999.99"_s);
        // Every opening starts at 0.
        VelkaroBottomSheet::close(pad);
        QVERIFY(waitUntil([&] { return !suggestions->bidKeypad(); }));
        // Opened directly, without addresses, to show the general words that stand in for them.
        suggestions->_showAiBidNumpad(true, offered(bestCandidate), std::nullopt, {}, {}, 0, 0, 0);
        pad = keypad();
        QVERIFY(pad);
        QCOMPARE(pad->bid().cents(), qint64(0));
        QCOMPARE(textOf(pad, u"aiKeypadPickupAddress"_s), u"Pickup"_s);
        QCOMPARE(textOf(pad, u"aiKeypadDeliveryAddress"_s), u"Delivery"_s);
    }

    // --- the bid ------------------------------------------------------------------------------

    void bidRouting_data()
    {
        QTest::addColumn<int>("auctionsStatus");
        QTest::addColumn<QByteArray>("auctions");
        QTest::addColumn<int>("postStatus");
        QTest::addColumn<QString>("posted");   // the path of the one POST, empty for none
        QTest::addColumn<QString>("banner");
        QTest::addColumn<bool>("succeeded");
        const QString bids = u"/api/rovento/auctions/501/bids"_s;
        const QString accept = u"/api/rovento/accept-order/8102"_s;
        // A valid list whose only auction belongs to order 9, so nothing matches 8102.
        const QByteArray elsewhere = R"({"auctions": [{"id": 502, "order_id": 9}]})";
        // A bare array with ids as text and the matching auction second: it has to be found by its
        // order id, not by its place, and "501" has to work like 501.
        QTest::newRow("auction found, 200")
            << 200 << QByteArray(R"([{"id": 502, "order_id": 9}, {"id": "501", "order_id": "8102"}])") << 200 << bids
            << "Bid submitted for Order #8102  $12.34 🎯" << true;
        QTest::newRow("auction found, 201") << 200 << QByteArray(R"({"auctions": [{"id": 501, "order_id": 8102}]})") << 201
                                            << bids << "Bid submitted for Order #8102  $12.34 🎯" << true;
        QTest::newRow("bid refused") << 200 << QByteArray(R"({"auctions": [{"id": 501, "order_id": 8102}]})") << 409 << bids
                                     << "Bid failed: Exception: HTTP 409" << false;
        QTest::newRow("no auction: accepted") << 200 << elsewhere << 200 << accept << "Order #8102 accepted! $12.34 🎯" << true;
        QTest::newRow("no auction: refused") << 200 << elsewhere << 500 << accept << "Bid failed: Exception: HTTP 500" << false;
        // The body alone would pass as an empty list and lead to `accept-order`. The status must
        // be looked at first, so nothing is posted.
        QTest::newRow("auction list refused") << 503 << QByteArray(R"({"auctions": []})") << 200 << ""
                                              << "Bid failed: Exception: HTTP 503" << false;
        QTest::newRow("auction list not JSON")
            << 200 << QByteArray("<html>") << 200 << "" << "Bid failed: FormatException: the answer holds no list of auctions" << false;
        QTest::newRow("auction list without a list") << 200 << QByteArray(R"({"success": true})") << 200 << ""
                                                     << "Bid failed: FormatException: the answer holds no list of auctions"
                                                     << false;
        // The order is in an auction that can't be addressed. Accepting it directly would go round
        // the auction, so the bid fails without a POST.
        QTest::newRow("the order's auction without an id")
            << 200 << QByteArray(R"([{"order_id": 8102}])") << 200 << ""
            << "Bid failed: Exception: the auction of order #8102 has no id" << false;
    }
    void bidRouting()
    {
        QFETCH(int, auctionsStatus);
        QFETCH(QByteArray, auctions);
        QFETCH(int, postStatus);
        QFETCH(QString, posted);
        QFETCH(bool, succeeded);
        backend->on("GET", "/api/rovento/auctions").replyRaw(auctionsStatus, auctions);
        // Both routes answer with the same status, so a bid sent the wrong way shows up as a wrong
        // path and not as a missing route.
        backend->on("POST", "/api/rovento/auctions/:id/bids").reply(postStatus, QJsonObject{{"success", postStatus < 300}});
        backend->on("POST", "/api/rovento/accept-order/:orderId").reply(postStatus, QJsonObject{{"success", postStatus < 300}});
        QVERIFY(bid(candidate(8102, 1000, 6000, 120), VehicleRecord(van), 12.34));

        const QList<FakeRequest> lists = sent(u"/api/rovento/auctions"_s);
        QCOMPARE(lists.size(), 1);
        QCOMPARE(lists[0].query.toString(), u"status=open"_s);
        QCOMPARE(lists[0].header("Authorization"), QByteArray("Bearer tok-driver"));
        // Collects POSTs to any path, so a second one to the other route would be noticed too.
        QList<FakeRequest> posts;
        for (const FakeRequest &request : backend->requests()) {
            if (request.method == "POST")
                posts.append(request);
        }
        QCOMPARE(posts.size(), posted.isEmpty() ? 0 : 1);
        if (!posted.isEmpty()) {
            QCOMPARE(posts[0].path, posted);
            QCOMPARE(posts[0].header("Content-Type"), QByteArray("application/json"));
            // The two routes take different bodies. Only the auction bid carries the user name,
            // the price mode and the vehicle type; the direct acceptance names the way it came
            // about.
            const QJsonObject expected =
                posted.contains(u"bids"_s)
                    ? QJsonObject{{"driver_id", 2}, {"driver_username", "demo-driver"}, {"bid_amount", 12.34},
                                  {"price_mode", "total"}, {"vehicle_type", "van"}, {"message", "AI suggestion"}}
                    : QJsonObject{{"driver_id", 2}, {"accepted_via", "ai_suggestion_background"}, {"bid_amount", 12.34}};
            QCOMPARE(posts[0].jsonObject(), expected);
        }
        QTEST(bannerText(), "banner");
        auto *banner = qobject_cast<TopNotificationWidget *>(TopNotification::currentBanner());
        QVERIFY(banner);
        QCOMPARE(banner->type(), succeeded ? NotificationType::success : NotificationType::error);
        // The strong vibration is kept for success.
        QCOMPARE(fakes.haptics->events.contains(u"heavy"_s), succeeded);
        // The flag has to fall after failures as well, or the driver could send no further bid.
        QVERIFY(!suggestions->isSubmittingBid());
    }

    // Covers both substitutes: without a `username` the name comes from `rovento_username`, and
    // without a vehicle the type is "truck".
    void bidWithoutVehicleOrUserName()
    {
        fakes.preferences->remove(u"username"_s);
        fakes.preferences->setString(u"rovento_username"_s, u"rv-driver"_s);
        backend->on("GET", "/api/rovento/auctions").reply(200, QJsonArray{QJsonObject{{"id", 501}, {"order_id", 8102}}});
        backend->on("POST", "/api/rovento/auctions/:id/bids").reply(201, QJsonObject{{"success", true}});
        QVERIFY(bid(candidate(8102, 1000, 6000, 120), std::nullopt, 7.5));
        // `value(0)` gives an empty request when none was sent, so the comparisons fail without
        // reading past the list.
        const QJsonObject body = backend->requests("POST", u"/api/rovento/auctions/501/bids"_s).value(0).jsonObject();
        QCOMPARE(body.value("vehicle_type"_L1).toString(), u"truck"_s);
        QCOMPARE(body.value("driver_username"_L1).toString(), u"rv-driver"_s);
    }

    void auctionListTimeOutSendsNothingElse()
    {
        fakes.clock->scale = 0.01;   // 6 s become 60 ms
        backend->on("GET", "/api/rovento/auctions").noAnswer();
        QVERIFY(bid(bestCandidate, VehicleRecord(van), 12.34));
        QCOMPARE(bannerText(), u"Bid failed: Timeout"_s);
        // Without the list it isn't known whether the order is in an auction, so there must be no
        // attempt to accept it either.
        for (const FakeRequest &request : backend->requests())
            QCOMPARE(request.method, QByteArray("GET"));
    }

    void twoCallsSendOneBid()
    {
        // The delay keeps the first bid open while the second call comes in.
        backend->on("GET", "/api/rovento/auctions").delay(50ms).reply(200, QJsonObject{{"auctions", QJsonArray{}}});
        backend->on("POST", "/api/rovento/accept-order/:orderId").reply(200, QJsonObject{{"success", true}});
        QSignalSpy finished(suggestions.data(), &AiOrderSuggestions::bidFinished);
        suggestions->_submitAiBid(offered(bestCandidate), std::nullopt, 5);
        suggestions->_submitAiBid(offered(bestCandidate), std::nullopt, 5);
        QVERIFY(suggestions->isSubmittingBid());
        QVERIFY(finished.wait(5000));
        // The refused second call emits no `bidFinished` of its own.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(sent(u"/api/rovento/auctions"_s).size(), 1);
        QCOMPARE(backend->requests("POST", u"/api/rovento/accept-order/8101"_s).size(), 1);
        // Once it has ended, the next bid goes out.
        QVERIFY(bid(bestCandidate, std::nullopt, 6));
        QCOMPARE(backend->requests("POST", u"/api/rovento/accept-order/8101"_s).size(), 2);
    }

    // The identity is checked before the auction list is fetched, so nothing is sent. Unlike a
    // check without a driver id, a bid was the driver's own action and its failure is shown.
    void noIdentityNoBid()
    {
        fakes.preferences->remove(u"user_id"_s);
        QVERIFY(bid(bestCandidate, std::nullopt, 5));
        QCOMPARE(requestCount(), 0);
        QCOMPARE(bannerText(), u"Bid failed: Exception: no driver is signed in"_s);
    }

    // --- the shell closes ---------------------------------------------------------------------

    void shellClosesWhileThePositionIsAwaited()
    {
        // The fake now keeps position requests open until `answerPending()`, so the shell can be
        // closed at exactly this point.
        location->holdRequests = true;
        suggestions->_checkAiOrderSuggestions();
        QVERIFY(waitUntil([&] { return location->positionRequests == 1; }));
        ConsoleCapture console;
        delete shell.data();
        // The suggestions are gone with the shell, yet the answer below still arrives; it has to
        // be dropped without touching them.
        QVERIFY(!suggestions);
        location->answerPending();
        QVERIFY(waitUntil([&] { return console.contains(u"🤖 AI order suggestion check dropped: the driver shell has closed"_s); }));
        QCOMPARE(requestCount(), 0);
    }

    void shellClosesWhileTheCandidatesAreAwaited()
    {
        backend->on("GET", "/api/rovento/last-mile-opportunities")
            .delay(100ms)
            .reply(200, QJsonObject{{"opportunities", QJsonArray{bestCandidate}}});
        ConsoleCapture console;
        suggestions->_checkAiOrderSuggestions();
        // Two requests belong to a check, the vehicles and the candidates. Once both have arrived,
        // the 100 ms delay leaves time to close the shell before the candidates' answer.
        QVERIFY(backend->waitForRequests(2));
        delete shell.data();
        QVERIFY(waitUntil([&] { return console.contains(u"🤖 AI order suggestion check dropped: the driver shell has closed"_s); }));
        // Searches the window, which is still there, since the suggestions can no longer be asked.
        QVERIFY(!window->findChild<AiSuggestionSheet *>());
        QCOMPARE(fakes.haptics->events.contains(u"medium"_s), false);
    }

    void shellClosesWhileTheOfferIsOpen()
    {
        AiSuggestionSheet *sheet = offer();
        QVERIFY(sheet);
        QTest::mouseClick(sheet->bidField(), Qt::LeftButton, {}, sheet->bidField()->rect().center());
        QVERIFY(keypad());
        delete shell.data();
        // Both sheets close with the shell; nothing acts on the gone suggestions.
        QVERIFY(waitUntil([&] {
            return !window->findChild<AiSuggestionSheet *>() && !window->findChild<AiBidKeypadSheet *>();
        }));
        QCOMPARE(bannerText(), QString());
    }

    void shellClosesWhileTheBidIsPending()
    {
        backend->on("GET", "/api/rovento/auctions").delay(100ms).reply(200, QJsonObject{{"auctions", QJsonArray{}}});
        backend->on("POST", "/api/rovento/accept-order/:orderId").reply(200, QJsonObject{{"success", true}});
        ConsoleCapture console;
        suggestions->_submitAiBid(offered(bestCandidate), std::nullopt, 5);
        // Once the list request has arrived the bid is under way, and the delay keeps its answer
        // back until the shell is gone.
        QVERIFY(backend->waitForRequests(1));
        delete shell.data();
        QVERIFY(waitUntil([&] { return console.contains(u"🤖 AI bid dropped: the driver shell has closed"_s); }));
        // An answer that comes after the closing must not lead to an accepted order the driver no
        // longer sees.
        QCOMPARE(backend->requests("POST", u"/api/rovento/accept-order/8101"_s).size(), 0);
        QCOMPARE(bannerText(), QString());
    }

    // --- the timers ---------------------------------------------------------------------------

    void timersRunTheChecks()
    {
        // A second shell whose timers run at a thousandth: the first check after 15 ms, then
        // every 120 ms. Each check ends at the position, which the service does not give.
        location->answer = PositionResult{std::nullopt, u"Location service disabled"_s};
        fakes.clock->scale = 0.001;
        // A child of the shell, so `cleanup()` removes it even if a check below fails and the test
        // returns before its own `delete`.
        auto *other = new QWidget(shell);
        new AiOrderSuggestions(other);
        QVERIFY(waitUntil([&] { return location->positionRequests == 1; }));
        // The next tick falls inside the 90 s of the first check as the clock stands.
        advanceClock(100s);
        // 100 s exceed the gap, so one of the next ticks gets through and asks for the position a
        // second time.
        QVERIFY(waitUntil([&] { return location->positionRequests == 2; }));
        QCOMPARE(requestCount(), 0);
        delete other;
    }
};

// Provides `main()` with an application object and runs the private slots. The class is declared
// in a source file, so its generated moc code has to be included below it.
QTEST_MAIN(TestAiOrderSuggestions)
#include "tst_ai_order_suggestions.moc"
