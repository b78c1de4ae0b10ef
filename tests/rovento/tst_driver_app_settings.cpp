// The driver's app settings: the waiting inputs and the rate in the chosen currency, the four
// switches read once and stored, each location permission state, the waiting settings' GET and
// PUT against a fake backend (bodies, refusals, malformed answers, time-outs, no driver id),
// the clearing of the saved navigation, and the sheet itself: its rows, "System" texts under a
// fake device locale, pickers and the language sheet changing `AppSettings` live, the legal
// pages, and closing the sheet (or leaving the page) while a load runs.
#include "modules/rovento/account/account_page_state.h"
#include "modules/rovento/account/driver_app_settings_rules.h"
#include "modules/rovento/account/driver_app_settings_state.h"
#include "modules/rovento/earnings/driver_earnings.h"
#include "modules/rovento/pages/driver_app_settings_sheet.h"
#include "modules/rovento/pages/rovento_account_page.h"
#include "modules/rovento/shell/driver_signals.h"
#include "shared/navigation/navigator.h"
#include "shared/settings/settings_pickers.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_list_tile.h"
#include "shared/widgets/velkaro_switch.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_text_field.h"
#include "support/console_capture.h"
#include "support/fake_location.h"
#include "driver_backend_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The 7 is the `user_id` that init stores. The routes are registered with `:driverId`, the
// requests are counted by this full path.
const QString waitingPath = u"/api/rovento/driver/7/waiting-settings"_s;

// A null widget marks the test as failed and skips the click, but returns only from here: the
// calling test runs on, so a lookup whose result is used again needs its own check.
void click(QWidget *widget)
{
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

QString subtitleOf(QWidget *row)
{
    auto *tile = qobject_cast<VelkaroListTile *>(row);
    return tile && tile->subtitleView() ? tile->subtitleView()->text() : u"<none>"_s;
}

// Empty while no banner is up, so it can be polled with waitUntil.
QString bannerText()
{
    auto *banner = qobject_cast<TopNotificationWidget *>(TopNotification::currentBanner());
    return banner ? banner->message() : QString();
}

} // namespace

// The fixture supplies the fake platform and the server, `fakes` and `backend`. Tests work on two
// levels: startedState gives the page state alone, for calling its settings part directly, while
// openPage and openSheet build the widgets and go through clicks. QObject has to stay the first
// base, as moc requires.
class TestDriverAppSettings : public QObject, private DriverBackendFixture {
    Q_OBJECT

private:
    // Not owned here; init fetches the current fake for each row.
    FakeLocation *location = nullptr;
    // Owns the navigator and, through it, the page and its sheets. Resetting it is how a test
    // leaves the page.
    std::unique_ptr<QWidget> window;
    // Optional so that capturing starts in initTestCase and not when the test object is made. One
    // capture serves the whole run and is emptied before each row.
    std::optional<ConsoleCapture> console;

    // Two static counters, one for the page state and one for the earnings. Both have to be at
    // zero, and both can be read after the page has gone.
    static bool allLoadsDone()
    {
        return RoventoAccountPageState::loadsInFlight() == 0 && DriverEarnings::loadsInFlight() == 0;
    }

    // A page state whose own start-up has ended, and its settings part.
    std::unique_ptr<RoventoAccountPageState> startedState()
    {
        // The waits sit in a lambda because QVERIFY cannot return from a function that has a
        // result. The view leaves `loading` first; other loads may still be running then, hence
        // the second wait.
        auto state = std::make_unique<RoventoAccountPageState>();
        [&] {
            QVERIFY(waitUntil([&] { return state->view() != RoventoAccountPageState::View::loading; }));
            QVERIFY(waitUntil(allLoadsDone));
        }();
        return state;
    }

    RoventoAccountPage *openPage()
    {
        window = std::make_unique<QWidget>();
        window->resize(1400, 900);
        auto *navigator = new Navigator(window.get());
        navigator->setGeometry(0, 0, 1400, 900);
        // Any route pushed by name gets a plain label carrying that name, so navigation away from
        // the page needs no real target.
        navigator->setRouteFactory([](const RouteSettings &settings) -> std::unique_ptr<Route> {
            auto *page = new QLabel(settings.name);
            page->setObjectName(settings.name);
            return std::make_unique<PageRoute>(page, settings);
        });
        auto *page = new RoventoAccountPage;
        // From here on the page belongs to the route, and the returned pointer is good until the
        // window is reset.
        navigator->push(std::make_unique<PageRoute>(page, RouteSettings{u"/rovento-main"_s, {}}));
        window->show();
        [&] {
            // The settings section is not there at once, so the wait is for the section itself,
            // which openSheet needs for its click.
            QVERIFY(waitUntil([&] { return page->section(DriverAccountSection::appSettings) != nullptr; }));
            QVERIFY(waitUntil(allLoadsDone));
        }();
        return page;
    }

    // Opens the sheet from the page's Settings section.
    QWidget *openSheet()
    {
        QWidget *sheet = nullptr;
        // The sheet is looked up right after the click without waiting, so opening has to put it
        // in the tree at once. On failure the caller gets null.
        [&] {
            click(find(u"driverAppSettingsEntry"_s));
            sheet = find(u"driverAppSettingsSheet"_s);
            QVERIFY(sheet);
        }();
        return sheet;
    }

    // Searches the whole tree under the window, so it also finds sheets and pickers stacked above
    // the page, hidden ones included. Without a window it gives null.
    template<typename T = QWidget>
    T *find(const QString &name) const
    {
        return window ? window->findChild<T *>(name) : nullptr;
    }
    // Waits until the widget has left the tree. One that is merely hidden still counts as there.
    bool gone(const QString &name) const
    {
        return waitUntil([&] { return !find(name); });
    }

    QList<FakeRequest> waitingRequests(QByteArrayView method) const { return backend->requests(method, waitingPath); }

    // init registers the PUT and the DELETE but no GET. A test that does not serve one sees the
    // defaults, 15 minutes and 25 dollars an hour.
    void serveWaitingSettings(const QJsonObject &answer)
    {
        backend->on("GET", "/api/rovento/driver/:driverId/waiting-settings").reply(200, answer);
    }

private slots:
    // Once for the whole run, before the first init, which already calls clear() on it.
    void initTestCase() { console.emplace(); }

