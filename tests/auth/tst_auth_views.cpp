// The sign-in screens as the user meets them: typing into the fields, pressing the buttons,
// the sheets that open and close, the banners and where navigation goes.
#include "auth/pages/auto_login_page.h"
#include "auth/pages/login_page.h"
#include "auth/pages/register_page.h"
#include "config/api_config.h"
#include "core/net/http_client.h"
#include "main.h"
#include "modules/rovento/account/account_page_state.h"
#include "modules/rovento/home/home_page_state.h"
#include "modules/rovento/orders/orders_page_state.h"
#include "modules/rovento/pages/rovento_main_page.h"
#include "shared/navigation/navigator.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_slider.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_text_field.h"

#include "support/fake_platform.h"
#include "support/fake_server.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace {

// The same value serves as the backend's sign-in reply and as the stored secret of the
// automatic-login tests.
const QString token = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJ1c2VybmFtZSI6Im1hcmEifQ.c2ln");

// The reply of a completed sign-in, shared by the one-step test and by the second-factor handler
// once the code matches.
QJsonObject signedIn()
{
    return {{"success", true}, {"token", token}, {"user", QJsonObject{{"id", 41}, {"username", "mara"}, {"email", "m@x.test"}}}};
}

void click(QWidget *widget)
{
    // A widget that was not found is recorded as a failure here, before rect() would read through
    // null. The macro returns from this helper only, so the calling test goes on to its next line.
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Gives an empty string while no banner is up, because qobject_cast passes null through. That lets
// QTRY_COMPARE poll it until the expected text appears.
QString bannerText()
{
    auto *banner = qobject_cast<TopNotificationWidget *>(TopNotification::currentBanner());
    return banner ? banner->message() : QString();
}

} // namespace

