/*
 * Runs the login and second-factor calls of ApiService against a local fake server and checks the
 * request sent, the result returned and the console text. Before each test or data row, init()
 * puts in new fakes and a new server and points ApiConfig at it. A test that calls the server
 * scripts the reply first, usually opens a ConsoleCapture, then blocks on the coroutine with
 * QCoro::waitFor. The data tables pair a status and body, or a kind of connection failure, with
 * the expected result. The last test needs no server: it feeds JSON straight to the record types.
 */
#include "config/api_config.h"
#include "core/json/json_fields.h"
#include "shared/services/api_service.h"
#include "shared/services/login_response_record.h"

#include "support/console_capture.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

// The data tables carry these optionals through QTest::addColumn and QFETCH, which rely on Qt's
// meta-type system. The macro specializes a Qt template, so it must stay at global scope, outside
// the unnamed namespace.
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// verifyNoSecret() searches the console for this and the two values below as plain substrings.
// Each must be a text that no ordinary log line holds: a code such as 200 would match the status
// line and fail a good login.
const QString secretPassword = QStringLiteral("s3cret-Pa55");
const QString secretCode = QStringLiteral("739184");
const QString sessionToken = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJ1c2VybmFtZSI6Im1hcmEifQ.c2ln");

// The tables hold raw bytes rather than objects, because the same body column also carries answers
// that are not valid JSON.
QByteArray json(const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

} // namespace

// Qt Test runs the private slots as tests, apart from init(), cleanup() and the slots ending in
// _data, which it calls around them. A _data slot feeds the test whose name it extends.
class TestApiService : public QObject {
    Q_OBJECT

private:
    // Tests change the installed fakes through this handle, for example to shrink the clock.
    FakePlatform fakes;
    // A new server for each test or row is what lets a test read requests().first() as its own
    // first request.
    std::unique_ptr<FakeServer> backend;

    // Every secret the calls were given must stay off the console.
    static void verifyNoSecret(const ConsoleCapture &console)
    {
        // A failed QVERIFY2 returns from this helper only. The test is marked as failed, but the
        // caller goes on with its next line.
        for (const QString &secret : {secretPassword, secretCode, sessionToken})
            QVERIFY2(!console.all().contains(secret), "a secret reached the console");
    }

private slots:
    // The server has to exist before its origin() is read, and the reset comes before the new base
    // URL so that it cannot undo it.
    void init()
    {
        fakes = FakePlatform::install();
        // Set again before each row, so a test that lowers the scale need not restore it.
        fakes.clock->scale = 1.0;   // real time-outs; the time-out tests shrink them
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
    }
    // Runs after a failed test too. It destroys the old server before init() builds the next; the
    // assignment in init() alone would build the new one first.
    void cleanup() { backend.reset(); }

    void baseUrlEndsInApi() { QCOMPARE(ApiService::baseUrl(), backend->origin() + QStringLiteral("/api")); }