    void init()
    {
        startSignedInBackend();
        location = FakeLocation::install();
        DriverSignals::resetForTesting();
        AppSettings::instance().selectedTheme = u"Light"_s;
        // Settings left on "System" are worked out from the device, so the locale is fixed here:
        // US gives dollars and English texts unless a test reports another one.
        fakes.deviceLocale->report(u"en"_s, u"US"_s);
        fakes.preferences->setString(u"username"_s, u"dario"_s);
        // The id in the paths the tests look for, such as waitingPath and the clear-all address.
        fakes.preferences->setString(u"user_id"_s, u"7"_s);
        backend->on("GET", "/api/rovento/profile/:username")
            .reply(200, QJsonObject{{"success", true}, {"user", QJsonObject{{"id", 7}, {"username", "dario"}}}});
        backend->on("GET", "/api/reviews/driver/:id").reply(200, QJsonObject{{"success", true}, {"data", QJsonArray{}}});
        backend->on("PUT", "/api/rovento/driver/:driverId/waiting-settings").reply(200, QJsonObject{{"success", true}});
        backend->on("DELETE", "/api/navigation/clear-all/:driverId").reply(200, QJsonObject{{"success", true}});
        // Last, so that lines printed during the setup are not taken for the test's own.
        console->clear();
    }
    void cleanup()
    {
        // The widgets go before the server, so nothing on screen is left to react to the loads
        // that end below.
        window.reset();
        QCoreApplication::processEvents();
        // Objects released with deleteLater may survive processEvents, because such events wait
        // for the right loop level. Sending them explicitly makes sure the page is really gone
        // before the next row.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        backend.reset();
        QVERIFY(waitUntil(allLoadsDone));
        // The settings are one object for the whole process. They are reset after the loads have
        // ended, so that a late answer can't write into the fresh values.
        AppSettings::instance().resetForTesting();
    }

    // --- the waiting inputs ---

    void freeMinutesInputs_data()
    {
        QTest::addColumn<QString>("typed");
        // -1 can stand for a refusal because negative minutes are refused anyway: the accepted
        // range is whole numbers from 0 to 120.
        QTest::addColumn<int>("taken");   // -1: refused
        QTest::newRow("upper bound") << "120" << 120;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("leading zeros") << "007" << 7;
        QTest::newRow("just above") << "121" << -1;
        QTest::newRow("negative") << "-1" << -1;
        // Refused, not cut down to 15.
        QTest::newRow("fraction") << "15.5" << -1;
        QTest::newRow("words") << "abc" << -1;
        QTest::newRow("empty") << "" << -1;
        // Twenty digits are more than even a 64-bit integer holds. The text has to be refused and
        // must not wrap into some number within range.
        QTest::newRow("huge") << "99999999999999999999" << -1;
    }
    void freeMinutesInputs()
    {
        QFETCH(QString, typed);
        QFETCH(int, taken);
        const std::optional<int> minutes = DriverAppSettingsRules::freeMinutesFromText(typed);
        QCOMPARE(minutes.value_or(-1), taken);
    }

    void rateInputsInDollars_data()
    {
        QTest::addColumn<QString>("typed");
        // The same marker as for the minutes. Here the range is 0 to 500 with both ends included,
        // and cents are allowed.
        QTest::addColumn<double>("taken");   // -1: refused
        QTest::newRow("upper bound") << "500" << 500.0;
        QTest::newRow("zero") << "0" << 0.0;
        QTest::newRow("cents") << "25.50" << 25.5;
        QTest::newRow("just above") << "500.01" << -1.0;
        // A comma is refused and not dropped or taken for a point: "25,50" becomes neither 2550
        // nor 25.5.
        QTest::newRow("comma as decimal point") << "25,50" << -1.0;
        QTest::newRow("thousands separator") << "1,000" << -1.0;
        QTest::newRow("negative") << "-1" << -1.0;
        QTest::newRow("words") << "abc" << -1.0;
        QTest::newRow("empty") << "" << -1.0;
        // Number parsers commonly accept "nan" and "inf". Every comparison with NaN is false, so a
        // check that only asks whether the value is above 500 would let it through.
        QTest::newRow("not a number") << "nan" << -1.0;
        QTest::newRow("infinite") << "inf" << -1.0;
    }
    void rateInputsInDollars()
    {
        QFETCH(QString, typed);
        QFETCH(double, taken);
        // The factor 1.0 means one unit per dollar, so the typed number is compared with the bound
        // as it is.
        QCOMPARE(DriverAppSettingsRules::ratePerHourDollarsFromText(typed, 1.0).value_or(-1.0), taken);
    }

    // The rate is dollars; typed in another currency it comes back as dollars, and the bound is
    // 500 dollars whatever the currency.
    void rateInOtherCurrencies_data()
    {
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("sign");
        QTest::newRow("Euro") << "Euro" << "€";
        QTest::newRow("Pound") << "Pound" << "£";
        QTest::newRow("Franc") << "Franc" << "Fr.";
    }
    void rateInOtherCurrencies()
    {
        QFETCH(QString, currency);
        QFETCH(QString, sign);
        AppSettings &settings = AppSettings::instance();
        settings.setRoventoCurrency(currency);
        // How many units of the chosen currency one dollar makes. With a made-up factor of 0.9, 25
        // dollars show as 22.50, and dividing by the factor brings them back.
        const double unitsPerDollar = DriverAppSettingsRules::unitsPerDollar(settings);
        // With a factor of 1 the checks below would pass without any conversion taking place.
        QVERIFY(unitsPerDollar != 1.0);

        // The row uses the same formatting as other amounts and adds "/h", while the edit field
        // shows a bare number with the sign and "/h" as its suffix.
        QCOMPARE(DriverAppSettingsRules::ratePerHourSubtitle(25, settings), settings.formatCurrency(25) + u"/h"_s);
        QVERIFY(DriverAppSettingsRules::ratePerHourSubtitle(25, settings).contains(sign));
        QCOMPARE(DriverAppSettingsRules::ratePerHourEditSuffix(settings), sign + u"/h"_s);

        // What the edit sheet shows, saved unchanged, is the same rate to the cent.
        const QString shown = DriverAppSettingsRules::ratePerHourEditText(25, settings);
        const std::optional<double> back = DriverAppSettingsRules::ratePerHourDollarsFromText(shown, unitsPerDollar);
        QVERIFY(back);
        // The shown text is rounded to two decimals and is off by up to 0.005 units. In dollars
        // that is 0.005 divided by the factor, which stays below a cent while a dollar buys more
        // than half a unit.
        QVERIFY2(std::abs(*back - 25) < 0.01, qPrintable(QString::number(*back)));

        // The bound as the edit sheet writes it. Rounding may put it a hair above 500 dollars, and
        // for these currencies it still has to be taken.
        const QString bound = DriverAppSettingsRules::ratePerHourEditText(500, settings);
        QVERIFY(DriverAppSettingsRules::ratePerHourDollarsFromText(bound, unitsPerDollar).has_value());
        // One hundredth of a unit over the bound. With a made-up 0.9 the bound is 450.00 and this
        // text 450.01, although 450 as a plain number would be well below 500.
        const QString beyond = QString::number(500 * unitsPerDollar + 0.01, 'f', 2);
        QVERIFY(!DriverAppSettingsRules::ratePerHourDollarsFromText(beyond, unitsPerDollar));
    }

