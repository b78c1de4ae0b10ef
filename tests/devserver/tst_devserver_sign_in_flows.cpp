// The sign-in screens' states against the development server and its seed: what `scripts/run.sh`
// offers must work end to end, from the first sign-in to the automatic one at the next start.
#include "auth/pages/auto_login_page_state.h"
#include "auth/pages/login_page_state.h"
#include "auth/pages/register_page_state.h"
#include "config/sign_in_config.h"
#include "core/net/http_client.h"
#include "dev_session.h"
#include "shared/services/app_settings.h"
#include "support/dev_server_fixture.h"

#include <QSignalSpy>
#include <QtTest>

using Sheet = LoginPageState::Sheet;

// Runs the page-state objects without any screen and waits for their coroutines, so each step has
// finished before its outcome is checked. Qt Test calls init() and cleanup() around every test
// function and data row, so each one gets its own server start, page state and spies. Outcomes are
// read from the page's sheet, its signals, the AppSettings singleton and the fixture's fakes.
// Codes sent by mail are fetched from the fixture between two steps, so the order of the calls
// matters.
class TestDevServerSignInFlows : public QObject {
    Q_OBJECT

private:
    DevServerFixture dev;
    std::unique_ptr<LoginPageState> login;
    // A spy stays bound to the object it was made for, so replacing login means replacing this
    // too.
    std::unique_ptr<QSignalSpy> homes;
    std::unique_ptr<QSignalSpy> errors;

    // Returns when the login coroutine ends, which may be a success, an error or a request for a
    // code; the caller has to check which. The driver accounts pass mode 1, the others keep 0.
    void signIn(const QString &who, const QString &password, int mode = 0)
    {
        login->setLoginMode(mode);
        login->setIdentifier(who);
        login->setPassword(password);
        // waitFor spins an event loop instead of freezing the thread, so network replies and
        // timers still arrive during the wait.
        QCoro::waitFor(login->_login());
    }
    // The empty check comes first because last() must not be called on an empty list.
    QString lastError() const { return errors->isEmpty() ? QString() : errors->last().first().toString(); }

private slots:
    void init()
    {
        // Real time: the server checks passwords (PBKDF2) in this process, and a scaled
        // sign-in time-out would count that work against the request on a busy machine.
        QVERIFY2(dev.start({.clockScale = 1.0, .resetApiConfig = true, .outbox = true}), qPrintable(dev.errorString()));
        // Not reached when the server fails to start, as QVERIFY2 returns from init(). Qt Test
        // then skips the test body but still runs cleanup(), where reset() accepts the null
        // pointers.
        login = std::make_unique<LoginPageState>();
        homes = std::make_unique<QSignalSpy>(login.get(), &LoginPageState::homeRequested);
        errors = std::make_unique<QSignalSpy>(login.get(), &LoginPageState::errorShown);
    }
    void cleanup()
    {
        homes.reset();
        errors.reset();
        login.reset();
        dev.stop();
        // The override set by the web sign-in test outlives the page state, so it is dropped here,
        // even when that test stops halfway.
        SignInConfig::resetForTesting();
    }

    void demoAccountsSignIn_data()
    {
        // The column names must match the QFETCH names in the test of the same name without _data.
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("userType");
        QTest::newRow("merchant") << "merchant@demo.penvira.test" << "Demo-Merchant-2024!" << 0 << "Ravevidi";
        QTest::newRow("driver") << "demo-driver" << "Demo-Driver-2024!" << 1 << "Driver";
    }
    void demoAccountsSignIn()
    {
        QFETCH(QString, who);
        QFETCH(QString, password);
        QFETCH(int, mode);
        QFETCH(QString, userType);
        signIn(who, password, mode);
        QCOMPARE(homes->size(), 1);
        QCOMPARE(AppSettings::instance().userType, userType);
        // The home signal alone would not show that a token was stored, so the stored one is
        // looked up in the server's seed.
        QVERIFY(DevSession::accountForToken(dev.seed(), dev.fakes().secureStore->secrets.value("auth_token")));
    }