    void loginSendsTheIdentifierPasswordAndMode()
    {
        backend->on("POST", "/api/auth/login").reply(200, QJsonObject{{"token", sessionToken}, {"user", QJsonObject{}}});
        ConsoleCapture console;
        QCoro::waitFor(ApiService::login(QStringLiteral("mara@example.com"), true, secretPassword));
        // This also guards the next line: first() must not be called on an empty list, and a
        // failed QCOMPARE leaves the test here.
        QCOMPARE(backend->requests().size(), 1);
        const FakeRequest &sent = backend->requests().first();
        QCOMPARE(sent.method, QByteArray("POST"));
        QCOMPARE(sent.path, QStringLiteral("/api/auth/login"));
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(sent.header("Accept"), QByteArray("application/json"));
        // Signing in comes before there is a session, so no bearer token may go out with it.
        QVERIFY(!sent.hasHeader("Authorization"));
        // The extra parentheses keep the macro from taking the commas inside the braces as
        // argument separators.
        QCOMPARE(sent.jsonObject(), (QJsonObject{{"email", "mara@example.com"}, {"password", secretPassword},
                                                 {"isRoventoMode", true}}));
        // Comparing QJsonObjects says nothing about the order of keys, so the order in the sent
        // body is checked on its own.
        QCOMPARE(sent.jsonKeys(), (QStringList{"email", "password", "isRoventoMode"}));
        // The literals are UTF-8 with emoji, hence fromUtf8. Passing the line as the message makes
        // a failure name the text that was not found.
        for (const char *line : {"🌐 API SERVICE LOGIN CALL", "🔑 Has 2FA Code: false", "🚗 Rovento Mode: true",
                                 "📡 Sending HTTP POST request...", "📥 Status code: 200", "✅ Login successful"})
            QVERIFY2(console.contains(QString::fromUtf8(line)), line);
        QVERIFY(console.contains(QStringLiteral("🔗 Full URL: ") + backend->origin() + QStringLiteral("/api/auth/login")));
        verifyNoSecret(console);
    }

    // With the fourth argument given, twoFACode joins the three keys that the test above expects
    // without it. A bare user name still goes out under the key email.
    void loginSendsTheStaticCodeOnlyWhenGiven()
    {
        backend->on("POST", "/api/auth/login").reply(200, QJsonObject{{"token", sessionToken}});
        ConsoleCapture console;
        QCoro::waitFor(ApiService::login(QStringLiteral("mara"), false, secretPassword, secretCode));
        // QCOMPARE wants the same type on both sides, so the expected text is wrapped in a
        // QJsonValue.
        QCOMPARE(backend->requests().first().jsonObject().value("twoFACode"), QJsonValue(secretCode));
        QCOMPARE(backend->requests().first().jsonObject().value("isRoventoMode"), QJsonValue(false));
        // The code follows the mode flag.
        QCOMPARE(backend->requests().first().jsonKeys(), (QStringList{"email", "password", "isRoventoMode", "twoFACode"}));
        QVERIFY(console.contains(QStringLiteral("🔑 Has 2FA Code: true")));
        verifyNoSecret(console);
    }

    // The rows follow the choices login has to make. A body that is not a JSON object is a
    // connection error whatever the status. A 200 succeeds only with a non-empty text token, a 202
    // asks for the second factor, and a 403 with its flag set asks for e-mail verification. The
    // other answers fail with the server's message, or with "Login failed" if there is none.
    void loginResultFollowsTheAnswer_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");
        QTest::addColumn<std::optional<bool>>("requiresTwoFA");
        QTest::addColumn<std::optional<QString>>("step");
        // The result holds the id as a JSON value; the test turns it into text first, so the
        // number 7 is expected here as "7".
        QTest::addColumn<std::optional<QString>>("userId");
        QTest::addColumn<std::optional<bool>>("requiresEmailVerification");
        QTest::addColumn<QString>("line");
        // A value streamed into a row must have the column's own type. A bare std::nullopt has a
        // type of its own, so absent fields need these typed empty optionals.
        const std::optional<bool> none;
        const std::optional<QString> noText;
        const QJsonObject user{{"id", 7}, {"username", "mara"}};