// Each test sets the fake backend's replies, calls open() to build a real window with a Navigator,
// and then drives the widgets by object name. Results are read back from the banner, the
// navigator's route names, the page states and the requests the backend recorded. Replies, sheets
// and route changes arrive through the event loop, so they are polled with the QTRY macros instead
// of being compared at once. init() and cleanup() run around each test, so fakes, server and
// window are not shared between tests.
class TestAuthViews : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    std::unique_ptr<FakeServer> backend;
    std::unique_ptr<QWidget> window;
    // Owned by the window as its child widget, so it is valid from open() until cleanup() resets
    // the window.
    Navigator *navigator = nullptr;

    // A window whose navigator answers the application's routes, `first` on top.
    void open(const QString &first, InitialScreen initial = InitialScreen::Login, const QVariant &arguments = {})
    {
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(window.get());
        // The factory is kept by the navigator after open() has returned, so the initial screen is
        // captured by value.
        navigator->setRouteFactory([initial](const RouteSettings &settings) { return MyApp::generateRoute(settings, initial); });
        layout->addWidget(navigator);
        window->resize(1400, 900);
        window->show();
        navigator->pushNamed(first, arguments);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    // Searches all descendants of the window, so it reaches the fields of a page as well as an
    // open sheet. It returns null when no object has both the type and the name; the tests use
    // that to check that a sheet has gone.
    template <typename T>
    T *find(const QString &name) const
    {
        return window->findChild<T *>(name);
    }
    void type(const QString &fieldName, const QString &text)
    {
        auto *field = find<VelkaroTextField>(fieldName);
        QVERIFY(field);
        // Keys go to the inner line edit one at a time, as from a keyboard, so the field's own
        // filtering runs on them. Text already in the field is not cleared first.
        field->lineEdit()->setFocus();
        QTest::keyClicks(field->lineEdit(), text);
    }

private slots:
    // Fixes the language once for all tests, since they compare English texts such as "Seller
    // Login".
    void initTestCase() { AppLocalizationsDelegate::load(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void init()
    {
        fakes = FakePlatform::install();
        // Scaled time shortens the application's waits: at 0.2, a wait of 5 s takes 1 s.
        fakes.clock->scale = 0.2;
        AppSettings::instance().resetForTesting();
        backend = std::make_unique<FakeServer>();
        backend->on("GET", "/api/health").reply(200, QJsonObject{});
        // By default no second factor is on. A test that needs one registers the same route again
        // with another reply, before it opens the page.
        backend->on("POST", "/api/auth/check-2fa").reply(200, QJsonObject{{"requiresTwoFA", false}});
        ApiConfig::resetForTesting();
        // The server is new for each test, so its origin has to be set again, after the reset.
        ApiConfig::setBaseUrlForTesting(backend->origin());
    }
    void cleanup()
    {
        // The window goes first, so the pages are destroyed while the backend still exists.
        // Objects handed to deleteLater() would otherwise wait for an event loop, so their
        // deferred deletes are delivered by hand.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        backend.reset();
        // A page closed with a load under way (the shell starts every page's) waits for its
        // answer; with the backend gone it fails at once, and nothing is left open at exit.
        QVERIFY(waitUntil([] { return Http::exchangesInFlight() == 0; }));
    }

    void signInLeadsToTheHomeAsTheOnlyRoute()
    {
        backend->on("POST", "/api/auth/login").reply(200, signedIn());
        open(QStringLiteral("/login"));
        type(QStringLiteral("identifierField"), QStringLiteral("Mara@X.Test"));
        // The identifier is put into lower case while it is typed, not only when it is sent.
        QCOMPARE(find<VelkaroTextField>(QStringLiteral("identifierField"))->text(), QStringLiteral("mara@x.test"));
        type(QStringLiteral("passwordField"), QStringLiteral("secret pw"));
        // Return in the password field submits the form; the button is not pressed here.
        QTest::keyClick(find<VelkaroTextField>(QStringLiteral("passwordField"))->lineEdit(), Qt::Key_Return);
        // The list holds the whole stack, so this also proves that the login page was removed and
        // cannot be returned to.
        QTRY_COMPARE(navigator->routeNames(), QStringList{"/main"});
        // Unlike the identifier, the password must arrive as typed, with its space.
        QCOMPARE(backend->requests("POST", "/api/auth/login").first().jsonObject().value("password"), QJsonValue("secret pw"));
    }

    void theLoginPageTakesTheKeyboardInItsFirstField()
    {
        open(QStringLiteral("/login"));
        window->activateWindow();
        auto *identifier = find<VelkaroTextField>(QStringLiteral("identifierField"));
        QVERIFY(identifier);
        // Asks the window for its focus child instead of asking the application, so the result
        // does not depend on the platform really activating the window. Polling allows for focus
        // that is set after the page is shown.
        QTRY_COMPARE(window->focusWidget(), identifier->lineEdit());
    }

    void failedSignInShowsABannerAndStays()
    {
        backend->on("POST", "/api/auth/login").reply(401, QJsonObject{{"message", "Invalid credentials"}});
        open(QStringLiteral("/login"));
        type(QStringLiteral("identifierField"), QStringLiteral("mara"));
        type(QStringLiteral("passwordField"), QStringLiteral("wrong"));
        click(find<VelkaroButton>(QStringLiteral("signInButton")));
        // The banner shows the message from the reply's body, not a text derived from status 401.
        QTRY_COMPARE(bannerText(), QStringLiteral("Invalid credentials"));
        QCOMPARE(navigator->routeNames(), QStringList{"/login"});
        // The button has to be usable again after the failure, or the user could not try a second
        // time.
        QVERIFY(find<VelkaroButton>(QStringLiteral("signInButton"))->isActive());
    }

    void secondFactorSheetTakesTheCode()
    {
        // One endpoint plays both steps. The first request has no twoFACode, so its value is
        // undefined, matches nothing and gets the 202; the repeated request with 12345678 gets the
        // session.
        backend->on("POST", "/api/auth/login").handle([](const FakeRequest &request) {
            if (request.jsonObject().value("twoFACode") == QJsonValue("12345678"))
                return FakeResponse::json(200, signedIn());
            return FakeResponse::json(202, QJsonObject{{"requiresTwoFA", true}, {"userId", 41}});
        });
        open(QStringLiteral("/login"));
        type(QStringLiteral("identifierField"), QStringLiteral("mara"));
        type(QStringLiteral("passwordField"), QStringLiteral("pw"));
        click(find<VelkaroButton>(QStringLiteral("signInButton")));
        QTRY_VERIFY(find<QWidget>(QStringLiteral("secondFactorSheet")));
        QWidget *sheet = find<QWidget>(QStringLiteral("secondFactorSheet"));
        QVERIFY(!sheet->findChild<VelkaroButton *>(QStringLiteral("resendButton")));   // static code: no resend
        auto *code = sheet->findChild<VelkaroTextField *>(QStringLiteral("codeField"));
        QTest::keyClicks(code->lineEdit(), QStringLiteral("12345678"));
        click(sheet->findChild<VelkaroButton *>(QStringLiteral("verifyButton")));
        QTRY_COMPARE(navigator->routeNames(), QStringList{"/main"});
    }

    void cancellingTheCodeSheetClosesIt()
    {
        // The step "email_code" is what makes the sheet offer a resend button; the test above
        // sends no step and expects none.
        backend->on("POST", "/api/auth/login").reply(202, QJsonObject{{"requiresTwoFA", true}, {"step", "email_code"}, {"userId", 41}});
        open(QStringLiteral("/login"));
        type(QStringLiteral("identifierField"), QStringLiteral("mara"));
        type(QStringLiteral("passwordField"), QStringLiteral("pw"));
        click(find<VelkaroButton>(QStringLiteral("signInButton")));
        QTRY_VERIFY(find<QWidget>(QStringLiteral("secondFactorSheet")));
        QVERIFY(find<QWidget>(QStringLiteral("secondFactorSheet"))->findChild<VelkaroButton *>(QStringLiteral("resendButton")));
        click(find<QWidget>(QStringLiteral("secondFactorSheet"))->findChild<VelkaroButton *>(QStringLiteral("cancelButton")));
        QTRY_VERIFY(!find<QWidget>(QStringLiteral("secondFactorSheet")));
        auto *page = find<LoginPage>(QStringLiteral("LoginPage"));
        // The widget's disappearance is not enough: the state must also have dropped the sheet and
        // its loading flag, or the page would stay blocked behind a closed sheet.
        QCOMPARE(page->state()->_sheet, LoginPageState::Sheet::None);
        QVERIFY(!page->state()->_isLoading);
    }

    void driverModeChangesTextsAndTheBottomButton()
    {
        open(QStringLiteral("/login"));
        auto *slider = find<VelkaroSlider>(QStringLiteral("modeSlider"));
        QVERIFY(slider);
        QCOMPARE(slider->items(), (QStringList{"Seller", "Driver"}));
        QCOMPARE(find<VelkaroText>(QStringLiteral("title"))->text(), QStringLiteral("Seller Login"));
        // Sets the mode on the state instead of dragging the slider; 1 is the index of "Driver" in
        // the items checked above. The slider must then follow the state.
        find<LoginPage>(QStringLiteral("LoginPage"))->state()->setLoginMode(1);
        QCOMPARE(find<VelkaroText>(QStringLiteral("title"))->text(), QStringLiteral("Rovento Label"));
        QCOMPARE(find<VelkaroSlider>(QStringLiteral("modeSlider"))->selectedIndex(), 1);
        // The same button serves both modes, and in driver mode it leads to the driver
        // registration.
        click(find<VelkaroButton>(QStringLiteral("bottomButton")));
        QTRY_COMPARE(navigator->currentName(), QStringLiteral("/driver-registration"));
    }

    void forgotPasswordSheetOpensAndCancels()
    {
        open(QStringLiteral("/login"));
        click(find<VelkaroTap>(QStringLiteral("forgotPasswordLink")));
        QTRY_VERIFY(find<QWidget>(QStringLiteral("forgotPasswordSheet")));
        click(find<QWidget>(QStringLiteral("forgotPasswordSheet"))->findChild<VelkaroButton *>(QStringLiteral("cancelButton")));
        QTRY_VERIFY(!find<QWidget>(QStringLiteral("forgotPasswordSheet")));
    }

    void registrationSuccessShowsItsNote()
    {
        // The note is driven by the route's arguments alone; no request has to be answered for it.
        open(QStringLiteral("/login"), InitialScreen::Login,
             QVariantMap{{"registrationSuccess", true}, {"message", "Your account is ready"}});
        QTRY_VERIFY(find<QWidget>(QStringLiteral("successSheet")));
        QCOMPARE(find<QWidget>(QStringLiteral("successSheet"))->findChild<VelkaroText *>(QStringLiteral("successMessage"))->text(),
                 QStringLiteral("Your account is ready"));
    }

    void registrationFieldsKeepWhatTheStateKeeps()
    {
        open(QStringLiteral("/register"));
        auto *page = find<RegisterPage>(QStringLiteral("RegisterPage"));
        QVERIFY(page);
        // Upper case is lowered and the space is dropped, so "Ab C.d" becomes "abc.d". Field and
        // state are both checked, because a difference would send something other than what the
        // user sees.
        QTest::keyClicks(page->field(RegisterPageState::Field::Username)->lineEdit(), QStringLiteral("Ab C.d"));
        QCOMPARE(page->field(RegisterPageState::Field::Username)->text(), QStringLiteral("abc.d"));
        QCOMPARE(page->state()->_username, QStringLiteral("abc.d"));

        // Incomplete: the banner, the page stays.
        click(find<VelkaroButton>(QStringLiteral("bottomButton")));
        QTRY_COMPARE(bannerText(), QStringLiteral("Please fill in all fields"));
        QCOMPARE(page->state()->_currentPage, 0);

        RegisterPageState *state = page->state();
        // Only the first entry spells out std::pair. It fixes the element type of the list, and
        // the braced entries after it convert to that type.
        for (const auto &[field, text] : {std::pair{RegisterPageState::Field::FirstName, "Nia"}, {RegisterPageState::Field::LastName, "Shop"},
                                          {RegisterPageState::Field::Email, "n@shop.test"}, {RegisterPageState::Field::Password, "long enough"}})
            QTest::keyClicks(page->field(field)->lineEdit(), QString::fromLatin1(text));
        // The birthdate is set on the state directly, without a picker. With the username typed
        // earlier, this completes the first page.
        state->setBirthdate(QDate(1990, 4, 1));
        click(find<VelkaroButton>(QStringLiteral("bottomButton")));
        QTRY_COMPARE(state->_currentPage, 1);
        // Only the page shown takes input.
        QVERIFY(!page->field(RegisterPageState::Field::Username)->isEnabled());
        // The letter is dropped and the ten digits left, 1234567890, are grouped as (123) 456
        // 7890. The state then puts the country code in front.
        QTest::keyClicks(page->field(RegisterPageState::Field::Phone)->lineEdit(), QStringLiteral("12345x67890"));
        QCOMPARE(page->field(RegisterPageState::Field::Phone)->text(), QStringLiteral("(123) 456 7890"));
        QCOMPARE(state->_fullPhoneWithCountry(), QStringLiteral("(+1) (123) 456 7890"));
    }

    void backFromTheFirstRegistrationPageCloses()
    {
        open(QStringLiteral("/login"));
        // Registration is pushed on top of the login, so there is a route below for the back
        // button to uncover.
        navigator->pushNamed(QStringLiteral("/register"));
        QTRY_VERIFY(find<VelkaroButton>(QStringLiteral("backButton")));
        click(find<VelkaroButton>(QStringLiteral("backButton")));
        QTRY_COMPARE(navigator->routeNames(), QStringList{"/login"});
    }

    void autoLoginCancelLeadsToTheLogin()
    {
        // A stored token and e-mail stand for an earlier sign-in, and the reply below turns its
        // second factor on, so the sheet has to appear instead of the shell.
        fakes.secureStore->secrets.insert("auth_token", token);
        fakes.preferences->setString("user_email", "m@x.test");
        backend->on("POST", "/api/auth/check-2fa").reply(200, QJsonObject{{"requiresTwoFA", true}});
        open(QStringLiteral("/"), InitialScreen::AutoLogin);
        QTRY_VERIFY(find<QWidget>(QStringLiteral("autoLoginSheet")));
        QWidget *sheet = find<QWidget>(QStringLiteral("autoLoginSheet"));
        QVERIFY(sheet->findChild<VelkaroTap *>(QStringLiteral("codeOption")));
        // Nothing has switched biometrics on in the preferences, so only the code is offered.
        QVERIFY(!sheet->findChild<VelkaroTap *>(QStringLiteral("biometricOption")));
        click(sheet->findChild<VelkaroButton *>(QStringLiteral("cancelButton")));
        QTRY_COMPARE(navigator->routeNames(), QStringList{"/login"});
        // Cancelling gives up the stored session too; a token left behind would start the
        // automatic login again.
        QVERIFY(fakes.secureStore->secrets.isEmpty());
    }

    void unprotectedAutoLoginOpensTheShell()
    {
        fakes.secureStore->secrets.insert("auth_token", token);
        fakes.preferences->setString("user_type", "Driver");
        open(QStringLiteral("/"), InitialScreen::AutoLogin);
        QTRY_COMPARE(navigator->routeNames(), QStringList{"/rovento-main"});
        // The shell asks for the driver's profile and its dashboard for its figures at once;
        // their answers end the test's traffic: a request still open at exit would leak.
        auto *shell = find<RoventoMainPage>(QStringLiteral("RoventoMainPage"));
        QVERIFY(shell);
        // Waits for a load that has ended. Asking for none under way would also hold before the
        // load had begun.
        QTRY_VERIFY(shell->state()->userDataLoadsEnded() > 0);
        QTRY_COMPARE(RoventoHomePageState::loadsInFlight(), 0);
        QTRY_COMPARE(RoventoAccountPageState::loadsInFlight(), 0);
        QTRY_COMPARE(RoventoOrdersPageState::loadsInFlight(), 0);
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included here,
// after the class.
QTEST_MAIN(TestAuthViews)
#include "tst_auth_views.moc"