    void staticAndMailedCodesComplete()
    {
        signIn("demo-static", "Demo-Static-2024!");
        QCOMPARE(login->_sheet, Sheet::SecondFactor);
        QCoro::waitFor(login->_verifySecondFactor(QStringLiteral("13572468")));
        QCOMPARE(homes->size(), 1);

        login = std::make_unique<LoginPageState>();
        homes = std::make_unique<QSignalSpy>(login.get(), &LoginPageState::homeRequested);
        signIn("demo-both", "Demo-Both-2024!");
        // This account needs two codes. After the static one the sheet is still SecondFactor, and
        // _isStaticCodeStep turning false is what shows the move to the mailed code.
        QCoro::waitFor(login->_verifySecondFactor(QStringLiteral("24681357")));
        QCOMPARE(login->_sheet, Sheet::SecondFactor);
        QVERIFY(!login->_isStaticCodeStep);
        QCoro::waitFor(login->_resendSecondFactorEmail());
        QCoro::waitFor(login->_verifySecondFactor(dev.mailedCode()));
        QCOMPARE(homes->size(), 1);
        // demo-static signed in earlier in this test, so the id shows that the settings now hold
        // the second account.
        QCOMPARE(AppSettings::instance().userId, QStringLiteral("5"));
    }

    void driverWithCodeIsAskedBeforeSigningIn()
    {
        signIn("demo-driver-2fa", "Demo-Driver-2fa-2024!", 1);
        // Here the code is asked for on a sheet of its own and goes through _verifyBeforeLogin(),
        // not _verifySecondFactor().
        QCOMPARE(login->_sheet, Sheet::SecondFactorBeforeLogin);
        QCoro::waitFor(login->_verifyBeforeLogin(QStringLiteral("97531864")));
        QCOMPARE(homes->size(), 1);
        QCOMPARE(homes->first().first().toBool(), true);
    }

    void unverifiedAccountIsToldSo()
    {
        signIn("demo-unverified", "Demo-Unverified-2024!");
        QCOMPARE(lastError(), QStringLiteral("Please verify your email address before signing in."));
        QVERIFY(homes->isEmpty());
    }

    void passwordResetThenSignIn()
    {
        login->_showForgotPasswordModal();
        QCoro::waitFor(login->_sendResetCode(QStringLiteral("merchant@demo.penvira.test")));
        QCOMPARE(login->_sheet, Sheet::VerifyResetCode);
        QCoro::waitFor(login->_verifyResetCode(dev.mailedCode()));
        QCOMPARE(login->_sheet, Sheet::NewPassword);
        QCoro::waitFor(login->_resetPassword(QStringLiteral("A new one 2024"), QStringLiteral("A new one 2024")));
        QCOMPARE(login->_sheet, Sheet::None);
        // The reset was requested by email address; signing in by user name shows that the new
        // password belongs to the same account.
        signIn("demo-merchant", "A new one 2024");
        QCOMPARE(homes->size(), 1);
    }

