// The Google web sign-in of the sign-in screen: the authorization URL, the callback's checks,
// the exchange of the code and the session it starts.
#include "auth/google_sign_in.h"
#include "auth/pages/login_page_state.h"
#include "config/api_config.h"
#include "config/sign_in_config.h"
#include "shared/services/app_settings.h"

#include "support/console_capture.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

// Registers std::optional<QString> with Qt's meta-type system so that test tables can carry it in
// a column. The macro has to stand at global scope, ahead of the class that uses the type.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

const QString token = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJ1c2VybmFtZSI6ImFuYSJ9.c2ln");
// Expected in two places: as redirect_uri in the authorization URL and as redirectUri in the body
// of the exchange. The callback itself arrives under the penvira-business scheme, not at this
// address.
const QString redirect = QStringLiteral("https://www.penvira.test/auth/google-business-callback");

} // namespace

// Drives GoogleSignIn's helpers directly and the whole sign-in through LoginPageState. A fake
// browser hands back the callback, a fake server answers the exchange, and signal spies record
// which banner or home request came out. QtTest runs init() and cleanup() around each test and
// each table row, so no row sees the session or requests of another.
class TestGoogleSignIn : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    std::unique_ptr<FakeServer> backend;
    std::unique_ptr<LoginPageState> state;
    std::unique_ptr<QSignalSpy> errors;
    std::unique_ptr<QSignalSpy> homes;

    // Text of the latest banner, or an empty string when none was shown. The check for an empty
    // spy is needed because last() must not be called on an empty list.
    QString lastError() const { return errors->isEmpty() ? QString() : errors->last().first().toString(); }
    // Filters by method and path, so an empty list means that no authorization code was sent to
    // the backend.
    QList<FakeRequest> exchanges() const { return backend->requests("POST", "/api/auth/google-oauth-desktop"); }