    void dollarRowsAndSuffix()
    {
        // No currency is set here; "System" and the US locale from init make it dollars, with a
        // factor of 1.
        const AppSettings &settings = AppSettings::instance();
        QCOMPARE(DriverAppSettingsRules::ratePerHourSubtitle(30, settings), u"$30.00/h"_s);
        QCOMPARE(DriverAppSettingsRules::ratePerHourEditText(30, settings), u"30.00"_s);
        QCOMPARE(DriverAppSettingsRules::ratePerHourEditSuffix(settings), u"$/h"_s);
        // The word comes from the caller, so the rule only joins number and text and knows no
        // language.
        QCOMPARE(DriverAppSettingsRules::freeMinutesSubtitle(15, u"Minutes"_s), u"15 Minutes"_s);
    }

    // --- the switches ---

    void switchesReadOnceWithTheirDefaults()
    {
        auto state = startedState();
        // The part holds the actions; the values they change are fields of the page state, which
        // is why the checks read `state` and not `settings`.
        DriverAppSettingsState &settings = state->part<DriverAppSettingsState>();
        // Puts the shared dock signal into a known position, as it does not belong to any one
        // page.
        DriverSignals::hideDockNotifier().set(false);
        QCoro::waitFor(settings._ensureSettingsLoaded());
        QVERIFY(state->_settingsLoaded);
        // Nothing is stored yet, so these are the defaults: everything on except accepting orders
        // automatically.
        QCOMPARE(state->_notificationsEnabled, true);
        QCOMPARE(state->_locationSharing, true);
        QCOMPARE(state->_autoAcceptOrders, false);
        QCOMPARE(state->_showDock, true);
        // The signal is the reverse of the switch: showing the dock means not hiding it.
        QCOMPARE(DriverSignals::hideDockNotifier().value(), false);
        QVERIFY2(state->_locationPermissionGranted, "the first reading checks the permission");

        // Read once per page: later stored values reach a new page only.
        fakes.preferences->setBoolean(DriverAppSettingsState::showDockKey, false);
        // The second call finds `_settingsLoaded` set and leaves the values alone, although the
        // store now says false.
        QCoro::waitFor(settings._ensureSettingsLoaded());
        QCOMPARE(state->_showDock, true);

        // A new page state starts with the flag unset, reads the stored false and passes it on to
        // the dock signal.
        auto next = startedState();
        QCoro::waitFor(next->part<DriverAppSettingsState>()._ensureSettingsLoaded());
        QCOMPARE(next->_showDock, false);
        QCOMPARE(DriverSignals::hideDockNotifier().value(), true);
    }

    void switchesStoreTheirKeys()
    {
        auto state = startedState();
        DriverAppSettingsState &settings = state->part<DriverAppSettingsState>();
        // These setters are plain calls: the value, the stored key and the signal are checked
        // without the event loop running in between.
        settings.setNotificationsEnabled(false);
        settings.setAutoAcceptOrders(true);
        settings.setShowDock(false);
        QCOMPARE(fakes.preferences->boolean(u"notificationsEnabled"_s), std::optional(false));
        QCOMPARE(fakes.preferences->boolean(u"autoAcceptOrders"_s), std::optional(true));
        QCOMPARE(fakes.preferences->boolean(u"showDock"_s), std::optional(false));
        QCOMPARE(state->_notificationsEnabled, false);
        QCOMPARE(state->_autoAcceptOrders, true);
        QCOMPARE(DriverSignals::hideDockNotifier().value(), true);
        settings.setShowDock(true);
        QCOMPARE(DriverSignals::hideDockNotifier().value(), false);

        // Off needs no permission at all.
        location->permission = LocationPermission::DeniedForever;
        QCoro::waitFor(settings.setLocationSharing(false));
        QCOMPARE(state->_locationSharing, false);
        QCOMPARE(fakes.preferences->boolean(u"locationSharing"_s), std::optional(false));
        // Counted from init on, so it also shows that starting the page state does not check the
        // location service.
        QCOMPARE(location->serviceChecks, 0);
    }

    // --- the location permission ---

    void locationSharingByPermission_data()
    {
        QTest::addColumn<bool>("serviceOn");
        QTest::addColumn<LocationPermission>("permission");
        // What the system answers when asked. An empty value leaves the permission as it was,
        // which suits the rows that are not asked.
        QTest::addColumn<std::optional<LocationPermission>>("afterAsking");
        QTest::addColumn<bool>("granted");
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("settingsOpened");
        // Position requests: one after a granted permission, none otherwise.
        QTest::addColumn<int>("fixes");
        using P = LocationPermission;
        const std::optional<P> unchanged;
        // The permission is there, but with the service off the switch stays off, and nothing is
        // asked or opened.
        QTest::newRow("service off") << false << P::WhileInUse << unchanged << false << 0 << 0 << 0;
        QTest::newRow("while in use") << true << P::WhileInUse << unchanged << true << 0 << 0 << 1;
        QTest::newRow("always") << true << P::Always << unchanged << true << 0 << 0 << 1;
        QTest::newRow("denied, then given") << true << P::Denied << std::optional(P::WhileInUse) << true << 1 << 0 << 1;
        QTest::newRow("denied again") << true << P::Denied << std::optional(P::Denied) << false << 1 << 0 << 0;
        QTest::newRow("not asked yet, refused") << true << P::NotDetermined << std::optional(P::Denied) << false << 1 << 0 << 0;
        // Asking again would be pointless here, so the app's system settings are opened instead.
        // In the next row this state is only the result of asking, so both counters go to 1.
        QTest::newRow("denied for good") << true << P::DeniedForever << unchanged << false << 0 << 1 << 0;
        QTest::newRow("refused for good when asked") << true << P::Denied << std::optional(P::DeniedForever) << false << 1 << 1 << 0;
    }
    void locationSharingByPermission()
    {
        QFETCH(bool, serviceOn);
        QFETCH(LocationPermission, permission);
        QFETCH(std::optional<LocationPermission>, afterAsking);
        QFETCH(bool, granted);
        QFETCH(int, asked);
        QFETCH(int, settingsOpened);
        QFETCH(int, fixes);
        auto state = startedState();
        // Starts from off, so that a granted permission shows as a change and a refused one as no
        // change.
        state->_locationSharing = false;
        location->serviceEnabled = serviceOn;
        location->permission = permission;
        location->permissionAfterRequest = afterAsking;

        QCoro::waitFor(state->part<DriverAppSettingsState>().setLocationSharing(true));

        QCOMPARE(state->_locationPermissionGranted, granted);
        QCOMPARE(state->_locationSharing, granted);
        // After a refusal the key is not written at all: nothing stored is different from a stored
        // false.
        QCOMPARE(fakes.preferences->boolean(u"locationSharing"_s), granted ? std::optional(true) : std::nullopt);
        QCOMPARE(location->permissionRequests, asked);
        QCOMPARE(location->appSettingsOpened, settingsOpened);
        QCOMPARE(location->positionRequests, fixes);
        if (fixes) {
            // The single position request asks for high accuracy and gives up after 10,000 ms.
            QCOMPARE(location->lastAccuracy, PositionAccuracy::High);
            QCOMPARE(location->lastTimeLimit.count(), qint64(10000));
        }
    }

