/*
 * Runs the application's start-up against fakes for the platform, push, location and backend, and
 * checks the first screen, the console lines and the settings that result. init() gives each test
 * new fakes and points ApiConfig at a new FakeServer; a test then seeds the stored state, calls
 * start() and reads the navigator of the MyApp found in the window. Seeding has to come before
 * start(), because the first screen is chosen once from what is stored at that moment. cleanup()
 * takes things down in a fixed order: window, deferred deletions, running requests, server. The
 * routing tests mostly skip the start and call MyApp::generateRoute or use an AppRouter directly.
 */
#include "app_router.h"
#include "config/api_config.h"
#include "core/net/http_client.h"
#include "main.h"
#include "modules/rovento/account/account_page_state.h"
#include "modules/rovento/home/home_page_state.h"
#include "modules/rovento/map/maps_page_state.h"
#include "modules/rovento/messages/messages_page_state.h"
#include "modules/rovento/orders/orders_page_state.h"
#include "modules/rovento/pages/rovento_main_page.h"
#include "shared/appearance/appearance_controller.h"
#include "shared/navigation/navigator.h"
#include "shared/services/app_settings.h"
#include "shared/services/driver_location_service.h"

#include "support/console_capture.h"
#include "support/fake_platform.h"
#include "support/fake_location.h"
#include "support/fake_push.h"
#include "support/fake_server.h"

#include <QPointer>
#include <QTest>

class TestStartup : public QObject {
    Q_OBJECT

private:
    // Replaced by init() for each test. Tests seed stored secrets and preferences through it and
    // read back what the start wrote.
    FakePlatform fakes;
    // Set by init() and not deleted by this class; a test sets its failure text before start() and
    // reads the number of starts afterwards.
    FakePushMessaging *push = nullptr;
    std::unique_ptr<FakeServer> backend;
    // A member rather than a local, so that cleanup() destroys it even when a failed check returns
    // from the test early.
    std::unique_ptr<QWidget> window;

    // Runs the whole start-up in a fresh window and waits for the first screen.
    MyApp *start()
    {
        window = std::make_unique<QWidget>();
        // Held in a named local so that the returned object lives through the whole wait below.
        auto task = runApplication(window.get());
        MyApp *app = nullptr;
        // Finding MyApp is not enough: firstScreen() uses navigator() without a null check, so the
        // wait asks for both. The lambda writes to app by reference, which leaves the last pointer
        // found for the return.
        const bool shown = waitUntil([&] {
            app = window->findChild<MyApp *>();
            return app != nullptr && app->navigator() != nullptr;
        });
        // After a time-out app may be set while its navigator is still missing. Returning nullptr
        // then makes the caller's QVERIFY(app) fail instead of letting the test go on with half a
        // start.
        return shown ? app : nullptr;
    }

    // Pages are recognised by their objectName. With no app or no current page the result is a
    // null string, so a comparison fails cleanly instead of crashing.
    static QString firstScreen(MyApp *app)
    {
        return app && app->navigator()->currentPage() ? app->navigator()->currentPage()->objectName() : QString();
    }

private slots:
    // Qt Test calls this before every test function and again before every data row, so rows do
    // not see each other's stored state.
    void init()
    {
        fakes = FakePlatform::install();
        push = FakePushMessaging::install();
        FakeLocation::install();
        // AppSettings is one instance for the whole process; without the reset a user type or
        // theme set by one test would decide the outcome of the next.
        AppSettings::instance().resetForTesting();
        backend = std::make_unique<FakeServer>();
        // The default answer for the probe. A test that needs another one registers the same route
        // again before it starts the application.
        backend->on("GET", "/api/health").reply(200, QJsonObject{{"status", "ok"}});
        ApiConfig::resetForTesting();
        // The server has to exist first, because its origin is the only candidate offered to the
        // probe.
        ApiConfig::setCandidatesForTesting({backend->origin()}, {});
    }
    void cleanup()
    {
        // The window goes first so that its pages are gone before the requests they started are
        // waited for.
        window.reset();
        // Objects released with deleteLater() die only when their DeferredDelete event is handled.
        // It is sent by hand here, and the null receiver means for all objects.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The pages' requests outlive the pages (a merchant's dashboard sends its three at once).
        // They end here, against this test's backend: once it is gone its port is free, and in a
        // parallel run another suite's server may take it and hold them past this suite's end.
        QTRY_COMPARE(Http::exchangesInFlight(), 0);
        backend.reset();
    }

