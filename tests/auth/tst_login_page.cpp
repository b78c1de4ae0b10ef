// The sign-in screen's password sign-in and second factor, driven through its state against the
// fake backend: what is sent, what each answer leads to, and what is stored.
#include "auth/pages/login_page_state.h"
#include "config/api_config.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"

#include "support/console_capture.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"

#include <QSignalSpy>
#include <QTest>

using Sheet = LoginPageState::Sheet;

namespace {

const QString password = QStringLiteral(" Pa55 word ");   // spaces kept: sent as typed
// Eight characters long, the length the sheet before the login accepts. The fake handlers compare
// against this value to tell a right code from a wrong one.
const QString code = QStringLiteral("73918462");
// The same constant is put into the answers, expected in the secure store and searched for in the
// console output.
const QString token = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJ1c2VybmFtZSI6Im1hcmEifQ.c2ln");

// The id is a number here, while the settings hold it as the text "41". Company name and phone are
// included so that the tests can tell a merchant's sign-in, which stores them, from a driver's,
// which does not.
QJsonObject merchantUser()
{
    return {{"id", 41}, {"username", "mara"}, {"email", "mara@example.com"}, {"name", "Mara Demo"},
            {"companyName", "Demo Bakery"}, {"phone", "(+49) 301 555"}};
}

// The body of a completed sign-in, shared by the login and verify-2fa endpoints. Passing another
// user object lets a test leave out fields and check the fallbacks.
QJsonObject signedIn(const QJsonObject &user = merchantUser())
{
    return {{"success", true}, {"token", token}, {"user", user}};
}

} // namespace

// Drives LoginPageState the way the screen would: type() fills the fields, a coroutine such as
// _login() runs to its end under QCoro::waitFor(), and the spies, the fake stores and the server's
// request log show the outcome. A login first asks /api/health, in driver mode then check-2fa, and
// after that posts the credentials. init() and cleanup() surround each table row, so requests and
// sessions do not carry over.
class TestLoginPage : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    std::unique_ptr<FakeServer> backend;
    std::unique_ptr<LoginPageState> state;
    std::unique_ptr<QSignalSpy> errors;
    std::unique_ptr<QSignalSpy> successes;
    std::unique_ptr<QSignalSpy> homes;

    // Fills the page through its setters, so that trimming and lower-casing are left to the code
    // under test. The defaults are a merchant with a valid password.
    void type(const QString &identifier, const QString &typedPassword = password, int mode = 0)
    {
        state->setLoginMode(mode);
        state->setIdentifier(identifier);
        state->setPassword(typedPassword);
    }
    // Counts the requests that carried credentials, apart from the health check and the
    // second-factor endpoints.
    QList<FakeRequest> logins() const { return backend->requests("POST", "/api/auth/login"); }
    QString lastError() const { return errors->isEmpty() ? QString() : errors->last().first().toString(); }
    // Looks for the password, the code and the token in all captured output. A failing QVERIFY2
    // returns from this helper alone: the test is marked as failed, but its caller runs on, so
    // call it last.
    static void verifyNoSecret(const ConsoleCapture &console)
    {
        for (const QString &secret : {password, code, token})
            QVERIFY2(!console.all().contains(secret), "a secret reached the console");
    }

