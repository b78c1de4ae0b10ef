// The driver sign-up's last pages on screen, in the application's own routes: the review page
// closes its loading sheet and puts the e-mail verification page in the wizard's place, the code
// typed on the keyboard verifies and signs in to the driver shell with nothing below it, and
// the legal sheets stack on one another.
#include "auth/pages/driver_registration/driver_registration_main.h"
#include "auth/pages/driver_registration/driver_step10_success.h"
#include "auth/pages/driver_registration/driver_step9_verification.h"
#include "auth/pages/driver_registration/legal_info_bottom_sheet.h"
#include "auth/pages/register_views.h"
#include "config/api_config.h"
#include "main.h"
#include "modules/rovento/account/account_page_state.h"
#include "modules/rovento/home/home_page_state.h"
#include "modules/rovento/orders/orders_page_state.h"
#include "modules/rovento/pages/rovento_main_page.h"
#include "shared/navigation/navigator.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text_field.h"

#include "support/fake_platform.h"
#include "support/fake_server.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace Keys = DriverRegistrationKeys;

// Drives the end of the driver sign-up in a real window: from the review page through submission
// to the code page, then on to the driver shell or back to login. Each test registers its server
// answers, calls open and then reachReview, which fills the wizard's record directly and steps
// forward without the earlier forms. The signature must agree with the name in that record, and
// both consents must be given before the page submits. Page changes and sheets take time, so their
// outcome is polled.
class TestDriverRegistrationViews : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    std::unique_ptr<FakeServer> backend;
    std::unique_ptr<QWidget> window;
    Navigator *navigator = nullptr;

    // QVERIFY returns only from this function. If the window fails to appear, the failure is
    // recorded but the calling test goes on.
    void open()
    {
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(window.get());
        navigator->setRouteFactory([](const RouteSettings &settings) {
            return MyApp::generateRoute(settings, InitialScreen::Login);
        });
        layout->addWidget(navigator);
        window->resize(1200, 900);
        window->show();
        navigator->pushNamed(QStringLiteral("/login"));
        navigator->pushNamed(QStringLiteral("/driver-registration"));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    // Searches the whole window at any depth and returns the first match or null. Without a name,
    // the type alone decides.
    template <typename T>
    T *find(const QString &name = {}) const
    {
        return window->findChild<T *>(name);
    }
    // The wizard on its review page, the record filled as the earlier pages would.
    DriverStep9Verification *reachReview()
    {
        // A missing wizard gives null, which the callers catch with their own QVERIFY.
        auto *wizard = find<DriverRegistrationMain>();
        if (!wizard)
            return nullptr;
        // The signature is later compared with the first and last name given here, and the sign-in
        // after the code uses this account.
        wizard->state()->record.merge({{Keys::firstName, QStringLiteral("Nora")},
                                       {Keys::lastName, QStringLiteral("Road")},
                                       {Keys::birthdate, QStringLiteral("03/07/1990")},
                                       {Keys::email, QStringLiteral("nora@example.com")},
                                       {Keys::username, QStringLiteral("nora_road")},
                                       {Keys::password, QStringLiteral("Road-Runner-77")}});
        // Eight steps from index 0 lead to index 8, the ninth page.
        for (int step = 0; step < 8; ++step)
            wizard->state()->_nextStep();
        // The result of the wait is not needed: after a time-out the search below returns null.
        waitUntil([this] { return find<DriverStep9Verification>() != nullptr; });
        return find<DriverStep9Verification>();
    }

private slots:
    void initTestCase() { AppLocalizationsDelegate::load(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void init()
    {
        fakes = FakePlatform::install();
        // Delays run at a fifth of their length, so ten seconds take two. Sheets still stay up
        // long enough to be seen.
        fakes.clock->scale = 0.2;
        AppSettings::instance().resetForTesting();
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        // No answers are registered here; each test adds those it needs before it opens the
        // window.
        ApiConfig::setBaseUrlForTesting(backend->origin());
    }
    void cleanup()
    {
        // The pages go before the server, and deletions they postponed are carried out in between.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        backend.reset();
    }

    void submittingPutsTheVerificationPageInTheWizardsPlace()
    {
        // The delay holds the answer back for 100 ms, so the loading sheet is on screen when the
        // test looks for it.
        backend->on("POST", "/api/driver-registration/complete-registration")
            .delay(std::chrono::milliseconds(100))
            .reply(200, QJsonObject{{"success", true}});
        open();
        DriverStep9Verification *review = reachReview();
        QVERIFY(review);
        // Lower case and a doubled space on purpose. The field turns the letters to capitals and
        // keeps both spaces, and the submission below still accepts it as the signature of Nora
        // Road.
        review->signatureField()->setText(QStringLiteral("nora  road"));
        QCOMPARE(review->signatureField()->text(), QStringLiteral("NORA  ROAD"));
        // Both consents start unset, so one toggle each gives them.
        review->state()->toggleTerms();
        review->state()->togglePrivacy();
        find<VelkaroButton>(QStringLiteral("submitButton"))->click();
        QTRY_VERIFY(review->loadingSheet());
        // Two routes are no proof of the exchange by themselves, since login and the wizard made
        // two as well. The searches below show which page is the second.
        QTRY_COMPARE(navigator->routeNames().size(), 2);
        QTRY_VERIFY(find<DriverStep10Success>());
        QTRY_VERIFY(!find<DriverRegistrationMain>());   // the wizard is gone, not below
        QCOMPARE(navigator->routeNames().first(), QStringLiteral("/login"));
        QVERIFY(!find<QWidget>(QStringLiteral("submissionLoadingSheet")));
    }

    void theCodeTypedSignsInToTheDriverShellAlone()
    {
        backend->on("POST", "/api/driver-registration/complete-registration").reply(200, QJsonObject{{"success", true}});
        backend->on("POST", "/api/driver-registration/verify-code").reply(200, QJsonObject{{"success", true}});
        // A correct code is followed by a sign-in without further input, so this answer is needed
        // as well as the one to the code.
        backend->on("POST", "/api/auth/login").reply(
            200, QJsonObject{{"success", true},
                             {"token", "eyJhbGciOiJIUzI1NiJ9.eyJ1c2VybmFtZSI6Im5vcmFfcm9hZCJ9.c2ln"},
                             {"user", QJsonObject{{"id", 9}, {"name", "Nora Road"}, {"email", "nora@example.com"}}}});
        open();
        DriverStep9Verification *review = reachReview();
        QVERIFY(review);
        review->signatureField()->setText(QStringLiteral("NORA ROAD"));
        review->state()->toggleTerms();
        review->state()->togglePrivacy();
        // Called directly, as the button's click is covered by the submitting test.
        review->state()->_validateAndContinue();
        QTRY_VERIFY(find<DriverStep10Success>());
        auto *success = find<DriverStep10Success>();
        QWidget *codeRow = success->findChild<QWidget *>(QStringLiteral("codeRow"));
        // Clicking the first box makes it the place where typing starts. The keys themselves go to
        // the row, which spreads the digits over its boxes.
        QTest::mouseClick(success->codeBox(0), Qt::LeftButton);
        QTest::keyClicks(codeRow, QStringLiteral("1234"));
        // Boxes count from 0, so the four digits fill boxes 0 to 3 and box 4 is next.
        QCOMPARE(success->codeBox(3)->digit(), QStringLiteral("4"));
        QTest::keyClick(codeRow, Qt::Key_Backspace);   // box 4 is empty: back into box 3
        QCOMPARE(success->codeBox(3)->digit(), QString());
        // The 4 fills box 3 again, the x is ignored and 5678 fill boxes 4 to 7. The last digit
        // sends the code without a button, and the request must carry 12345678.
        QTest::keyClicks(codeRow, QStringLiteral("4x5678"));
        // The shell is the only route left, so going back cannot lead to login or the sign-up.
        QTRY_COMPARE(navigator->routeNames(), QStringList{"/rovento-main"});
        QCOMPARE(backend->requests("POST", "/api/driver-registration/verify-code").first().jsonObject().value("code"),
                 QJsonValue("12345678"));
        auto *shell = find<RoventoMainPage>(QStringLiteral("RoventoMainPage"));
        QVERIFY(shell);
        // The shell starts loading as soon as it is shown. The test waits until its user data has
        // loaded and no page has a load under way, so that cleanup does not take the window and
        // server away in the middle of one.
        QTRY_VERIFY(shell->state()->userDataLoadsEnded() > 0);
        QTRY_COMPARE(RoventoHomePageState::loadsInFlight(), 0);
        QTRY_COMPARE(RoventoAccountPageState::loadsInFlight(), 0);
        QTRY_COMPARE(RoventoOrdersPageState::loadsInFlight(), 0);
    }

    void returnToLoginLeavesOnlyTheFirstRoute()
    {
        backend->on("POST", "/api/driver-registration/complete-registration").reply(200, QJsonObject{{"success", true}});
        open();
        DriverStep9Verification *review = reachReview();
        QVERIFY(review);
        // Keeps a handle on the shared map, so the record can still be read once the wizard and
        // its pages are gone.
        DriverRegistrationRecord record = review->initialData;
        review->signatureField()->setText(QStringLiteral("NORA ROAD"));
        review->state()->toggleTerms();
        review->state()->togglePrivacy();
        review->state()->_validateAndContinue();
        QTRY_VERIFY(find<DriverStep10Success>());
        find<VelkaroButton>(QStringLiteral("returnToLoginButton"))->click();
        QTRY_COMPARE(navigator->routeNames(), QStringList{"/login"});
        // Leaving for login must also remove the password from the shared record. The handle kept
        // above sees this, as it reads the same map.
        QVERIFY(!record.hasValue(Keys::password));
    }

    // Opens the terms over the legal sheet and closes them from the top down. Closing one must
    // leave the one below it in place.
    void legalSheetsStackAndCloseOneByOne()
    {
        open();
        DriverStep9Verification *review = reachReview();
        QVERIFY(review);
        find<VelkaroButton>(QStringLiteral("legalButton"))->click();
        QTRY_VERIFY(find<QWidget>(QStringLiteral("legalInformationSheet")));
        // Searched inside the sheet and not in the whole window, so the entry is sure to belong to
        // it.
        auto *terms = find<QWidget>(QStringLiteral("legalInformationSheet"))->findChild<VelkaroTap *>(QStringLiteral("termsEntry"));
        QVERIFY(terms);
        QTest::mouseClick(terms, Qt::LeftButton);
        QTRY_VERIFY(find<QWidget>(QStringLiteral("termsSheet")));
        QVERIFY(LegalInfoBottomSheet::termsText().startsWith(QStringLiteral("DRIVER TERMS AND CONDITIONS\n\nLast Updated: October 25, 2025")));
        // Both sheets have a button named closeButton. Starting the search at the terms sheet
        // makes sure that the upper one is closed.
        find<QWidget>(QStringLiteral("termsSheet"))->findChild<VelkaroButton *>(QStringLiteral("closeButton"))->click();
        QTRY_VERIFY(!find<QWidget>(QStringLiteral("termsSheet")));
        QVERIFY(find<QWidget>(QStringLiteral("legalInformationSheet")));
        find<QWidget>(QStringLiteral("legalInformationSheet"))->findChild<VelkaroButton *>(QStringLiteral("closeButton"))->click();
        QTRY_VERIFY(!find<QWidget>(QStringLiteral("legalInformationSheet")));
        // Closing the last sheet returns to the review page and does not leave the wizard.
        QVERIFY(find<DriverStep9Verification>());
    }
};

// Gives this test a program of its own, with the application object that widgets need before they
// can be created.
QTEST_MAIN(TestDriverRegistrationViews)
#include "tst_driver_registration_views.moc"