    void permissionRowChecksAfterTheRequest()
    {
        auto state = startedState();
        DriverAppSettingsState &settings = state->part<DriverAppSettingsState>();
        // Service off: nothing is asked, and the row still shows the permission as it stands.
        location->serviceEnabled = false;
        location->permission = LocationPermission::Always;
        // Two steps, the request and then a check. With the service off the request ends early,
        // but the check still reads the permission and sets the flag.
        QCoro::waitFor(settings.requestThenCheckPermission());
        QCOMPARE(location->permissionRequests, 0);
        QVERIFY(state->_locationPermissionGranted);
        // A permission given up for good keeps the flag as it was, then the check sets it.
        location->serviceEnabled = true;
        location->permission = LocationPermission::DeniedForever;
        QCoro::waitFor(settings.requestThenCheckPermission());
        // The request step opened the system settings once; the check after it is what took the
        // flag down.
        QCOMPARE(location->appSettingsOpened, 1);
        QVERIFY(!state->_locationPermissionGranted);
    }

    // --- the waiting settings on the backend ---

    void waitingLoadAnswers_data()
    {
        // A value that is absent takes its default and the answer counts as loaded. A value of the
        // wrong type spoils the whole answer, and both fields stay at 15 and 25.0.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<double>("rate");
        QTest::newRow("values") << 200 << QByteArray(R"({"success":true,"waiting_free_minutes":5,"waiting_rate_per_hour":12.5})")
                                << true << 5 << 12.5;
        QTest::newRow("no values: the defaults") << 200 << QByteArray(R"({"success":true})") << true << 15 << 25.0;
        // JSON has one kind of number, so 30 is as good a rate as 30.0. The minutes in the same
        // answer are absent and stay at 15.
        QTest::newRow("integer rate") << 200 << QByteArray(R"({"success":true,"waiting_rate_per_hour":30})") << true << 15 << 30.0;
        QTest::newRow("not a success") << 200 << QByteArray(R"({"success":false,"waiting_free_minutes":5})") << false << 15 << 25.0;
        // The text "5" is not turned into a number.
        QTest::newRow("minutes as text") << 200 << QByteArray(R"({"success":true,"waiting_free_minutes":"5"})") << false << 15
                                         << 25.0;
        // 5.5 is refused, not cut to 5: minutes have to be whole.
        QTest::newRow("fractional minutes") << 200 << QByteArray(R"({"success":true,"waiting_free_minutes":5.5})") << false
                                            << 15 << 25.0;
        QTest::newRow("rate as text") << 200 << QByteArray(R"({"success":true,"waiting_rate_per_hour":"9"})") << false << 15
                                      << 25.0;
        // The body alone would pass, but the status is 500, so its 5 minutes are not taken.
        QTest::newRow("refused") << 500 << QByteArray(R"({"success":true,"waiting_free_minutes":5})") << false << 15 << 25.0;
        QTest::newRow("malformed JSON") << 200 << QByteArray(R"({"success":true,)") << false << 15 << 25.0;
        QTest::newRow("an array") << 200 << QByteArray(R"([{"success":true}])") << false << 15 << 25.0;
    }
    void waitingLoadAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, loaded);
        QFETCH(int, minutes);
        QFETCH(double, rate);
        backend->on("GET", "/api/rovento/driver/:driverId/waiting-settings").replyRaw(status, body);
        auto state = startedState();
        QCoro::waitFor(state->part<DriverAppSettingsState>()._loadWaitingTimeSettings());

        const QList<FakeRequest> sent = waitingRequests("GET");
        // Exactly one, although the state has already run its start: these settings are not loaded
        // with the page but when they are asked for.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].header("Authorization"), QByteArray("Bearer tok-drv"));
        QCOMPARE(sent[0].header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(state->_waitingSettingsLoaded, loaded);
        QCOMPARE(state->_waitingFreeMinutes, minutes);
        QCOMPARE(state->_waitingRatePerHour, rate);

        // Until one answer has been taken, another load asks again; after that never.
        QCoro::waitFor(state->part<DriverAppSettingsState>()._loadWaitingTimeSettings());
        // A taken answer sets `_waitingSettingsLoaded`, and the second call sends nothing. After a
        // failure the flag is still down, so there are two requests.
        QCOMPARE(waitingRequests("GET").size(), loaded ? 1 : 2);
        QVERIFY2(!console->all().contains(u"tok-drv"_s), "the token is never printed");
    }

    void waitingLoadTimesOutAndTriesAgain()
    {
        // The scale applies to the other limits as well, so loads of the start may be cut short.
        // That does no harm here, because startedState waits for them to end and not to succeed.
        fakes.clock->scale = 0.001;   // the 30 s limit in 30 ms
        backend->on("GET", "/api/rovento/driver/:driverId/waiting-settings").noAnswer();
        auto state = startedState();
        DriverAppSettingsState &settings = state->part<DriverAppSettingsState>();
        QCoro::waitFor(settings._loadWaitingTimeSettings());
        QVERIFY(!state->_waitingSettingsLoaded);
        QVERIFY(console->lines().contains(u"❌ Error loading waiting settings: Timeout"_s));
        // Back to real time before the second attempt, which would otherwise have just 30 ms for a
        // good answer.
        fakes.clock->scale = 1.0;
        serveWaitingSettings({{"success", true}, {"waiting_free_minutes", 1}});
        QCoro::waitFor(settings._loadWaitingTimeSettings());
        QVERIFY(state->_waitingSettingsLoaded);
        QCOMPARE(state->_waitingFreeMinutes, 1);
    }

    void waitingEditsSendTheirBody_data()
    {
        // The outcome of a save shows in the console line only. The success line names both
        // values, also when one of them was edited earlier.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("line");
        QTest::newRow("saved") << 200 << u"✅ Waiting settings saved: 20 min, $12.50/hr"_s;
        QTest::newRow("refused") << 403 << u"❌ Error saving waiting settings: status 403"_s;
        QTest::newRow("server error") << 500 << u"❌ Error saving waiting settings: status 500"_s;
    }
    void waitingEditsSendTheirBody()
    {
        QFETCH(int, status);
        QFETCH(QString, line);
        backend->on("PUT", "/api/rovento/driver/:driverId/waiting-settings").reply(status, QJsonObject{{"success", status == 200}});
        auto state = startedState();
        DriverAppSettingsState &settings = state->part<DriverAppSettingsState>();
        // True means the text was accepted and the value taken; how the request ends is not known
        // yet.
        QVERIFY(settings.saveRatePerHourText(u"12.50"_s));
        // Waits for this save to end before the next edit. Two quick edits could be merged into
        // one request, as quickEditsArriveInOrder shows, and the count would not reach 2.
        QVERIFY(waitUntil([&] { return waitingRequests("PUT").size() == 1 && allLoadsDone(); }));
        QVERIFY(settings.saveFreeMinutesText(u"20"_s));
        QVERIFY(waitUntil([&] { return waitingRequests("PUT").size() == 2 && allLoadsDone(); }));

        // The last request comes from the edit of the minutes, yet it also carries the rate of
        // 12.5 from the edit before: a save sends the pair, not just the changed field.
        const FakeRequest last = waitingRequests("PUT").last();
        QCOMPARE(last.jsonKeys(), (QStringList{u"waiting_free_minutes"_s, u"waiting_rate_per_hour"_s}));
        QCOMPARE(last.jsonObject().value("waiting_free_minutes"_L1).toInteger(), qint64(20));
        QCOMPARE(last.jsonObject().value("waiting_rate_per_hour"_L1).toDouble(), 12.5);
        QCOMPARE(last.header("Authorization"), QByteArray("Bearer tok-drv"));
        QVERIFY2(console->lines().contains(line), qPrintable(console->all()));
        // The edit stays on screen whatever the answer.
        QCOMPARE(state->_waitingFreeMinutes, 20);
        QCOMPARE(state->_waitingRatePerHour, 12.5);
    }

    void refusedEditsSendNothing()
    {
        auto state = startedState();
        DriverAppSettingsState &settings = state->part<DriverAppSettingsState>();
        // A refused text returns false and leaves the value at its default: 121 is above the
        // bound, and "25,50" has a comma.
        QVERIFY(!settings.saveFreeMinutesText(u"121"_s));
        QVERIFY(!settings.saveRatePerHourText(u"25,50"_s));
        QCOMPARE(state->_waitingFreeMinutes, 15);
        QCOMPARE(state->_waitingRatePerHour, 25.0);
        // Something that must not happen cannot be waited for, so the event loop gets a short time
        // in which a wrongly queued request would go out.
        QTest::qWait(20);
        QVERIFY(waitingRequests("PUT").isEmpty());
    }

    void quickEditsArriveInOrder()
    {
        // The first save is slow; edits made meanwhile go out after it, once, with the last values.
        backend->on("PUT", "/api/rovento/driver/:driverId/waiting-settings").delay(150ms).reply(200, QJsonObject{{"success", true}});
        auto state = startedState();
        DriverAppSettingsState &settings = state->part<DriverAppSettingsState>();
        // Goes out at once with 10 minutes and stays open for 150 ms. The next two edits fall into
        // that time and only change the values to be sent afterwards.
        QVERIFY(settings.saveFreeMinutesText(u"10"_s));
        QVERIFY(settings.saveFreeMinutesText(u"11"_s));
        QVERIFY(settings.saveRatePerHourText(u"40"_s));
        // The follow-up save belongs to the same run of loads, so the counters reach zero only
        // after it as well.
        QVERIFY(waitUntil(allLoadsDone));
        const QList<FakeRequest> puts = waitingRequests("PUT");
        // Three edits and two requests: 10 minutes first, then 11 minutes together with the rate
        // of 40. Sending them one after the other keeps an older value from arriving last.
        QCOMPARE(puts.size(), 2);
        QCOMPARE(puts[0].jsonObject().value("waiting_free_minutes"_L1).toInteger(), qint64(10));
        QCOMPARE(puts[1].jsonObject().value("waiting_free_minutes"_L1).toInteger(), qint64(11));
        QCOMPARE(puts[1].jsonObject().value("waiting_rate_per_hour"_L1).toDouble(), 40.0);
    }

    void withoutDriverIdNothingIsSent()
    {
        fakes.preferences->remove(u"user_id"_s);
        // A stored value that is not a number must not end up in a path either; it counts as no
        // id.
        fakes.preferences->setString(u"driverId"_s, u"not-a-number"_s);
        fakes.preferences->setString(u"quick_navigation_state"_s, u"{}"_s);
        auto state = startedState();
        QSignalSpy notices(state.get(), &RoventoAccountPageState::notice);
        DriverAppSettingsState &settings = state->part<DriverAppSettingsState>();
        // Taken after the start, whose own requests are not the subject here.
        const qsizetype before = backend->requests().size();
        QCoro::waitFor(settings._loadWaitingTimeSettings());
        // Accepted although it cannot be sent: the return value speaks for the text, not for the
        // save.
        QVERIFY(settings.saveFreeMinutesText(u"30"_s));
        QCoro::waitFor(settings.clearNavigationData());
        QTest::qWait(20);
        QCOMPARE(backend->requests().size(), before);
        QCOMPARE(state->_waitingFreeMinutes, 30);   // kept on screen only
        // The local part of the clearing is done even without a driver id; only the backend's part
        // is left out, and the banner reports an error for it.
        QVERIFY(!fakes.preferences->contains(u"quick_navigation_state"_s));
        // The backend's sessions are untouched: no success to tell.
        const QList<Banner> banners = bannersOf(notices);
        QCOMPARE(banners.size(), 1);
        QCOMPARE(banners[0].type, NotificationType::error);
        QCOMPARE(banners[0].text, u"Error Clearing Nav Data"_s);
    }

    // --- clearing the saved navigation ---

    void clearingTellsItsOutcome_data()
    {
        // In the silent row the status is not used, as no answer is ever sent.
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<bool>("success");
        QTest::newRow("200") << 200 << false << true;
        QTest::newRow("204") << 204 << false << true;
        QTest::newRow("not found") << 404 << false << false;
        QTest::newRow("server error") << 500 << false << false;
        QTest::newRow("time-out") << 0 << true << false;
    }
    void clearingTellsItsOutcome()
    {
        QFETCH(int, status);
        QFETCH(bool, silent);
        QFETCH(bool, success);
        // Replaces the default answer from init. The reference is kept so that the branches below
        // can choose between silence and a reply.
        FakeRoute &route = backend->on("DELETE", "/api/navigation/clear-all/:driverId");
        if (silent) {
            fakes.clock->scale = 0.001;   // the 10 s limit in 10 ms
            route.noAnswer();
        } else {
            // The body is deliberately unreadable as JSON and the rows with 200 and 204 still
            // succeed: the status alone decides.
            route.replyRaw(status, "{not json");
        }
        // Fills every key the clearing names, so that one left behind is found and printed by name
        // further down.
        for (const QString &key : DriverAppSettingsState::navigationKeys())
            fakes.preferences->setString(key, u"x"_s);
        // Looks like one of them but is not on the list. It has to survive, so keys must be
        // removed by their exact name and not by a common beginning.
        fakes.preferences->setString(u"navigation_other"_s, u"kept"_s);
        auto state = startedState();
        QSignalSpy notices(state.get(), &RoventoAccountPageState::notice);

        QCoro::waitFor(state->part<DriverAppSettingsState>().clearNavigationData());

        const QList<FakeRequest> sent = backend->requests("DELETE", u"/api/navigation/clear-all/7"_s);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].header("Authorization"), QByteArray("Bearer tok-drv"));
        QVERIFY(sent[0].body.isEmpty());
        // Holds for the failed rows too: the saved navigation on the device goes whatever the
        // backend answers.
        for (const QString &key : DriverAppSettingsState::navigationKeys())
            QVERIFY2(!fakes.preferences->contains(key), qPrintable(key));
        QCOMPARE(fakes.preferences->string(u"navigation_other"_s), std::optional(u"kept"_s));
        const QList<Banner> banners = bannersOf(notices);
        QCOMPARE(banners.size(), 1);
        QCOMPARE(banners[0].type, success ? NotificationType::success : NotificationType::error);
        QCOMPARE(banners[0].text, success ? u"Navigation data cleared successfully"_s : u"Error Clearing Nav Data"_s);
    }

    // --- the sheet ---

    void sheetOpensFromTheSettingsSection()
    {
        // Both values differ from the defaults of 15 and 25, so the rows below can only have got
        // them from this answer.
        serveWaitingSettings({{"success", true}, {"waiting_free_minutes", 1}, {"waiting_rate_per_hour", 40}});
        fakes.preferences->setBoolean(u"autoAcceptOrders"_s, true);
        RoventoAccountPage *page = openPage();
        QWidget *entry = find(u"driverAppSettingsEntry"_s);
        QCOMPARE(qobject_cast<VelkaroListTile *>(entry)->titleView()->text(), u"App Settings"_s);
        QWidget *sheet = openSheet();
        // Opened as a large sheet: the shared flag is up and the header hidden, both undone again
        // after it closes.
        QVERIFY(DriverSignals::bottomSheetOpenNotifier().value());
        QVERIFY(page->state()->_isHeaderHidden);

        // The nine sections in their order, each headed in capitals.
        QStringList headers;
        for (auto *header : sheet->findChildren<VelkaroText *>(u"sectionHeader"_s))
            headers << header->text();
        QCOMPARE(headers, (QStringList{u"APPEARANCE"_s, u"DRIVER SETTINGS"_s, u"WARTEZEIT"_s, u"NAVIGATION"_s,
                                       u"PERMISSIONS"_s, u"LOCALIZATION"_s, u"UNITS"_s, u"DATA MANAGEMENT"_s,
                                       u"LEGAL & ABOUT"_s}));
        // The sheet opens before the answer is there, so the row first shows the default and
        // changes later.
        QVERIFY(waitUntil([&] { return subtitleOf(sheet->findChild<QWidget *>(u"freeWaitingRow"_s)) == u"1 Minutes"_s; }));
        QCOMPARE(subtitleOf(sheet->findChild<QWidget *>(u"waitingChargesRow"_s)), u"$40.00/h"_s);
        auto *autoAccept = sheet->findChild<VelkaroListTile *>(u"autoAcceptOrdersRow"_s);
        // Waits as well, since the stored switches are read only after the sheet has opened.
        QVERIFY(waitUntil([&] { return autoAccept->switchView()->value(); }));
        QCOMPARE(subtitleOf(autoAccept), u"Enabled"_s);
        // Both permission rows are always built and one of them is hidden. isVisibleTo asks
        // whether a row would show within the sheet, whatever the state of the window around it.
        QVERIFY(sheet->findChild<QWidget *>(u"locationGrantedRow"_s)->isVisibleTo(sheet));
        QVERIFY(!sheet->findChild<QWidget *>(u"enableLocationRow"_s)->isVisibleTo(sheet));
        QCOMPARE(subtitleOf(sheet->findChild<QWidget *>(u"appVersionRow"_s)), u"1.0.0"_s);

        // A switch flipped on the sheet shows and stores at once.
        click(autoAccept->switchView());
        // No wait here: the flip has to reach the row and the store within the click itself.
        QVERIFY(!autoAccept->switchView()->value());
        QCOMPARE(subtitleOf(autoAccept), u"Disabled"_s);
        QCOMPARE(fakes.preferences->boolean(u"autoAcceptOrders"_s), std::optional(false));

        QTest::keyClick(sheet, Qt::Key_Escape);
        QVERIFY(gone(u"driverAppSettingsSheet"_s));
        // The flag and the header come back when the route's future ends, which may be a little
        // after the widget has gone.
        QVERIFY(waitUntil([] { return !DriverSignals::bottomSheetOpenNotifier().value(); }));
        QVERIFY(waitUntil([&] { return !page->state()->_isHeaderHidden; }));
    }

    void permissionRowAsksAndRefreshes()
    {
        location->serviceEnabled = true;
        // Denied but not for good, so tapping the row may ask once more; the fake then grants the
        // permission for use in the foreground.
        location->permission = LocationPermission::Denied;
        location->permissionAfterRequest = LocationPermission::WhileInUse;
        openPage();
        QWidget *sheet = openSheet();
        QWidget *ask = sheet->findChild<QWidget *>(u"enableLocationRow"_s);
        // The permission is checked while the sheet is already open, so the row that offers to
        // enable it may appear a moment later.
        QVERIFY(waitUntil([&] { return ask->isVisibleTo(sheet); }));
        QCOMPARE(subtitleOf(ask), u"Tap to enable location access"_s);
        click(ask);
        QVERIFY(waitUntil([&] { return sheet->findChild<QWidget *>(u"locationGrantedRow"_s)->isVisibleTo(sheet); }));
        QCOMPARE(subtitleOf(sheet->findChild<QWidget *>(u"locationGrantedRow"_s)), u"Access granted"_s);
        QCOMPARE(location->permissionRequests, 1);
    }

    void systemTextsFollowTheDevice_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("country");
        QTest::addColumn<QStringList>("rows");   // language, number, currency, temperature, distance, weight
        // The order in the list is that of the rows read in systemTextsFollowTheDevice; change
        // both together.
        QTest::newRow("United States") << "en" << "US"
                                       << QStringList{u"System (English (USA))"_s, u"System (1,234.56 US)"_s,
                                                      u"System (Dollar)"_s, u"System (Fahrenheit)"_s, u"System (Miles)"_s,
                                                      u"System (Pounds)"_s};
        QTest::newRow("Austria") << "de" << "AT"
                                 << QStringList{u"System (Deutsch (Österreich))"_s, u"System (1.234,56 EU)"_s,
                                                u"System (Euro)"_s, u"System (Celsius)"_s, u"System (Kilometers)"_s,
                                                u"System (Kilograms)"_s};
        // There is no entry for French in Switzerland, so the language falls to the first French
        // one, from Canada. The currency goes by the country and is the franc all the same.
        QTest::newRow("Swiss French: the first French entry")
            << "fr" << "CH"
            << QStringList{u"System (Français (Canada))"_s, u"System (1.234,56 EU)"_s, u"System (Franc)"_s,
                           u"System (Celsius)"_s, u"System (Kilometers)"_s, u"System (Kilograms)"_s};
        // Language, number format and currency have nothing for Japan and fall back to the US
        // texts. The units do not follow them: they go by the country and stay metric.
        QTest::newRow("Japan: no entry") << "ja" << "JP"
                                         << QStringList{u"System (English (USA))"_s, u"System (1,234.56 US)"_s,
                                                        u"System (Dollar)"_s, u"System (Celsius)"_s,
                                                        u"System (Kilometers)"_s, u"System (Kilograms)"_s};
    }
    void systemTextsFollowTheDevice()
    {
        QFETCH(QString, language);
        QFETCH(QString, country);
        QFETCH(QStringList, rows);
        // Reported before the page is opened, so the rows are built with this locale from the
        // start.
        fakes.deviceLocale->report(language, country);
        openPage();
        QWidget *sheet = openSheet();
        QStringList shown;
        for (const char *row : {"languageRow", "numberFormatRow", "currencyRow", "temperatureRow", "distanceRow", "weightRow"})
            shown << subtitleOf(sheet->findChild<QWidget *>(QLatin1StringView(row)));
        QCOMPARE(shown, rows);
        // The date format row shows what is stored, "System" too.
        QCOMPARE(subtitleOf(sheet->findChild<QWidget *>(u"dateFormatRow"_s)), u"System"_s);
    }

    void pickersChangeSettingsLive()
    {
        // An explicit choice instead of "System", so the row reads "Dollar" and not "System
        // (Dollar)".
        AppSettings::instance().roventoCurrency = u"Dollar"_s;
        openPage();
        QWidget *sheet = openSheet();
        QWidget *currency = sheet->findChild<QWidget *>(u"currencyRow"_s);
        QCOMPARE(subtitleOf(currency), u"Dollar"_s);
        QCOMPARE(subtitleOf(sheet->findChild<QWidget *>(u"waitingChargesRow"_s)), u"$25.00/h"_s);
        click(currency);
        auto *picker = find(u"optionPicker"_s);
        QVERIFY(picker);
        // An option's object name is "option_" followed by the value that gets stored. The title
        // may differ: the value "Dollar" is shown as "Dollar ($)".
        QStringList values;
        for (auto *option : picker->findChildren<SettingsOptionTile *>())
            values << option->objectName();
        QCOMPARE(values, (QStringList{u"option_System"_s, u"option_Dollar"_s, u"option_Euro"_s, u"option_Pound"_s,
                                      u"option_Franc"_s}));
        QVERIFY(picker->findChild<SettingsOptionTile *>(u"option_Dollar"_s)->isSelected());
        QCOMPARE(picker->findChild<SettingsOptionTile *>(u"option_Dollar"_s)->title(), u"Dollar ($)"_s);
        QCOMPARE(picker->findChild<SettingsOptionTile *>(u"option_System"_s)->subtitle(),
                 std::optional(u"Follows device settings"_s));

        click(picker->findChild<QWidget *>(u"option_Euro"_s));
        // The setting, the stored key, the row and the rate row all change without the sheet being
        // closed or opened again.
        QCOMPARE(AppSettings::instance().roventoCurrency, u"Euro"_s);
        QCOMPARE(fakes.preferences->string(u"rovento_currency"_s), std::optional(u"Euro"_s));
        QVERIFY(gone(u"optionPicker"_s));
        // Leaves time for a close that would wrongly take the settings sheet along with the
        // picker.
        QTest::qWait(20);
        QVERIFY2(find(u"driverAppSettingsSheet"_s), "the settings sheet stays open under a picker");
        QCOMPARE(subtitleOf(currency), u"Euro"_s);
        // The waiting rate follows the currency at once.
        QCOMPARE(subtitleOf(sheet->findChild<QWidget *>(u"waitingChargesRow"_s)),
                 AppSettings::instance().formatCurrency(25) + u"/h"_s);

        // The date patterns are a plain list without "System": nothing marked, no device line.
        click(sheet->findChild<QWidget *>(u"dateFormatRow"_s));
        // Has to be looked up anew, because the first picker was deleted when it closed and the
        // old pointer is no longer valid.
        picker = find(u"optionPicker"_s);
        QVERIFY(picker);
        const QList<SettingsOptionTile *> patterns = picker->findChildren<SettingsOptionTile *>();
        QCOMPARE(patterns.size(), 4);
        // The stored value is still "System", which is not among the four patterns, so no option
        // can be marked.
        for (SettingsOptionTile *option : patterns) {
            QVERIFY(!option->isSelected());
            QVERIFY(!option->subtitle());
        }
        click(picker->findChild<QWidget *>(u"option_yyyy-MM-dd"_s));
        QCOMPARE(AppSettings::instance().selectedDateFormat, u"yyyy-MM-dd"_s);
        QVERIFY(gone(u"optionPicker"_s));
        QCOMPARE(subtitleOf(sheet->findChild<QWidget *>(u"dateFormatRow"_s)), u"yyyy-MM-dd"_s);

        // The driver's text size is the one that scales the application.
        click(sheet->findChild<QWidget *>(u"textSizeRow"_s));
        // The option is searched inside the picker and not in the window, so a widget of the same
        // name elsewhere can't be hit.
        click(find(u"optionPicker"_s)->findChild<QWidget *>(u"option_Large"_s));
        QCOMPARE(AppSettings::instance().roventoTextSize, u"Large"_s);
        QVERIFY(gone(u"optionPicker"_s));
        QCOMPARE(subtitleOf(sheet->findChild<QWidget *>(u"textSizeRow"_s)), u"Large"_s);
    }

    void languageSheetClosesAloneAndTheSheetSpeaksIt()
    {
        openPage();
        QWidget *sheet = openSheet();
        click(sheet->findChild<QWidget *>(u"languageRow"_s));
        QWidget *languages = find(u"languageSheet"_s);
        QVERIFY(languages);
        // The object name carries the language code that is stored, here "de_DE".
        click(languages->findChild<QWidget *>(u"language_de_DE"_s));
        QCOMPARE(AppSettings::instance().selectedLanguage, u"de_DE"_s);
        QVERIFY(gone(u"languageSheet"_s));
        QTest::qWait(20);
        QVERIFY(find(u"driverAppSettingsSheet"_s));
        // A chosen language appears with its flag and without the "System (…)" around it that a
        // device default has.
        QCOMPARE(subtitleOf(sheet->findChild<QWidget *>(u"languageRow"_s)), u"🇩🇪 Deutsch (Deutschland)"_s);
        click(sheet->findChild<QWidget *>(u"languageRow"_s));
        // The first language sheet is gone, so this has to be a new one. It must show the choice
        // made before as selected.
        languages = find(u"languageSheet"_s);
        QVERIFY(languages->findChild<SettingsOptionTile *>(u"language_de_DE"_s)->isSelected());
        QTest::keyClick(languages, Qt::Key_Escape);
        QVERIFY(gone(u"languageSheet"_s));
    }

    void legalPagesOpenInTheBrowser_data()
    {
        // Path and fragment are compared separately: both legal texts are on one page and differ
        // in the fragment, and the help page has none.
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("fragment");
        QTest::newRow("privacy") << "privacyPolicyRow" << "/us/us_legal_app" << "rovento_privacy";
        QTest::newRow("terms") << "termsRow" << "/us/us_legal_app" << "rovento_terms";
        QTest::newRow("help") << "helpRow" << "/us/us_help" << "";
    }
    void legalPagesOpenInTheBrowser()
    {
        QFETCH(QString, row);
        QFETCH(QString, path);
        QFETCH(QString, fragment);
        openPage();
        QWidget *sheet = openSheet();
        click(sheet->findChild<QWidget *>(row));
        // Exactly one address is handed to the opener per click, and the sheet stays open behind
        // the browser.
        QCOMPARE(fakes.urlOpener->opened.size(), 1);
        QCOMPARE(fakes.urlOpener->opened[0].path(), path);
        QCOMPARE(fakes.urlOpener->opened[0].fragment(), fragment);
        QVERIFY(find(u"driverAppSettingsSheet"_s));
    }

    void waitingEditSheetTakesOrRefuses_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("subtitle");
        // The blanks around the number are removed before it is read, so " 20 " is taken as 20.
        QTest::newRow("minutes taken") << "freeWaitingRow" << "15" << " 20 " << true << "20 Minutes";
        QTest::newRow("minutes refused") << "freeWaitingRow" << "15" << "121" << false << "15 Minutes";
        // Typed with one decimal and shown with two: the row formats the stored number and does
        // not repeat the text.
        QTest::newRow("rate taken") << "waitingChargesRow" << "25.00" << "30.5" << true << "$30.50/h";
        QTest::newRow("rate refused") << "waitingChargesRow" << "25.00" << "500.01" << false << "$25.00/h";
    }
    void waitingEditSheetTakesOrRefuses()
    {
        QFETCH(QString, row);
        QFETCH(QString, initial);
        QFETCH(QString, typed);
        QFETCH(bool, sent);
        QFETCH(QString, subtitle);
        openPage();
        QWidget *sheet = openSheet();
        click(sheet->findChild<QWidget *>(row));
        QWidget *edit = find(u"waitingTimeEditSheet"_s);
        QVERIFY(edit);
        auto *field = edit->findChild<VelkaroTextField *>(u"waitingTimeField"_s);
        // The field starts with the bare number, without the word or the currency sign, so that
        // saving it unchanged is a valid input.
        QCOMPARE(field->text(), initial);
        field->setText(typed);
        click(edit->findChild<VelkaroButton *>(u"waitingTimeSave"_s));
        // The edit sheet closes in both cases. A refusal is seen from the old subtitle and from no
        // request being sent.
        QVERIFY(gone(u"waitingTimeEditSheet"_s));
        QVERIFY(waitUntil(allLoadsDone));
        QCOMPARE(waitingRequests("PUT").size(), sent ? 1 : 0);
        QCOMPARE(subtitleOf(sheet->findChild<QWidget *>(row)), subtitle);
        QVERIFY(find(u"driverAppSettingsSheet"_s));
    }

    void clearingAsksFirst()
    {
        // One of the keys the clearing removes. It is the trace that tells whether the
        // confirmation was respected.
        fakes.preferences->setString(u"multi_order_session_id"_s, u"multi_1_7"_s);
        openPage();
        QWidget *sheet = openSheet();
        click(sheet->findChild<QWidget *>(u"clearNavigationRow"_s));
        click(find(u"cancelClearNavigation"_s));
        QVERIFY(gone(u"clearNavigationConfirmation"_s));
        // After cancelling nothing is expected, so the test gives a wrongly started clearing a
        // little time before it looks.
        QTest::qWait(20);
        QVERIFY(fakes.preferences->contains(u"multi_order_session_id"_s));
        QVERIFY(backend->requests("DELETE", u"/api/navigation/clear-all/7"_s).isEmpty());

        click(sheet->findChild<QWidget *>(u"clearNavigationRow"_s));
        click(find(u"confirmClearNavigation"_s));
        QVERIFY(waitUntil([] { return bannerText() == u"Navigation data cleared successfully"_s; }));
        QVERIFY(!fakes.preferences->contains(u"multi_order_session_id"_s));
        // One in total, so the cancelled attempt has sent nothing afterwards either.
        QCOMPARE(backend->requests("DELETE", u"/api/navigation/clear-all/7"_s).size(), 1);
        QVERIFY(find(u"driverAppSettingsSheet"_s));
    }

    void closingTheSheetMidLoadKeepsTheAnswer()
    {
        // The delay keeps the load running while the sheet is opened and closed again.
        backend->on("GET", "/api/rovento/driver/:driverId/waiting-settings")
            .delay(300ms)
            .reply(200, QJsonObject{{"success", true}, {"waiting_free_minutes", 3}});
        RoventoAccountPage *page = openPage();
        QWidget *sheet = openSheet();
        // Closed while the answer is still on its way (its delay); nothing below depends on when.
        QTest::keyClick(sheet, Qt::Key_Escape);
        QVERIFY(gone(u"driverAppSettingsSheet"_s));
        QVERIFY(waitUntil(allLoadsDone));
        // The load belongs to the page state and not to the sheet, so the answer is taken although
        // the sheet that asked for it has gone.
        QCOMPARE(page->state()->_waitingFreeMinutes, 3);
        QVERIFY(page->state()->_waitingSettingsLoaded);

        // Opened again, it shows the page's values without asking again.
        sheet = openSheet();
        // Read right after opening and without a wait: the value comes from the page state, with
        // no answer to wait for.
        QCOMPARE(subtitleOf(sheet->findChild<QWidget *>(u"freeWaitingRow"_s)), u"3 Minutes"_s);
        QTest::qWait(20);
        QCOMPARE(waitingRequests("GET").size(), 1);
    }

    void leavingThePageMidLoadDropsTheAnswer()
    {
        backend->on("GET", "/api/rovento/driver/:driverId/waiting-settings")
            .delay(300ms)
            .reply(200, QJsonObject{{"success", true}, {"waiting_free_minutes", 3}});
        // Holds the position request open until answerPending, so the test decides when the answer
        // arrives: after the page has gone.
        location->holdRequests = true;
        location->permission = LocationPermission::WhileInUse;
        // Makes the switch start as off, so the click below turns it on and sets the permission
        // and position steps going.
        fakes.preferences->setBoolean(u"locationSharing"_s, false);
        openPage();
        QWidget *sheet = openSheet();
        click(sheet->findChild<QWidget *>(u"locationSharingRow"_s)->findChild<VelkaroSwitch *>());
        QVERIFY(waitUntil([&] { return location->positionRequests == 1; }));   // held
        // Two loads are orphaned by this: the waiting settings, still delayed by the server, and
        // the position request held by the fake.
        window.reset();   // the page, its state and the sheet go
        location->answerPending();
        QVERIFY(waitUntil(allLoadsDone));
        QCOMPARE(waitingRequests("GET").size(), 1);
        // The switch was about to be stored as on. With its page gone that must not happen, so the
        // key is either absent or still false; the first half guards the second against reading an
        // empty value.
        QVERIFY(!fakes.preferences->contains(u"locationSharing"_s) || !*fakes.preferences->boolean(u"locationSharing"_s));
    }
};

// Needs the full application, unlike a test of the state alone, because the page, its sheets and
// the clicks are real widgets.
QTEST_MAIN(TestDriverAppSettings)
#include "tst_driver_app_settings.moc"