    // Calls runApplication() itself instead of start(), which would wait past the very state that
    // is checked here.
    void windowShowsTheLoadingViewWhileTheBackendIsProbed()
    {
        // The delay holds the probe open. The checks up to the missing MyApp run straight after
        // the call without turning the event loop, so they see the window before any answer.
        backend->on("GET", "/api/health").delay(std::chrono::milliseconds(200)).reply(200, QJsonObject{});
        window = std::make_unique<QWidget>();
        auto task = runApplication(window.get());
        QCOMPARE(window->windowTitle(), QStringLiteral("Penvira Ravevidi"));
        QCOMPARE(window->size(), QSize(1400, 900));
        QCOMPARE(window->minimumSize(), QSize(1400, 900));
        QVERIFY(window->isVisible());
        auto *loading = window->findChild<QWidget *>(QStringLiteral("loadingView"));
        QVERIFY(loading != nullptr);
        QVERIFY(loading->isVisible());
        // No MyApp may exist before the probe has ended; the loading view stands alone until then.
        QVERIFY(window->findChild<MyApp *>() == nullptr);

        QVERIFY(waitUntil([&] {
            auto *app = window->findChild<MyApp *>();
            return app != nullptr && app->navigator() != nullptr;
        }));
        // The only candidate answered, so it has become the base URL.
        QCOMPARE(ApiConfig::baseUrl(), backend->origin());
        // Counts children rather than visible ones: the loading view must have left the window,
        // not merely be hidden.
        QCOMPARE(window->findChildren<QWidget *>(QStringLiteral("loadingView")).size(), 0);
    }