private slots:
    // The fakes and both configurations are in place before the page state is built, and the spies
    // come last because they connect to that state. The base URL is set after ApiConfig's reset,
    // so the reset cannot undo it.
    void init()
    {
        fakes = FakePlatform::install();
        fakes.clock->scale = 1.0;
        AppSettings::instance().resetForTesting();
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
        // The client ID, authorization address and redirect address set here are what
        // authorizationUrlCarriesTheKeysInOrder() expects to find in the URL.
        SignInConfig::setForTesting({QStringLiteral("client-7.apps.test"), QStringLiteral("https://accounts.test/o/oauth2/v2/auth"),
                                     redirect, {}, {}});
        state = std::make_unique<LoginPageState>();
        errors = std::make_unique<QSignalSpy>(state.get(), &LoginPageState::errorShown);
        homes = std::make_unique<QSignalSpy>(state.get(), &LoginPageState::homeRequested);
    }
    void cleanup()
    {
        // The spies go before the page they watch, and the page goes before the server it sends
        // requests to. The sign-in configuration is shared by the process, so it has to be put
        // back as well.
        errors.reset();
        homes.reset();
        state.reset();
        backend.reset();
        SignInConfig::resetForTesting();
    }

    void authorizationUrlCarriesTheKeysInOrder()
    {
        const std::optional<QUrl> url = GoogleSignIn::authorizationUrl(QStringLiteral("st4te"));
        QVERIFY(url);
        QCOMPARE(url->toString(QUrl::RemoveQuery), QStringLiteral("https://accounts.test/o/oauth2/v2/auth"));
        // queryItems() keeps the order of the query, so comparing the two lists catches a wrong
        // value, a missing or additional key and a changed order at once. Decoding fully lets the
        // expected values be written as plain text.
        const QList<QPair<QString, QString>> items = QUrlQuery(*url).queryItems(QUrl::FullyDecoded);
        const QList<QPair<QString, QString>> expected{
            {"client_id", "client-7.apps.test"}, {"redirect_uri", redirect}, {"response_type", "code"},
            {"scope", "openid email profile"}, {"state", "st4te"}, {"access_type", "offline"}, {"prompt", "select_account"}};
        QCOMPARE(items, expected);
        // The redirect address travels encoded, so its own query could never add items.
        QVERIFY(url->query(QUrl::FullyEncoded).contains(QStringLiteral("redirect_uri=https%3A%2F%2F")));
    }

    void addressesMustBeHttps_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("developmentBuild");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://accounts.test/o/oauth2/v2/auth" << false << true;
        QTest::newRow("http elsewhere") << "http://accounts.test/o/oauth2/v2/auth" << true << false;
        QTest::newRow("http here, development") << "http://127.0.0.1:3006/o/oauth2/v2/auth" << true << true;
        QTest::newRow("http here, deployed") << "http://127.0.0.1:3006/o/oauth2/v2/auth" << false << false;
        QTest::newRow("no host") << "https:///auth" << false << false;
    }
    void addressesMustBeHttps()
    {
        QFETCH(QString, address);
        QFETCH(bool, developmentBuild);
        QFETCH(bool, allowed);
        QCOMPARE(GoogleSignIn::isAllowedAddress(QUrl(address), developmentBuild), allowed);
    }

    void refusedAddressOpensNoBrowser()
    {
        // Plain http to a host other than this machine is refused in development builds as well,
        // so the result does not depend on how the tests were built.
        SignInConfig::setForTesting({{}, QStringLiteral("http://accounts.test/o/oauth2/v2/auth"), redirect, {}, {}});
        QVERIFY(!GoogleSignIn::authorizationUrl(QStringLiteral("s")));
        // waitFor() runs the event loop until the coroutine has finished, so the checks after it
        // see the final state.
        QCoro::waitFor(state->_signInWithGoogle());
        QVERIFY(fakes.webAuthentication->opened.isEmpty());
        // Compares the start of the banner and leaves the wording of the reason open.
        QVERIFY(lastError().startsWith(QStringLiteral("Google Sign-In failed: Exception: ")));
    }

    // Checks the shape of the value and that it does not repeat. The set drops duplicates, so 50
    // entries after 50 calls mean that all of them differed; with 62 possible characters in 32
    // places a chance repeat is practically impossible.
    void stateIsThirtyTwoSecureCharacters()
    {
        static const QRegularExpression alphabet(QStringLiteral("^[a-zA-Z0-9]{32}$"));
        QSet<QString> seen;
        for (int i = 0; i < 50; ++i) {
            // This local string hides the page state member of the same name inside the loop.
            const QString state = GoogleSignIn::generateRandomString();
            QVERIFY2(alphabet.match(state).hasMatch(), qPrintable(state));
            seen.insert(state);
        }
        QCOMPARE(seen.size(), 50);
    }

    // An empty optional stands for a parameter that is absent or has no usable value. In
    // "code=&code=late" the first item decides: it is empty, so the code counts as missing and
    // "late" is not taken instead. Percent escapes are decoded, 4%2F0Ab becoming 4/0Ab, but a plus
    // sign is not turned into a space. Both the "://cb" and the ":cb" form of the address are
    // read.
    void callbackIsReadOnce_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<std::optional<QString>>("code");
        QTest::addColumn<std::optional<QString>>("state");
        QTest::addColumn<std::optional<QString>>("error");
        const std::optional<QString> none;
        QTest::newRow("code and state") << "penvira-business://cb?code=4%2F0Ab&state=xyz" << std::optional<QString>("4/0Ab")
                                        << std::optional<QString>("xyz") << none;
        QTest::newRow("error") << "penvira-business://cb?error=access_denied&state=xyz" << none
                               << std::optional<QString>("xyz") << std::optional<QString>("access_denied");
        QTest::newRow("first code decides") << "penvira-business:cb?code=&code=late" << none << none << none;
        QTest::newRow("item without =") << "penvira-business:cb?code&state=s" << none << std::optional<QString>("s") << none;
        QTest::newRow("no query") << "penvira-business://cb" << none << none << none;
        QTest::newRow("plus stays") << "penvira-business:cb?code=a+b" << std::optional<QString>("a+b") << none << none;
    }
    void callbackIsReadOnce()
    {
        QFETCH(QString, url);
        QFETCH(std::optional<QString>, code);
        QFETCH(std::optional<QString>, state);
        QFETCH(std::optional<QString>, error);
        const GoogleSignIn::Callback callback = GoogleSignIn::readCallback(QUrl(url));
        // The optionals are compared as a whole, so a present but empty string would not pass for
        // a missing value.
        QCOMPARE(callback.code, code);
        QCOMPARE(callback.state, state);
        QCOMPARE(callback.error, error);
    }

    // The id falls back to the username, and the name to the first and last name. A numeric id
    // such as 7 becomes "7", yet a numeric name counts as missing, as does an array in place of
    // the id. With a first name alone the result is "Ana", without a trailing space.
    void answeredUserFallsBack_data()
    {
        QTest::addColumn<QJsonObject>("user");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::newRow("all") << QJsonObject{{"id", 7}, {"username", "ana"}, {"name", "Ana B"}} << "7" << "Ana B";
        QTest::newRow("first and last") << QJsonObject{{"id", "7"}, {"firstname", "Ana"}, {"lastname", "Berg"}} << "7" << "Ana Berg";
        QTest::newRow("first only") << QJsonObject{{"firstname", "Ana"}, {"username", "ana"}} << "ana" << "Ana";
        QTest::newRow("nothing") << QJsonObject{} << "" << "";
        QTest::newRow("wrong types") << QJsonObject{{"id", QJsonArray{}}, {"name", 5}} << "" << "";
    }
    void answeredUserFallsBack()
    {
        QFETCH(QJsonObject, user);
        QFETCH(QString, id);
        QFETCH(QString, name);
        const GoogleSignIn::AnsweredUser answered = GoogleSignIn::readUser(user);
        QCOMPARE(answered.id, id);
        QCOMPARE(answered.name, name);
    }

    void signInExchangesTheCodeAndStoresTheSession_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("merchant") << 0;
        QTest::newRow("driver") << 1;
    }
    void signInExchangesTheCodeAndStoresTheSession()
    {
        QFETCH(int, mode);
        // The answer leaves out id and name on purpose of the fallbacks: the stored user id must
        // become "ana" from the username, and the stored name "Ana Berg" from its two parts.
        backend->on("POST", "/api/auth/google-oauth-desktop")
            .reply(200, QJsonObject{{"success", true}, {"token", token},
                                    {"user", QJsonObject{{"username", "ana"}, {"email", "ana@example.com"},
                                                         {"firstname", "Ana"}, {"lastname", "Berg"}}}});
        // Capturing starts before the sign-in so that output from each of its steps is covered by
        // the two checks at the end.
        ConsoleCapture console;
        state->setLoginMode(mode);
        // No callback is prepared here, so the fake browser gives its default answer. Its code,
        // "fake-code", has to reach the backend unchanged.
        QCoro::waitFor(state->_signInWithGoogle());

        QCOMPARE(fakes.webAuthentication->opened.size(), 1);
        QCOMPARE(fakes.webAuthentication->schemes.first(), QStringLiteral("penvira-business"));
        // 300000 ms gives the user five minutes to finish in the browser.
        QCOMPARE(fakes.webAuthentication->timeouts.first(), std::chrono::milliseconds(300000));
        QCOMPARE(exchanges().size(), 1);
        QCOMPARE(exchanges().first().header("Content-Type"), QByteArray("application/json"));
        // Comparing the whole object also fails on an additional key, or on a mode sent as a
        // number instead of a boolean.
        QCOMPARE(exchanges().first().jsonObject(),
                 (QJsonObject{{"code", "fake-code"}, {"redirectUri", redirect}, {"isRoventoMode", mode == 1}}));

        const AppSettings &settings = AppSettings::instance();
        QVERIFY(settings.isLoggedIn);
        QCOMPARE(settings.userId, QStringLiteral("ana"));
        QCOMPARE(settings.userName, QStringLiteral("Ana Berg"));
        QCOMPARE(settings.userEmail, QStringLiteral("ana@example.com"));
        QCOMPARE(settings.userType, mode == 1 ? QStringLiteral("Driver") : QStringLiteral("Ravevidi"));
        QCOMPARE(settings.authMethod, QStringLiteral("google"));
        QCOMPARE(settings.authToken, token);   // read back by loadUserData
        QCOMPARE(fakes.secureStore->secrets.value("auth_token"), token);
        // The page writes no handle of its own: the settings derive it from the token.
        QCOMPARE(fakes.preferences->string("username"), QStringLiteral("ana"));
        // The answer names no company, so the key must be absent rather than stored with an empty
        // value.
        QVERIFY(!fakes.preferences->contains("company_name"));
        QCOMPARE(homes->size(), 1);
        // The signal's argument tells the receiver which home to open: true for the driver's,
        // false for the merchant's.
        QCOMPARE(homes->first().first().toBool(), mode == 1);
        QVERIFY(!state->_isLoading);
        QVERIFY(!console.all().contains(token));
        QVERIFY(!console.all().contains(QStringLiteral("fake-code")));
    }

    // The exchanged column separates failures found in the callback from those found in the
    // backend's answer. A callback that is refused must leave the backend without a request.
    void failuresEndOnThePage_data()
    {
        QTest::addColumn<QString>("callbackQuery");   // the callback's query, the state echoed after it
        QTest::addColumn<bool>("echoState");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<bool>("exchanged");
        // A successful answer for the rows that should stop before the exchange. If one of the
        // callback checks were dropped, the sign-in would go through and the row would fail.
        const QByteArray ok = R"({"success":true,"token":"t.o.k","user":{"id":1}})";
        QTest::newRow("refused consent") << "error=access_denied" << true << 200 << ok
                                         << "Google Sign-In failed: Exception: User cancelled or error: access_denied" << false;
        QTest::newRow("no code") << "" << true << 200 << ok
                                 << "Google Sign-In failed: Exception: No authorization code received" << false;
        // This row and the next carry a usable code, so the state alone decides. A missing state
        // is treated like a foreign one.
        QTest::newRow("other state") << "code=c&state=someone-else" << false << 200 << ok
                                     << "Google Sign-In failed: Exception: The answer does not belong to this sign-in" << false;
        QTest::newRow("no state") << "code=c" << false << 200 << ok
                                  << "Google Sign-In failed: Exception: The answer does not belong to this sign-in" << false;
        // For an error status the banner shows the number, and the message in the body is not
        // used. With status 200 and success false, the next row, the message is shown.
        QTest::newRow("401") << "code=c" << true << 401 << QByteArray(R"({"message":"nope"})")
                             << "Google Sign-In failed: Exception: Backend error: 401" << true;
        QTest::newRow("refused with message") << "code=c" << true << 200 << QByteArray(R"({"success":false,"message":"Not allowed"})")
                                              << "Google Sign-In failed: Exception: Not allowed" << true;
        QTest::newRow("refused without message") << "code=c" << true << 200 << QByteArray(R"({"success":false})")
                                                 << "Google Sign-In failed: Exception: Google Sign-In failed" << true;
        QTest::newRow("malformed") << "code=c" << true << 200 << QByteArray("{oops")
                                   << "Google Sign-In failed: Exception: The answer is not a JSON object" << true;
        QTest::newRow("no token") << "code=c" << true << 200 << QByteArray(R"({"success":true,"user":{"id":1}})")
                                  << "Google Sign-In failed: Exception: The answer holds no session token" << true;
    }
    void failuresEndOnThePage()
    {
        QFETCH(QString, callbackQuery);
        QFETCH(bool, echoState);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, banner);
        QFETCH(bool, exchanged);
        // The lambda refers to this function's locals, which is fine because the browser is opened
        // while waitFor() below is still running. With echoState the state is taken from the
        // opened URL; otherwise the row's query is used exactly as written.
        fakes.webAuthentication->answer = [&](const QUrl &opened) {
            const QUrl callback = echoState ? FakeWebAuthentication::echo(opened, callbackQuery)
                                            : QUrl(QStringLiteral("penvira-business://oauth-callback?") + callbackQuery);
            return WebAuthenticationResult{callback, QString()};
        };
        // The reply is registered for the rows that must not reach the exchange too, so that a
        // wrong request would be answered and counted below.
        backend->on("POST", "/api/auth/google-oauth-desktop").replyRaw(status, body);
        QCoro::waitFor(state->_signInWithGoogle());
        QCOMPARE(lastError(), banner);
        QCOMPARE(exchanges().size(), exchanged ? 1 : 0);
        QVERIFY(homes->isEmpty());
        QVERIFY(!AppSettings::instance().isLoggedIn);
        QVERIFY(!state->_isLoading);
    }

    void givingUpTheBrowserReenablesTheButtons()
    {
        fakes.webAuthentication->holdOpen = true;
        // The coroutine runs at once up to its first real wait, the open browser, so both flags
        // can be checked without running the event loop.
        auto running = state->_signInWithGoogle();
        QVERIFY(state->_isLoading);
        QVERIFY(state->_webSignInWaits);
        QCoro::waitFor(state->_signInWithGoogle());   // a second press does nothing
        QCOMPARE(fakes.webAuthentication->opened.size(), 1);
        // Ends the browser wait from the page's side. The first call then resumes, shows the
        // cancellation banner and clears both flags, which is why it has to be awaited before the
        // checks.
        state->cancelWebSignIn();
        QCoro::waitFor(running);
        QCOMPARE(lastError(), QStringLiteral("Google Sign-In failed: The sign-in was cancelled"));
        QVERIFY(!state->_isLoading);
        QVERIFY(!state->_webSignInWaits);
    }

    void closedPageIgnoresALateCallback()
    {
        fakes.webAuthentication->holdOpen = true;
        auto running = state->_signInWithGoogle();
        // Destroys the page while its coroutine is still waiting for the browser. On resuming, the
        // coroutine must notice this before it touches the page again.
        state.reset();
        // The callback echoes the right state, so it would be accepted if the page were still
        // open; the closed page is the sole reason for it to be dropped.
        fakes.webAuthentication->finish({FakeWebAuthentication::echo(fakes.webAuthentication->opened.first()), {}});
        // Without this wait the check below could pass simply because the coroutine had not
        // resumed yet.
        QCoro::waitFor(running);
        QVERIFY(exchanges().isEmpty());
    }
};

// Supplies main() and runs the private slots. The moc include after it is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestGoogleSignIn)
#include "tst_google_sign_in.moc"