        QTest::newRow("200") << 200 << json({{"token", sessionToken}, {"user", user}, {"message", "Welcome back"}})
                             << true << "Welcome back" << none << noText << noText << none << "✅ Login successful";
        // The token alone makes the sign-in succeed. With no message in the body, the result's
        // message stays empty and gets no default text.
        QTest::newRow("200 without user") << 200 << json({{"token", sessionToken}}) << true << "" << none << noText
                                          << noText << none << "✅ Login successful";
        // A session without a token cannot be started: no sign-in with an empty token.
        QTest::newRow("200 without token") << 200 << json({{"user", user}, {"message", "Welcome back"}}) << false
                                           << "Login failed" << none << noText << noText << none
                                           << "❌ Login failed: the answer holds no session token";
        // An empty text counts as no token. As in the row above, the result is the plain "Login
        // failed", whatever else the 200 holds.
        QTest::newRow("200 with empty token") << 200 << json({{"user", user}, {"token", ""}}) << false << "Login failed"
                                              << none << noText << noText << none
                                              << "❌ Login failed: the answer holds no session token";
        // A token of the wrong JSON type is read as absent and not turned into the text "42".
        QTest::newRow("200 with a number for a token") << 200 << json({{"user", user}, {"token", 42}}) << false
                                                       << "Login failed" << none << noText << noText << none
                                                       << "❌ Login failed: the answer holds no session token";
        // A 202 is not a success, although it is a 2xx status: there is no session yet. The step
        // and the user id are passed on, since the next call, verify2FA(), needs the id.
        QTest::newRow("202 static code") << 202
                                         << json({{"requiresTwoFA", true}, {"step", "static_code"}, {"userId", 7}})
                                         << false << "2FA required" << std::optional(true)
                                         << std::optional(QStringLiteral("static_code")) << std::optional(QStringLiteral("7"))
                                         << none << "🔐 2FA required";
        // The status alone selects this branch for login, so the missing flag gives false and not
        // an empty optional. The server's own message replaces the default "2FA required".
        QTest::newRow("202 without flag") << 202 << json({{"userId", "u-7"}, {"message", "Enter your code"}}) << false
                                          << "Enter your code" << std::optional(false) << noText
                                          << std::optional(QStringLiteral("u-7")) << none << "🔐 2FA required";
        QTest::newRow("403 unverified e-mail") << 403 << json({{"requiresEmailVerification", true}, {"userId", 9}})
                                               << false << "Please verify your email address first" << none << noText
                                               << std::optional(QStringLiteral("9")) << std::optional(true)
                                               << "📧 Email verification required";
        // With the flag false, a 403 is an ordinary failure. The id 9 in the body is dropped, so
        // userId is expected to be absent.
        QTest::newRow("403 without flag") << 403 << json({{"requiresEmailVerification", false}, {"userId", 9}}) << false
                                          << "Login failed" << none << noText << noText << none << "❌ Login failed: ";
        QTest::newRow("401 with message") << 401 << json({{"message", "Invalid credentials"}}) << false
                                          << "Invalid credentials" << none << noText << noText << none
                                          << "❌ Login failed: Invalid credentials";
        // The log line ends after the colon because it shows the server's message, which is
        // missing, while the result falls back to "Login failed".
        QTest::newRow("500 without message") << 500 << json({}) << false << "Login failed" << none << noText << noText
                                             << none << "❌ Login failed: ";
        QTest::newRow("200 malformed") << 200 << QByteArray("{\"token\": ") << false
                                       << "Connection error: The answer is not a JSON object" << none << noText << noText
                                       << none << "💥 API SERVICE LOGIN ERROR";
        // Parsing comes before the status is judged: this 401 gives a connection error and not
        // "Login failed".
        QTest::newRow("401 HTML page") << 401 << QByteArray("<html>Unauthorized</html>") << false
                                       << "Connection error: The answer is not a JSON object" << none << noText << noText
                                       << none << "💥 API SERVICE LOGIN ERROR";
        // Valid JSON is not enough; the top level has to be an object.
        QTest::newRow("array") << 200 << QByteArray("[]") << false
                               << "Connection error: The answer is not a JSON object" << none << noText << noText << none
                               << "💥 API SERVICE LOGIN ERROR";
    }
    void loginResultFollowsTheAnswer()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, success);
        QFETCH(QString, message);
        QFETCH(std::optional<bool>, requiresTwoFA);
        QFETCH(std::optional<QString>, step);
        QFETCH(std::optional<QString>, userId);
        QFETCH(std::optional<bool>, requiresEmailVerification);
        QFETCH(QString, line);
        backend->on("POST", "/api/auth/login").replyRaw(status, body);

        ConsoleCapture console;
        const ApiResult result = QCoro::waitFor(ApiService::login(QStringLiteral("mara"), false, secretPassword));
        QCOMPARE(result.success, success);
        QCOMPARE(result.message, message);
        QCOMPARE(result.requiresTwoFA, requiresTwoFA);
        QCOMPARE(result.step, step);
        // asText() gives an optional text, so an absent id and an absent column value compare
        // equal. That the id keeps its JSON type is checked in
        // loginKeepsTheUserAndTheIdAsTheyArrived().
        QCOMPARE(result.userId ? Json::asText(*result.userId) : std::nullopt, userId);
        QCOMPARE(result.requiresEmailVerification, requiresEmailVerification);
        // On every row the token must be there exactly when the login succeeded, so no failed or
        // pending answer may carry one.
        QCOMPARE(result.token.has_value(), success);
        if (success)
            QCOMPARE(*result.token, sessionToken);
        QVERIFY2(console.contains(line), qPrintable(console.all()));
        verifyNoSecret(console);
    }

    // The user object must come back whole, even with a key such as extra that the test reads
    // through no record. LoginUserRecord then picks typed fields from it and turns the number 7
    // into the text "7".
    void loginKeepsTheUserAndTheIdAsTheyArrived()
    {
        const QJsonObject user{{"id", 7}, {"username", "mara"}, {"email", "mara@example.com"},
                               {"companyName", "Demo Bakery"}, {"extra", QJsonArray{1, 2}}};
        backend->on("POST", "/api/auth/login").reply(200, QJsonObject{{"token", sessionToken}, {"user", user}});
        const ApiResult signedIn = QCoro::waitFor(ApiService::login(QStringLiteral("mara"), false, secretPassword));
        QCOMPARE(signedIn.user, std::optional(user));
        const LoginUserRecord record = LoginUserRecord::fromJson(*signedIn.user);
        QCOMPARE(record.id, QStringLiteral("7"));
        QCOMPARE(record.companyName, QStringLiteral("Demo Bakery"));

        // The second script for the same route has to take over from the first, so this login gets
        // the 202.
        backend->on("POST", "/api/auth/login").reply(202, QJsonObject{{"requiresTwoFA", true}, {"userId", 12}});
        const ApiResult pending = QCoro::waitFor(ApiService::login(QStringLiteral("mara"), false, secretPassword));
        QCOMPARE(pending.userId, std::optional(QJsonValue(12)));   // a number stays a number
    }

    // In the time-out row the server takes the request and stays silent; in the refused row
    // nothing listens at all. The refused row fixes only the start of the message, as the rest
    // comes from the network layer.
    void loginFailuresOfTheConnection_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("messageStart");
        QTest::addColumn<QString>("line");
        QTest::newRow("time-out") << false << "Connection error: Request timeout" << "❌ REQUEST TIMEOUT after 30 seconds";
        QTest::newRow("refused") << true << "Connection error: " << "💥 API SERVICE LOGIN ERROR";
    }
    // The time-out line still names 30 seconds although the scaled wait is 60 ms, so the log gives
    // the nominal limit.
    void loginFailuresOfTheConnection()
    {
        QFETCH(bool, refused);
        QFETCH(QString, messageStart);
        QFETCH(QString, line);
        fakes.clock->scale = 0.002;   // 30 s become 60 ms
        backend->on("POST", "/api/auth/login").noAnswer();
        // This moves the base URL away from the fake server, so the silent route scripted above
        // plays no part in the refused row.
        if (refused)
            ApiConfig::setBaseUrlForTesting(QStringLiteral("http://127.0.0.1:%1").arg(FakeServer::closedPort()));

        ConsoleCapture console;
        const ApiResult result = QCoro::waitFor(ApiService::login(QStringLiteral("mara"), false, secretPassword));
        QVERIFY(!result.success);
        QVERIFY2(result.message.startsWith(messageStart), qPrintable(result.message));
        // For the refused row the prefix is all that messageStart holds. This makes sure that some
        // reason follows it.
        QVERIFY(result.message.size() > QStringLiteral("Connection error: ").size());
        QVERIFY2(console.contains(line), qPrintable(console.all()));
        // baseUrl() is read after the call, so in the refused row it names the closed port, which
        // is the address that was tried.
        QVERIFY(console.all().contains(QStringLiteral("🌐 Was trying: ") + ApiService::baseUrl() + "/auth/login"));
        verifyNoSecret(console);
    }

    // The id goes in as a QJsonValue and must reach the body with its type kept: the comparison
    // below tells the number 12 from the text "12". The reply has no message, so the default
    // success text is expected.
    void verifySendsTheCodeWithTheUserIdUnchanged()
    {
        backend->on("POST", "/api/auth/verify-2fa").reply(200, QJsonObject{{"token", sessionToken}});
        ConsoleCapture console;
        const ApiResult result = QCoro::waitFor(ApiService::verify2FA(secretCode, true, QJsonValue(12)));
        QVERIFY(result.success);
        QCOMPARE(result.message, QStringLiteral("2FA verified successfully"));
        const FakeRequest &sent = backend->requests().first();
        QCOMPARE(sent.path, QStringLiteral("/api/auth/verify-2fa"));
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(sent.header("Accept"), QByteArray("application/json"));
        QVERIFY(!sent.hasHeader("Authorization"));
        QCOMPARE(sent.jsonObject(), (QJsonObject{{"userId", 12}, {"twoFACode", secretCode}, {"isRoventoMode", true}}));
        QCOMPARE(sent.jsonKeys(), (QStringList{"userId", "twoFACode", "isRoventoMode"}));
        QVERIFY(console.contains(QStringLiteral("🔐 Verifying 2FA code")));
        // The user id must not be logged behind a label either, which is why the search is for a
        // colon, a space and the number.
        QVERIFY(!console.contains(QStringLiteral(": 12")));
        QVERIFY(console.contains(QStringLiteral("📥 2FA Response status: 200")));
        QVERIFY(console.contains(QStringLiteral("✅ 2FA verification successful")));
        verifyNoSecret(console);
    }

    // The rows are like those for login, but a 202 is judged differently: here it needs
    // requiresTwoFA set to true to count as a further step.
    void verifyResultFollowsTheAnswer_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");
        QTest::addColumn<std::optional<bool>>("requiresTwoFA");
        QTest::addColumn<std::optional<QString>>("step");
        QTest::addColumn<QString>("line");
        const std::optional<bool> none;
        const std::optional<QString> noText;
        QTest::newRow("200") << 200 << json({{"token", sessionToken}, {"message", "Signed in"}}) << true << "Signed in"
                             << none << noText << "✅ 2FA verification successful";
        QTest::newRow("200 without token") << 200 << json({{"user", QJsonObject{}}}) << false << "2FA verification failed"
                                           << none << noText
                                           << "❌ 2FA verification failed: the answer holds no session token";
        // The static code was accepted and a second code, sent by e-mail, is now due. The result
        // is still no success and names the next step.
        QTest::newRow("202 e-mail code") << 202 << json({{"requiresTwoFA", true}, {"step", "email_code"}, {"userId", 4}})
                                         << false << "Email code required" << std::optional(true)
                                         << std::optional(QStringLiteral("email_code"))
                                         << "🔐 Static code verified, now requiring email code";
        // Without the flag this 202 is a plain failure, and the step in the body is dropped.
        // Login, by contrast, treats a 202 without the flag as pending.
        QTest::newRow("202 without flag") << 202 << json({{"step", "email_code"}}) << false << "2FA verification failed"
                                          << none << noText << "❌ 2FA verification failed: ";
        QTest::newRow("400 with message") << 400 << json({{"message", "Invalid code"}}) << false << "Invalid code" << none
                                          << noText << "❌ 2FA verification failed: Invalid code";
        QTest::newRow("malformed") << 200 << QByteArray("not json") << false
                                   << "Connection error: The answer is not a JSON object" << none << noText
                                   << "💥 2FA verification error: The answer is not a JSON object";
    }
    void verifyResultFollowsTheAnswer()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, success);
        QFETCH(QString, message);
        QFETCH(std::optional<bool>, requiresTwoFA);
        QFETCH(std::optional<QString>, step);
        QFETCH(QString, line);
        backend->on("POST", "/api/auth/verify-2fa").replyRaw(status, body);
        ConsoleCapture console;
        const ApiResult result = QCoro::waitFor(ApiService::verify2FA(secretCode, false, QJsonValue(4)));
        QCOMPARE(result.success, success);
        QCOMPARE(result.message, message);
        QCOMPARE(result.requiresTwoFA, requiresTwoFA);
        QCOMPARE(result.step, step);
        QVERIFY2(console.contains(line), qPrintable(console.all()));
        verifyNoSecret(console);
    }

    // The reply is held back for 2000 ms, far beyond the 60 ms limit. If it were read, its empty
    // body would give "2FA verification failed" for want of a token, so the expected message shows
    // that the time-out ended the call.
    void verifyTimesOutAfterFifteenSeconds()
    {
        fakes.clock->scale = 0.004;   // 15 s become 60 ms
        backend->on("POST", "/api/auth/verify-2fa").delay(std::chrono::milliseconds(2000)).reply(200, QJsonObject{});
        ConsoleCapture console;
        const ApiResult result = QCoro::waitFor(ApiService::verify2FA(secretCode, false, QJsonValue(4)));
        QVERIFY(!result.success);
        QCOMPARE(result.message, QStringLiteral("Connection error: Request timeout"));
        QVERIFY(console.contains(QStringLiteral("💥 2FA verification error: Request timeout")));
    }

    // Each field but refreshToken gets a value of a type it does not accept, such as the text
    // "true" for a flag or 1 for another. They must read as absent, without conversion, while the
    // valid refreshToken beside them still comes through.
    void recordReadsWrongTypesAsAbsent()
    {
        const LoginResponseRecord record = LoginResponseRecord::fromJson(
            QJsonObject{{"user", "mara"}, {"token", QJsonValue::Null}, {"refreshToken", "r-1"}, {"message", 5},
                        {"requiresTwoFA", "true"}, {"step", QJsonArray{}}, {"userId", QJsonObject{}},
                        {"requiresEmailVerification", 1}});
        QVERIFY(!record.user);
        QVERIFY(!record.token);
        QVERIFY(!record.hasToken());
        QCOMPARE(record.refreshToken, std::optional(QStringLiteral("r-1")));
        QVERIFY(!record.message);
        QVERIFY(!record.requiresTwoFA);
        QVERIFY(!record.step);
        QVERIFY(!record.userId);
        QVERIFY(!record.requiresEmailVerification);

        // A text id is taken as it is, and a name that is a number becomes an empty string.
        const LoginUserRecord user = LoginUserRecord::fromJson(QJsonObject{{"id", "u-9"}, {"name", 3}});
        QCOMPARE(user.id, QStringLiteral("u-9"));
        QCOMPARE(user.name, QString());
        // JSON numbers are doubles, and this one is above the 32-bit limit of 2147483647. The id
        // must keep all eleven digits, with no overflow and no form such as 1.23457e+10.
        QCOMPARE(LoginUserRecord::fromJson(QJsonObject{{"id", 12345678901.0}}).id, QStringLiteral("12345678901"));
    }
};

// Gives the tests a QCoreApplication, whose event loop the network calls need, without a display.
// The .moc include below is needed because the Q_OBJECT class is defined in a .cpp.
QTEST_GUILESS_MAIN(TestApiService)
#include "tst_api_service.moc"