    void firstScreenFollowsTheStoredState_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("onboardingDone");
        QTest::addColumn<QStringList>("accounts");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("line");
        // One account is one string in query form, with reserved characters percent-encoded, such
        // as %3A for a colon in the login time.
        const QStringList oneAccount{QStringLiteral(
            "userId=7&userName=Ana&userEmail=ana%40example.com&userType=Ravevidi&lastApp=ravevidi"
            "&lastLoginTime=2024-05-01T10%3A00%3A00.000")};
        // A token decides alone: onboarding is not marked as done and no account is stored, yet
        // the automatic login opens.
        QTest::newRow("token") << "header.eyJ1c2VybmFtZSI6ImFuYSJ9.sig" << false << QStringList() << "AutoLoginPage"
                               << "[DEBUG] App Start: Token found, showing AutoLoginPage";
        // A remembered account counts like a finished onboarding, although the flag itself is
        // false.
        QTest::newRow("remembered account") << "" << false << oneAccount << "LoginPage"
                                            << "[DEBUG] App Start: No token, showing LoginPage";
        QTest::newRow("onboarding done") << "" << true << QStringList() << "LoginPage"
                                         << "[DEBUG] App Start: No token, showing LoginPage";
        // The key exists in the secure store but holds an empty text, which must count as no
        // token. The next row leaves the key out and expects the same screen.
        QTest::newRow("empty token") << "" << false << QStringList() << "SplashScreen"
                                     << "🔍 App Start: Showing Onboarding";
        QTest::newRow("nothing stored") << QString() << false << QStringList() << "SplashScreen"
                                        << "🔍 App Start: Showing Onboarding";
    }
    void firstScreenFollowsTheStoredState()
    {
        QFETCH(QString, token);
        QFETCH(bool, onboardingDone);
        QFETCH(QStringList, accounts);
        QFETCH(QString, screen);
        QFETCH(QString, line);
        fakes.clock->scale = 1.0;   // the splash stays up long enough to be seen
        // isNull() and not isEmpty(): "" is an empty but non-null QString and is stored, while
        // QString() leaves the key absent.
        if (!token.isNull())
            fakes.secureStore->secrets.insert(QStringLiteral("auth_token"), token);
        if (onboardingDone)
            fakes.preferences->setBoolean(QStringLiteral("onboarding_completed"), true);
        if (!accounts.isEmpty())
            fakes.preferences->setStringList(QStringLiteral("stored_accounts"), accounts);

        // Built before start() so that the lines printed during the start are caught.
        ConsoleCapture console;
        MyApp *app = start();
        QVERIFY(app);
        QCOMPARE(firstScreen(app), screen);
        // Whichever screen comes first, it is the only route on the stack and is named "/".
        QCOMPARE(app->navigator()->routeNames(), QStringList{QStringLiteral("/")});
        QVERIFY2(console.contains(line), qPrintable(console.all()));
        const bool hasToken = !token.isEmpty();
        QVERIFY(console.contains(QStringLiteral("[SUCCESS] User data loaded - Token available: ")
                                 + (hasToken ? QStringLiteral("true") : QStringLiteral("false"))));
        QVERIFY(console.contains(QStringLiteral("🖼️ Splash logos pre-cached")));
        // The text searched for is the middle part of the token in the first row, so the check has
        // weight for that row only.
        QVERIFY2(!console.all().contains(QStringLiteral("eyJ1c2VybmFtZSI6ImFuYSJ9")), "the token reached the console");
        // The first screen is never chosen again.
        AppSettings::instance().setSelectedTheme(QStringLiteral("Dark"));
        // Turns the event loop briefly, so that a queued reaction to the theme change would have
        // run before the screen is compared again.
        QTest::qWait(5);
        QCOMPARE(firstScreen(app), screen);
    }

    // A token without the onboarding flag makes the start write the flag to the preferences. The
    // value in AppSettings stays false during this run, so code that reads it there does not see
    // the back-fill.
    void storedTokenBackFillsOnboarding()
    {
        fakes.secureStore->secrets.insert(QStringLiteral("auth_token"), QStringLiteral("a.b.c"));
        ConsoleCapture console;
        MyApp *app = start();
        QVERIFY(app);
        QCOMPARE(firstScreen(app), QStringLiteral("AutoLoginPage"));
        QCOMPARE(fakes.preferences->values.value(QStringLiteral("onboarding_completed")), QVariant(true));
        QVERIFY(console.contains(QStringLiteral("[DEBUG] onboarding_completed back-filled (token exists)")));
        QVERIFY(!AppSettings::instance().onboardingCompleted);   // only the stored flag
    }

    // New preferences beside a keyring that still holds a driver's session: the start takes the
    // user type from the session, so the driver side opens; a stored type is never overruled.
    void storedSessionNamesTheUserType_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("storedType");
        QTest::addColumn<QString>("userType");
        // Shared by the first and the last row, which differ only in the stored type; that shows
        // that the stored type wins, not a difference in the token.
        const QString driverToken = QStringLiteral("h.eyJ1c2VybmFtZSI6ImthaSIsInVzZXJUeXBlIjoiRHJpdmVyIn0.sig");
        QTest::newRow("driver session") << driverToken << QString() << "Driver";
        QTest::newRow("driver in user") << "h.eyJ1c2VyIjp7InVzZXJuYW1lIjoia2FpIiwidXNlcl90eXBlIjoiRHJpdmVyIn19.sig"
                                        << QString() << "Driver";
        QTest::newRow("merchant session") << "h.eyJ1c2VybmFtZSI6Im1hcmEiLCJ1c2VyVHlwZSI6IlJhdmV2aWRpIn0.sig" << QString()
                                          << "Ravevidi";
        // A type that is not recognised ends as Ravevidi, the same result as a token without a
        // type.
        QTest::newRow("unknown type") << "h.eyJ1c2VybmFtZSI6ImthaSIsInVzZXJUeXBlIjoiQWRtaW4ifQ.sig" << QString()
                                      << "Ravevidi";
        QTest::newRow("no type in token") << "header.eyJ1c2VybmFtZSI6ImFuYSJ9.sig" << QString() << "Ravevidi";
        QTest::newRow("stored type wins") << driverToken << "Ravevidi" << "Ravevidi";
    }
    void storedSessionNamesTheUserType()
    {
        QFETCH(QString, token);
        QFETCH(QString, storedType);
        QFETCH(QString, userType);
        fakes.secureStore->secrets.insert(QStringLiteral("auth_token"), token);
        // A null storedType leaves the key absent, which is the case in which the session may
        // supply the type.
        if (!storedType.isNull())
            fakes.preferences->setString(QStringLiteral("user_type"), storedType);
        MyApp *app = start();
        QVERIFY(app);
        QCOMPARE(firstScreen(app), QStringLiteral("AutoLoginPage"));
        QCOMPARE(AppSettings::instance().userType, userType);
        // A driver type taken from the session must also be written to the preferences. The other
        // rows make no statement about what is stored.
        if (storedType.isNull() && userType == QLatin1String("Driver"))
            QCOMPARE(fakes.preferences->values.value(QStringLiteral("user_type")), QVariant(userType));
        // The main route then opens the side of that type.
        auto route = MyApp::generateRoute({QStringLiteral("/main"), {}}, InitialScreen::Login);
        QVERIFY(route);
        // Nothing else owns the page of a route built outside a navigator, so this pointer deletes
        // it, also when a check below returns early.
        std::unique_ptr<QWidget> owner(route->page());
        auto *router = qobject_cast<AppRouter *>(route->page());
        QVERIFY(router);
        QCOMPARE(router->page()->objectName(),
                 userType == QLatin1String("Driver") ? QStringLiteral("RoventoHomePage") : QStringLiteral("MainNavigationPage"));
    }

    // A failed push start may cost its own line in the console but not the first screen: both rows
    // expect one attempt and the splash screen.
    void pushStartOutcomeIsPrinted_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("failing") << "no service on this machine"
                                 << QStringList{"[ERROR] Firebase initialization failed: no service on this machine"};
        // A null failure text lets the fake succeed, and then two lines are expected instead of
        // one.
        QTest::newRow("started") << QString()
                                 << QStringList{"[SUCCESS] Firebase initialized successfully",
                                                "[SUCCESS] Push Notification Service initialized"};
    }
    void pushStartOutcomeIsPrinted()
    {
        QFETCH(QString, failure);
        QFETCH(QStringList, lines);
        push->failure = failure;
        fakes.clock->scale = 1.0;   // the splash stays up long enough to be seen
        ConsoleCapture console;
        MyApp *app = start();
        QVERIFY(app);
        // Exactly one attempt, so a failure is not retried during the start.
        QCOMPARE(push->starts, 1);
        QCOMPARE(firstScreen(app), QStringLiteral("SplashScreen"));
        for (const QString &line : lines)
            QVERIFY2(console.contains(line), qPrintable(console.all()));
    }

    // With the keyring unreachable no token can be read, but the preferences still load. The
    // onboarding flag leads to the login page and the stored theme is applied; the only trace of
    // the failure is the warning.
    void unreachableKeyringStillShowsTheReturningUsersScreen()
    {
        fakes.secureStore->unreachable = true;
        fakes.preferences->setBoolean(QStringLiteral("onboarding_completed"), true);
        fakes.preferences->setString(QStringLiteral("selected_theme"), QStringLiteral("Dark"));
        ConsoleCapture console;
        MyApp *app = start();
        QVERIFY(app);
        QCOMPARE(firstScreen(app), QStringLiteral("LoginPage"));
        QVERIFY(AppearanceController::instance().isDark());
        QVERIFY(console.contains(QStringLiteral("[WARNING] User data only partly loaded: keyring unreachable")));
    }

    // Only the exact text "Driver" opens the driver side. "driver" in lower case, an empty type
    // and an unknown one all end at the merchant page.
    void mainRouteByUserType_data()
    {
        QTest::addColumn<QString>("userType");
        QTest::addColumn<QString>("page");
        QTest::newRow("Driver") << "Driver" << "RoventoHomePage";
        QTest::newRow("Ravevidi") << "Ravevidi" << "MainNavigationPage";
        QTest::newRow("empty") << "" << "MainNavigationPage";
        QTest::newRow("other case") << "driver" << "MainNavigationPage";
        QTest::newRow("other value") << "Admin" << "MainNavigationPage";
    }
    void mainRouteByUserType()
    {
        QFETCH(QString, userType);
        QFETCH(QString, page);
        // generateRoute() is static and goes by the current settings, so no start and no window
        // are needed.
        AppSettings::instance().userType = userType;
        auto route = MyApp::generateRoute({QStringLiteral("/main"), {}}, InitialScreen::Login);
        QVERIFY(route);
        std::unique_ptr<QWidget> owner(route->page());
        auto *router = qobject_cast<AppRouter *>(route->page());
        QVERIFY(router);
        QCOMPARE(router->page()->objectName(), page);
    }

    void routerFollowsTheUserTypeAndKeepsItsPage()
    {
        AppSettings &settings = AppSettings::instance();
        settings.userType = QStringLiteral("Ravevidi");
        AppRouter router;
        // The QPointer turns null when the page is destroyed, which the last check relies on.
        QPointer<QWidget> merchant = router.page();
        // Assigning the plain field userType notifies nobody, so the signal is emitted by hand.
        emit settings.changed();
        QCOMPARE(router.page(), merchant.data());   // same kind: the page keeps its state
        settings.userType = QStringLiteral("Driver");
        emit settings.changed();
        QCOMPARE(router.page()->objectName(), QStringLiteral("RoventoHomePage"));
        // A page released with deleteLater() needs this event to go. After it the merchant page
        // must be destroyed, not kept beside the driver's.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(merchant.isNull());
    }

    void namedRoutesBuildTheirPages_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("page");
        QTest::newRow("/") << "/" << "LoginPage";
        QTest::newRow("/onboarding") << "/onboarding" << "OnboardingPage";
        QTest::newRow("/login") << "/login" << "LoginPage";
        QTest::newRow("/auto-login") << "/auto-login" << "AutoLoginPage";
        QTest::newRow("/register") << "/register" << "RegisterPage";
        QTest::newRow("/main") << "/main" << "AppRouter";
        QTest::newRow("/rovento-main") << "/rovento-main" << "RoventoMainPage";
        QTest::newRow("/driver-registration") << "/driver-registration" << "DriverRegistrationMain";
        // An empty page name stands for no route at all. Names are matched exactly, so "/Login"
        // fails where "/login" works.
        QTest::newRow("unknown") << "/settings" << "";
        QTest::newRow("case differs") << "/Login" << "";
    }
    void namedRoutesBuildTheirPages()
    {
        QFETCH(QString, name);
        QFETCH(QString, page);
        auto route = MyApp::generateRoute({name, {}}, InitialScreen::Login);
        QCOMPARE(bool(route), !page.isEmpty());
        // Rows without a route end here, before the null route would be used.
        if (!route)
            return;
        std::unique_ptr<QWidget> owner(route->page());
        QCOMPARE(route->page()->objectName(), page);
        QCOMPARE(route->settings().name, name);
    }

    void driverShellRecordsTheLastApplication()
    {
        MyApp *app = start();
        QVERIFY(app);
        app->navigator()->pushNamedAndRemoveAll(QStringLiteral("/rovento-main"));
        // The same value is expected twice: in the settings in memory and, on the next line, in
        // the preferences under last_app.
        QCOMPARE(AppSettings::instance().lastApp, std::optional<QString>(QStringLiteral("rovento")));
        QCOMPARE(fakes.preferences->values.value(QStringLiteral("last_app")), QVariant(QStringLiteral("rovento")));
        // The shell reports the driver's position while it exists.
        QTRY_VERIFY(isDriverLocationServiceRunning());
        // Its profile and dashboard requests are answered before the shell goes.
        auto *shell = app->findChild<RoventoMainPage *>();
        QVERIFY(shell);
        // Waits for a finished load first, since a count of loads in flight is also zero before
        // the first one begins.
        QTRY_VERIFY(shell->state()->userDataLoadsEnded() > 0);
        // These counters are static and not tied to one page object; QTRY_COMPARE turns the event
        // loop until each one is back at zero.
        QTRY_COMPARE(RoventoHomePageState::loadsInFlight(), 0);
        QTRY_COMPARE(RoventoAccountPageState::loadsInFlight(), 0);
        QTRY_COMPARE(RoventoOrdersPageState::loadsInFlight(), 0);
        QTRY_COMPARE(RoventoMapsPageState::loadsInFlight(), 0);
        QTRY_COMPARE(RoventoMessagesPageState::loadsInFlight(), 0);
        app->navigator()->pushNamedAndRemoveAll(QStringLiteral("/login"));
        // Removing the shell must also stop the location service. This is polled because the shell
        // may go only after the navigation call has returned.
        QTRY_VERIFY(!isDriverLocationServiceRunning());
        // The map's ticks may have started loads while the shell was leaving: they end too.
        QTRY_COMPARE(RoventoMapsPageState::loadsInFlight(), 0);
        QTRY_COMPARE(RoventoMessagesPageState::loadsInFlight(), 0);
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