    void webSignInThroughTheStandIns()
    {
        const QString redirect = dev.origin() + QStringLiteral("/auth/google-business-callback");
        SignInConfig::setForTesting({QStringLiteral("dev-client"), dev.origin() + QStringLiteral("/o/oauth2/v2/auth"), redirect, {}, {}});
        // The browser: the consent page's form sent with the driver's password, then the redirect
        // page's hand-over.
        dev.fakes().webAuthentication->answer = [&](const QUrl &opened) {
            // The state value comes from the URL the page opened and must go back unchanged, as an
            // OAuth client uses it to match the answer to its request.
            const QString state = QUrlQuery(opened).queryItemValue(QStringLiteral("state"));
            HttpRequest approve;
            approve.method = "POST";
            approve.url = QUrl(dev.origin() + QStringLiteral("/o/oauth2/v2/approve"));
            approve.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
            // Values are percent-encoded because a raw & or = would split the form wrongly; a
            // slash in the redirect becomes %2F.
            approve.body = "account=demo-driver&password=" + QUrl::toPercentEncoding(QStringLiteral("Demo-Driver-2024!"))
                           + "&state=" + QUrl::toPercentEncoding(state) + "&redirect_uri=" + QUrl::toPercentEncoding(redirect);
            const HttpResponse page = QCoro::waitFor(Http::send(std::move(approve)));
            static const QRegularExpression handOver(QStringLiteral("href=\"(penvira-business://[^\"]+)\""));
            // The link is read from HTML, so a=1&amp;b=2 has to become a=1&b=2 before it is
            // parsed. Without a match the URL is empty.
            return WebAuthenticationResult{QUrl(handOver.match(page.text()).captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&"))), {}};
        };
        login->setLoginMode(1);
        QCoro::waitFor(login->_signInWithGoogle());
        QVERIFY2(errors->isEmpty(), qPrintable(lastError()));
        QCOMPARE(homes->size(), 1);
        QCOMPARE(AppSettings::instance().authMethod, QStringLiteral("google"));
        QCOMPARE(AppSettings::instance().userEmail, QStringLiteral("driver@demo.penvira.test"));
    }

    void registerVerifyAndComeBackAutomatically()
    {
        RegisterPageState registration;
        using Field = RegisterPageState::Field;
        registration.setText(Field::Username, QStringLiteral("fresh.shop"));
        registration.setText(Field::FirstName, QStringLiteral("Fia"));
        registration.setText(Field::LastName, QStringLiteral("Fresh"));
        registration.setText(Field::Email, QStringLiteral("fresh@shop.test"));
        registration.setText(Field::Password, QStringLiteral("long enough"));
        registration.setBirthdate(QDate(1991, 2, 3));
        // Setting the user name and email starts checks that finish later, so their results are
        // read only once both flags are down.
        QVERIFY(waitUntil([&] { return !registration._checkingUsername && !registration._checkingEmail; }));
        QCOMPARE(registration._usernameAvailable, std::optional(true));
        QCOMPARE(registration._emailAvailable, std::optional(true));
        registration._next();
        // Only the first entry spells out std::pair; the element type is deduced from it and the
        // other braces convert to it.
        for (const auto &[field, text] : {std::pair{Field::Street, "Main St"}, {Field::HouseNumber, "5"}, {Field::Zip, "62701"},
                                          {Field::City, "Springfield"}, {Field::CompanyName, "Fresh Goods"}})
            registration.setText(field, QString::fromLatin1(text));
        registration._next();
        registration.toggleTerms();
        QCoro::waitFor(registration._submit());
        QCOMPARE(registration._currentPage, int(RegisterPageState::VerificationPage));
        // Made before the code is verified, since a spy records only what is emitted after it
        // exists.
        QSignalSpy main(&registration, &RegisterPageState::mainRequested);
        registration.setText(Field::Code, dev.mailedCode());
        QCoro::waitFor(registration._verifyCode());
        QCOMPARE(main.size(), 1);
        QCOMPARE(dev.fakes().preferences->string("company_name"), QStringLiteral("Fresh Goods"));

        // The next start: the stored session signs in by itself.
        AppSettings::instance().resetForTesting();
        AutoLoginPageState autoLogin;
        QSignalSpy routes(&autoLogin, &AutoLoginPageState::routeRequested);
        // wait() counts only signals emitted after it is called, so the route has to come from the
        // event loop, not from the constructor.
        QVERIFY(routes.wait());
        QCOMPARE(routes.first().first().toString(), QStringLiteral("/main"));
        // "Bearer " is seven characters long; the token after it is not compared.
        QCOMPARE(dev.server().requests("POST", "/api/auth/check-2fa").last().header("Authorization").left(7), QByteArray("Bearer "));
    }

    void protectedAccountConfirmsWithItsCodeAtTheNextStart()
    {
        signIn("demo-static", "Demo-Static-2024!");
        QCoro::waitFor(login->_verifySecondFactor(QStringLiteral("13572468")));
        QCOMPARE(homes->size(), 1);

        AppSettings::instance().resetForTesting();
        AutoLoginPageState autoLogin;
        QSignalSpy sheets(&autoLogin, &AutoLoginPageState::sheetRequested);
        QSignalSpy routes(&autoLogin, &AutoLoginPageState::routeRequested);
        QVERIFY(sheets.wait());
        autoLogin.modal()->setCode(QStringLiteral("13572468"));
        QCoro::waitFor(autoLogin.modal()->_verify2FAOnly());
        // The spy has been listening since before the sheet appeared, so a route requested ahead
        // of the code would raise this count.
        QCOMPARE(routes.size(), 1);
    }
};

// Creates the application object that the event loops need. The .moc include follows because a
// Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestDevServerSignInFlows)
#include "tst_devserver_sign_in_flows.moc"