private slots:
    // The banners are compared with English texts, so the language is fixed once, before the first
    // test, and does not depend on the machine's locale.
    void initTestCase() { AppLocalizationsDelegate::load(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // The fakes and the base URL are set up before the page state, and the spies connect to that
    // state once it exists.
    void init()
    {
        fakes = FakePlatform::install();
        fakes.clock->scale = 1.0;   // real periods; the time-out tests shrink them
        AppSettings::instance().resetForTesting();
        backend = std::make_unique<FakeServer>();
        // A healthy backend is the default, since a login stops early without it. Tests of an
        // unreachable backend register their own answer for the same path.
        backend->on("GET", "/api/health").reply(200, QJsonObject{{"status", "ok"}});
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
        state = std::make_unique<LoginPageState>();
        errors = std::make_unique<QSignalSpy>(state.get(), &LoginPageState::errorShown);
        successes = std::make_unique<QSignalSpy>(state.get(), &LoginPageState::successShown);
        homes = std::make_unique<QSignalSpy>(state.get(), &LoginPageState::homeRequested);
    }
    // Releases the spies first, then the page, then the server the page talks to.
    void cleanup()
    {
        errors.reset();
        successes.reset();
        homes.reset();
        state.reset();
        backend.reset();
    }

    // Mode 0 is the merchant's sign-in and mode 1 the driver's. The same answer is given in both,
    // so any difference in what is stored comes from the mode.
    void signInStoresTheSessionAndOpensTheHome_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("userType");
        QTest::newRow("merchant") << 0 << "Ravevidi";
        QTest::newRow("driver") << 1 << "Driver";
    }
    void signInStoresTheSessionAndOpensTheHome()
    {
        QFETCH(int, mode);
        QFETCH(QString, userType);
        const bool driver = mode == 1;
        // Registered for the merchant as well: a check sent in the wrong mode would then show up
        // in the list of requests compared below.
        backend->on("POST", "/api/auth/check-2fa").reply(200, QJsonObject{{"requiresTwoFA", false}});
        backend->on("POST", "/api/auth/login").reply(200, signedIn());
        ConsoleCapture console;
        QSignalSpy rewritten(state.get(), &LoginPageState::identifierRewritten);

        type(QStringLiteral("  Mara@Example.COM "), password, mode);
        QCoro::waitFor(state->_login());

        // The page reports the cleaned identifier once, so that the visible field can follow what
        // is sent.
        QCOMPARE(rewritten.size(), 1);
        QCOMPARE(rewritten.first().first().toString(), QStringLiteral("mara@example.com"));
        // Turns the request log into "METHOD path" lines, so one comparison checks which requests
        // were sent, how many and in what order.
        const QStringList sent = [&] {
            QStringList paths;
            for (const FakeRequest &request : backend->requests())
                paths << QString::fromLatin1(request.method) + u' ' + request.path;
            return paths;
        }();
        QStringList expected{"GET /api/health"};
        if (driver)
            expected << "POST /api/auth/check-2fa";
        expected << "POST /api/auth/login";
        QCOMPARE(sent, expected);
        QCOMPARE(backend->requests().first().header("Content-Type"), QByteArray("application/json"));
        if (driver) {
            // Index 1 is the second-factor check, as index 0 is the health request. The body holds
            // no password: the check needs just the identifier and the mode.
            QCOMPARE(backend->requests().at(1).jsonObject(),
                     (QJsonObject{{"email", "mara@example.com"}, {"isRoventoMode", true}}));
        }
        QCOMPARE(logins().first().jsonObject(),
                 (QJsonObject{{"email", "mara@example.com"}, {"password", password}, {"isRoventoMode", driver}}));

        const AppSettings &settings = AppSettings::instance();
        QVERIFY(settings.isLoggedIn);
        QCOMPARE(settings.userId, QStringLiteral("41"));
        QCOMPARE(settings.userName, QStringLiteral("Mara Demo"));
        QCOMPARE(settings.userEmail, QStringLiteral("mara@example.com"));
        QCOMPARE(settings.userType, userType);
        QCOMPARE(settings.authMethod, QStringLiteral("email"));
        QCOMPARE(fakes.secureStore->secrets.value("auth_token"), token);
        QCOMPARE(fakes.preferences->string("username"), QStringLiteral("mara"));
        // nullopt means that the key is absent. The driver's answer contains a company name and
        // phone too, but driver mode must not store them.
        QCOMPARE(fakes.preferences->string("company_name"), driver ? std::nullopt : std::optional(QStringLiteral("Demo Bakery")));
        QCOMPARE(fakes.preferences->string("phone"), driver ? std::nullopt : std::optional(QStringLiteral("(+49) 301 555")));
        QCOMPARE(homes->size(), 1);
        QCOMPARE(homes->first().first().toBool(), driver);
        QVERIFY(!state->_isLoading);
        QVERIFY(errors->isEmpty());
        verifyNoSecret(console);
    }

    // The answer has an id but no username, an empty companyName and no phone. The id then serves
    // as the username, not the "mara" that was typed, and neither an empty nor a missing value
    // overwrites what was stored before.
    void userNameFallsBackToTheIdAndMissingValuesKeepEarlierOnes()
    {
        fakes.preferences->setString("company_name", "Earlier GmbH");
        fakes.preferences->setString("phone", "(+1) 555");
        backend->on("POST", "/api/auth/login").reply(200, signedIn(QJsonObject{{"id", "u-7"}, {"companyName", ""}}));
        type("mara");
        QCoro::waitFor(state->_login());
        QCOMPARE(fakes.preferences->string("username"), QStringLiteral("u-7"));
        QCOMPARE(fakes.preferences->string("company_name"), QStringLiteral("Earlier GmbH"));
        QCOMPARE(fakes.preferences->string("phone"), QStringLiteral("(+1) 555"));
        // The typed identifier is not used in place of a missing email.
        QCOMPARE(AppSettings::instance().userEmail, QString());
        QCOMPARE(homes->size(), 1);
    }

    // " ab " has four characters but two after trimming, which is too few. Its password is filled
    // in, so the length of the identifier alone stops the login.
    void incompleteInputSendsNothing_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("typedPassword");
        QTest::newRow("no identifier") << "" << "password";
        QTest::newRow("no password") << "mara" << "";
        QTest::newRow("two characters") << " ab " << "password";
    }
    void incompleteInputSendsNothing()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, typedPassword);
        type(identifier, typedPassword);
        QCoro::waitFor(state->_login());
        // The input is checked before the health request, so not even that one goes out, and no
        // banner is shown for it.
        QVERIFY(backend->requests().isEmpty());
        QVERIFY(errors->isEmpty());
        QVERIFY(!state->_isLoading);
    }

    void unreachableBackendStopsBeforeTheLogin_data()
    {
        QTest::addColumn<int>("status");   // 0: no answer within 8 s
        QTest::newRow("503") << 503;
        QTest::newRow("time-out") << 0;
    }
    // The health check is a gate: if it fails by status or by time-out, the credentials are not
    // sent.
    void unreachableBackendStopsBeforeTheLogin()
    {
        QFETCH(int, status);
        if (status == 0) {
            fakes.clock->scale = 0.01;   // 8 s become 80 ms
            backend->on("GET", "/api/health").noAnswer();
        } else {
            backend->on("GET", "/api/health").reply(status, QJsonObject{});
        }
        type("mara");
        QCoro::waitFor(state->_login());
        // The banner has no detail after it, unlike a failure of the login request itself, which
        // adds the reason after a colon.
        QCOMPARE(lastError(), QStringLiteral("Connection error"));
        QVERIFY(logins().isEmpty());
        QVERIFY(!state->_isLoading);
    }

    // A status of 200 is not enough for a session: the token and the user must both be there, and
    // each absence has its own banner. For other answers the server's message wins, and a fixed
    // text steps in when there is none, with a separate one for an unverified email.
    void unsuccessfulAnswersShowTheirMessage_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("banner");
        QTest::newRow("401 with message") << 401 << QByteArray(R"({"message":"Invalid credentials"})") << "Invalid credentials";
        QTest::newRow("500 without message") << 500 << QByteArray("{}") << "Login failed";
        QTest::newRow("403 to verify") << 403 << QByteArray(R"({"requiresEmailVerification":true,"message":"Verify first"})")
                                       << "Verify first";
        QTest::newRow("403 to verify, no message") << 403 << QByteArray(R"({"requiresEmailVerification":true})")
                                                   << "Please verify your email address first";
        QTest::newRow("malformed") << 200 << QByteArray("{not json") << "Connection error: The answer is not a JSON object";
        QTest::newRow("200 without token") << 200 << QByteArray(R"({"success":true,"user":{"id":1}})") << "Login failed";
        QTest::newRow("200 without user") << 200 << QByteArray(R"({"success":true,"token":"t.k.n"})")
                                          << "Login error: user data missing. Please try again.";
    }
    void unsuccessfulAnswersShowTheirMessage()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, banner);
        // The body goes out as raw bytes, since the malformed row could not be built from a
        // QJsonObject.
        backend->on("POST", "/api/auth/login").replyRaw(status, body);
        type("Mara");
        QCoro::waitFor(state->_login());
        QCOMPARE(lastError(), banner);
        QCOMPARE(state->_sheet, Sheet::None);
        QVERIFY(homes->isEmpty());
        QVERIFY(!state->_isLoading);
        // Nothing of a session is left behind.
        QVERIFY(!AppSettings::instance().isLoggedIn);
        // This matters most for the row with a token but no user: the token must not be stored
        // before the answer has proved complete.
        QVERIFY(!fakes.secureStore->secrets.contains("auth_token"));
        // The identifier stays in the field in its cleaned form, "Mara" having become "mara", so
        // the user can try again.
        QCOMPARE(state->_identifier, QStringLiteral("mara"));
    }

    // The health check succeeds by init()'s default, so the time that runs out is the login's own:
    // 1.5 s at a scale of 0.05 stands for 30 s in real use.
    void loginTimeOutIsAConnectionError()
    {
        fakes.clock->scale = 0.05;   // the health check gets 400 ms, the login 1.5 s
        backend->on("POST", "/api/auth/login").noAnswer();
        type("mara");
        QCoro::waitFor(state->_login());
        QCOMPARE(lastError(), QStringLiteral("Connection error: Request timeout"));
        QVERIFY(!state->_isLoading);
    }

    void keyringThatRefusesTheTokenStopsTheSignIn()
    {
        // The server accepts the login, but the token cannot be stored. The page must then report
        // this and stay, not open the home with a session that is not kept.
        fakes.secureStore->unreachable = true;
        backend->on("POST", "/api/auth/login").reply(200, signedIn());
        type("mara");
        QCoro::waitFor(state->_login());
        QVERIFY(lastError().startsWith(QStringLiteral("The session could not be kept in the keyring")));
        QVERIFY(homes->isEmpty());
    }

    // The userId column is a QJsonValue because its type has to survive: the number 41 and the
    // text "41" are both kept as received, and a missing id becomes an empty string. An answer
    // without a step is taken as the static code.
    void secondFactorStepPicksTheSheet_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<bool>("staticStep");
        QTest::addColumn<QJsonValue>("userId");
        QTest::newRow("no step") << QJsonObject{{"requiresTwoFA", true}, {"userId", 41}} << true << QJsonValue(41);
        QTest::newRow("static") << QJsonObject{{"requiresTwoFA", true}, {"step", "static_code"}, {"userId", "41"}} << true
                                << QJsonValue("41");
        QTest::newRow("mailed") << QJsonObject{{"requiresTwoFA", true}, {"step", "email_code"}} << false << QJsonValue("");
    }
    void secondFactorStepPicksTheSheet()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(bool, staticStep);
        QFETCH(QJsonValue, userId);
        // A 202 with requiresTwoFA is not a failure but a request for a code, hence no error
        // banner and no loading state while the sheet is open.
        backend->on("POST", "/api/auth/login").reply(202, answer);
        type("mara");
        QCoro::waitFor(state->_login());
        QCOMPARE(state->_sheet, Sheet::SecondFactor);
        QCOMPARE(state->_isStaticCodeStep, staticStep);
        QCOMPARE(state->_twoFactorUserId, userId);
        QVERIFY(!state->_isLoading);
        QVERIFY(errors->isEmpty());
    }

    // Walks through the longest sign-in: password, static code, mailed code. The first two steps
    // go to the login endpoint, the last to verify-2fa.
    void staticThenMailedCodeSignsIn()
    {
        // Stored and in-memory method both start as "google", so that the last checks can tell a
        // value left alone from one overwritten with "email".
        fakes.preferences->setString("auth_method", "google");
        AppSettings::instance().authMethod = QStringLiteral("google");
        int loginCount = 0;
        // Plays the server's side by looking at the code in the request: the right one leads to
        // the mailed step, any other is refused with 401, and a request without one is asked for
        // the static code. The exact match has to be tested before the mere presence of the key.
        backend->on("POST", "/api/auth/login").handle([&](const FakeRequest &request) {
            ++loginCount;
            if (request.jsonObject().value("twoFACode") == QJsonValue(code))
                return FakeResponse::json(202, QJsonObject{{"requiresTwoFA", true}, {"step", "email_code"}, {"userId", 41}});
            if (request.jsonObject().contains("twoFACode"))
                return FakeResponse::json(401, QJsonObject{{"message", "Invalid 2FA code"}});
            return FakeResponse::json(202, QJsonObject{{"requiresTwoFA", true}, {"step", "static_code"}, {"userId", 41}});
        });
        backend->on("POST", "/api/auth/verify-2fa").reply(200, signedIn());
        ConsoleCapture console;
        QSignalSpy sheets(state.get(), &LoginPageState::sheetChanged);
        type("mara");
        QCoro::waitFor(state->_login());
        QCOMPARE(state->_sheet, Sheet::SecondFactor);

        QCoro::waitFor(state->_verifySecondFactor(QStringLiteral("   ")));   // blank: nothing sent
        QCOMPARE(loginCount, 1);
        // A wrong static code keeps the sheet open at the same step, so the user can correct it
        // without entering the password again.
        QCoro::waitFor(state->_verifySecondFactor(QStringLiteral("11111111")));
        QCOMPARE(lastError(), QStringLiteral("Invalid 2FA code"));
        QCOMPARE(state->_sheet, Sheet::SecondFactor);
        QVERIFY(state->_isStaticCodeStep);

        // Forgets the change from the first opening, so that the count below covers the next step
        // alone.
        sheets.clear();
        // The leading space must be trimmed: the handler compares the code exactly and would
        // otherwise answer 401.
        QCoro::waitFor(state->_verifySecondFactor(QStringLiteral(" ") + code));
        QCOMPARE(logins().last().jsonObject(),
                 (QJsonObject{{"email", "mara"}, {"password", password}, {"isRoventoMode", false}, {"twoFACode", code}}));
        // Closed, then opened again for the mailed code.
        QCOMPARE(sheets.size(), 2);
        QCOMPARE(state->_sheet, Sheet::SecondFactor);
        QVERIFY(!state->_isStaticCodeStep);

        // The mailed code is sent with the user id from the last 202 answer, still the number 41,
        // and without email or password.
        QCoro::waitFor(state->_verifySecondFactor(QStringLiteral("55554444")));
        const QList<FakeRequest> verified = backend->requests("POST", "/api/auth/verify-2fa");
        QCOMPARE(verified.size(), 1);
        QCOMPARE(verified.first().jsonObject(),
                 (QJsonObject{{"userId", 41}, {"twoFACode", "55554444"}, {"isRoventoMode", false}}));
        QCOMPARE(state->_sheet, Sheet::None);
        QCOMPARE(homes->size(), 1);
        const AppSettings &settings = AppSettings::instance();
        QVERIFY(settings.isLoggedIn);
        QCOMPARE(settings.userId, QStringLiteral("41"));
        QCOMPARE(settings.authMethod, QStringLiteral("google"));   // no method passed: the stored one stays
        QCOMPARE(fakes.secureStore->secrets.value("auth_token"), token);
        verifyNoSecret(console);
    }

    // Closing the sheet without a code gives up the attempt. The page must return to a state in
    // which the login can be started again.
    void cancellingTheCodeSheetEnablesSignInAgain()
    {
        backend->on("POST", "/api/auth/login").reply(202, QJsonObject{{"requiresTwoFA", true}});
        type("mara");
        QCoro::waitFor(state->_login());
        QCOMPARE(state->_sheet, Sheet::SecondFactor);
        state->sheetClosed();
        QCOMPARE(state->_sheet, Sheet::None);
        QVERIFY(!state->_isLoading);
    }

    // The success column says which of the two banner signals is expected. The status decides
    // between the fixed texts, but a 200 whose body is not JSON still counts as an error.
    void resendShowsTheAnswer_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("banner");
        QTest::newRow("200 with message") << 200 << QByteArray(R"({"message":"Sent again"})") << true << "Sent again";
        QTest::newRow("200 without message") << 200 << QByteArray("{}") << true << "New email has been sent";
        QTest::newRow("500 without message") << 500 << QByteArray("{}") << false << "Error sending email";
        QTest::newRow("unreadable") << 200 << QByteArray("<html>") << false
                                    << "Connection error: The answer is not a JSON object";
    }
    void resendShowsTheAnswer()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, success);
        QFETCH(QString, banner);
        // Signing in up to the mailed step first gives the page the user id that the resend
        // request needs.
        backend->on("POST", "/api/auth/login").reply(202, QJsonObject{{"requiresTwoFA", true}, {"step", "email_code"}, {"userId", 41}});
        backend->on("POST", "/api/auth/resend-2fa-email").replyRaw(status, body);
        type("mara");
        QCoro::waitFor(state->_login());
        QCoro::waitFor(state->_resendSecondFactorEmail());
        const QList<FakeRequest> sent = backend->requests("POST", "/api/auth/resend-2fa-email");
        QCOMPARE(sent.size(), 1);
        // The number 41 from the answer goes out as the text "41", under the key "username".
        QCOMPARE(sent.first().jsonObject(), (QJsonObject{{"username", "41"}}));
        QCOMPARE(sent.first().header("Accept"), QByteArray("application/json"));
        QCOMPARE((success ? successes : errors)->last().first().toString(), banner);
        // The sheet stays open whether or not the mail was sent, so a code can still be entered.
        QCOMPARE(state->_sheet, Sheet::SecondFactor);
    }

    // In driver mode the code is asked for before any credentials are sent, and the first login
    // request then carries password and code together. The merchant's login learns of the second
    // factor from the answer instead.
    void driverWithSecondFactorIsAskedBeforeTheLogin()
    {
        backend->on("POST", "/api/auth/check-2fa").reply(200, QJsonObject{{"requiresTwoFA", true}});
        // Refuses any code but the right one. The accepted user has no username and no name, just
        // an id and an email.
        backend->on("POST", "/api/auth/login").handle([](const FakeRequest &request) {
            if (request.jsonObject().value("twoFACode") == QJsonValue(code))
                return FakeResponse::json(200, signedIn(QJsonObject{{"id", 9}, {"email", "dario@example.com"}}));
            return FakeResponse::json(401, QJsonObject{{"message", "Invalid 2FA code"}});
        });
        type("Dario", password, 1);
        QCoro::waitFor(state->_login());
        QCOMPARE(state->_sheet, Sheet::SecondFactorBeforeLogin);
        // Opening the sheet ends this run of _login(); the login request waits for
        // _verifyBeforeLogin().
        QVERIFY(logins().isEmpty());
        QVERIFY(!state->_isLoading);

        QCoro::waitFor(state->_verifyBeforeLogin(QStringLiteral("1234567")));   // seven: nothing happens
        QCOMPARE(state->_sheet, Sheet::SecondFactorBeforeLogin);
        QVERIFY(logins().isEmpty());

        // Eight characters are enough to be sent, even though the code is wrong. The sheet closes
        // here, unlike the one in staticThenMailedCodeSignsIn(), which stays open after a refusal.
        QCoro::waitFor(state->_verifyBeforeLogin(QStringLiteral("00000000")));
        QCOMPARE(state->_sheet, Sheet::None);
        QCOMPARE(lastError(), QStringLiteral("Invalid 2FA code"));   // the sheet is gone: a banner says why
        QVERIFY(!state->_isLoading);

        // Works without the sheet being opened again, because the identifier, password and mode
        // are still held by the page.
        QCoro::waitFor(state->_verifyBeforeLogin(code));
        QCOMPARE(logins().last().jsonObject(),
                 (QJsonObject{{"email", "dario"}, {"password", password}, {"isRoventoMode", true}, {"twoFACode", code}}));
        QCOMPARE(homes->size(), 1);
        QCOMPARE(homes->first().first().toBool(), true);
        QCOMPARE(AppSettings::instance().userType, QStringLiteral("Driver"));
        QCOMPARE(AppSettings::instance().userId, QStringLiteral("9"));
    }

    // The check before the login is a help and not a gate. An error status or a time-out is
    // treated like "not required", and the login request itself then decides.
    void failedDriverCheckLetsTheLoginGoOn_data()
    {
        QTest::addColumn<int>("status");   // 0: no answer within 10 s
        QTest::addColumn<QJsonObject>("answer");
        QTest::newRow("no such account") << 404 << QJsonObject{{"message", "Account not found"}};
        QTest::newRow("500") << 500 << QJsonObject{};
        QTest::newRow("not required") << 200 << QJsonObject{{"requiresTwoFA", false}};
        QTest::newRow("time-out") << 0 << QJsonObject{};
    }
    void failedDriverCheckLetsTheLoginGoOn()
    {
        QFETCH(int, status);
        QFETCH(QJsonObject, answer);
        if (status == 0) {
            fakes.clock->scale = 0.05;   // health 400 ms, check 500 ms
            backend->on("POST", "/api/auth/check-2fa").noAnswer();
        } else {
            backend->on("POST", "/api/auth/check-2fa").reply(status, answer);
        }
        backend->on("POST", "/api/auth/login").reply(200, signedIn());
        type("dario", password, 1);
        QCoro::waitFor(state->_login());
        // Exactly one login: a failed check must neither block it nor cause a second one.
        QCOMPARE(logins().size(), 1);
        QCOMPARE(homes->size(), 1);
    }

    void modeCannotChangeWhileSigningIn()
    {
        // The delay of 100 ms keeps the login under way long enough to try the change of mode.
        backend->on("POST", "/api/auth/login").delay(std::chrono::milliseconds(100)).reply(401, QJsonObject{});
        type("mara");
        auto running = state->_login();
        // Runs the event loop until the page reports that it is loading; otherwise the change
        // might be tried too early.
        QVERIFY(waitUntil([&] { return state->_isLoading; }));
        // Ignored, because the mode decides what is sent and what is stored, and a change halfway
        // would mix the two. Once the login has ended, the same call takes effect.
        state->setLoginMode(1);
        QCOMPARE(state->_loginMode, 0);
        QCoro::waitFor(running);
        state->setLoginMode(1);
        QCOMPARE(state->_loginMode, 1);
    }

    void closedPageIgnoresTheAnswer()
    {
        backend->on("POST", "/api/auth/login").delay(std::chrono::milliseconds(100)).reply(200, signedIn());
        type("mara");
        auto running = state->_login();
        // The second request is the login, after the health check. Waiting for it makes sure the
        // page is closed while the login's answer is still outstanding.
        QVERIFY(backend->waitForRequests(2));
        state.reset();
        // The delayed answer is a successful one and arrives after the page is gone. Waiting for
        // the coroutine gives it the chance to act on it, so the checks below mean something.
        QCoro::waitFor(running);
        // The spy outlives the page and keeps its recorded list, so it can still be read here.
        QVERIFY(homes->isEmpty());
        QVERIFY(!AppSettings::instance().isLoggedIn);
    }

    // The sheet needs both the flag set to true and a message. An empty QVariant, as when the
    // route is opened without arguments, has to be accepted and opens nothing.
    void successSheetOpensFromTheRouteArguments_data()
    {
        QTest::addColumn<QVariant>("arguments");
        QTest::addColumn<bool>("opens");
        QTest::newRow("registered") << QVariant(QVariantMap{{"registrationSuccess", true}, {"message", "Welcome!"}}) << true;
        QTest::newRow("no message") << QVariant(QVariantMap{{"registrationSuccess", true}}) << false;
        QTest::newRow("not registered") << QVariant(QVariantMap{{"registrationSuccess", false}, {"message", "x"}}) << false;
        QTest::newRow("none") << QVariant() << false;
    }
    void successSheetOpensFromTheRouteArguments()
    {
        QFETCH(QVariant, arguments);
        QFETCH(bool, opens);
        state->readRouteArguments(arguments);
        QCOMPARE(state->_sheet, opens ? Sheet::Success : Sheet::None);
        if (opens)
            QCOMPARE(state->_successMessage, QStringLiteral("Welcome!"));
    }
};

// Each of these test sources ends in its own main() and so builds into a program of its own.
QTEST_MAIN(TestLoginPage)
#include "tst_login_page.moc"
