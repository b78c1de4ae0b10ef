/*
 * Checks when the biometric service prompts, what it answers and when it changes its stored flag,
 * and then how the two-factor service reads its status and local code. Preferences, secure store,
 * device authentication and server are fakes that init() puts in before each test or row. One
 * table drives login, test, enable and disable through run(), and separate tests cover a prompt
 * left open and a desktop without device authentication. The two-factor half seeds the stores,
 * scripts the server's answer and checks the query, the result and the console, which must not
 * show the code.
 */
#include "config/api_config.h"
#include "platform/device_owner_auth.h"
#include "platform/platform.h"
#include "shared/services/biometric_service.h"
#include "shared/services/two_factor_service.h"

#include "support/console_capture.h"
#include "support/fake_device_auth.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"

#include <QTest>

using Answer = FakeDeviceOwnerAuth::Answer;
// Lets the answer column of the prompt table hold this enum. The macro must stay at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Answer)

namespace {

// Tests seed and read the flag under this key directly, so it has to be the very key the service
// uses.
const QString enabledKey = QStringLiteral("biometric_enabled");
const QString staticCode = QStringLiteral("482913");

// Turns the operation column of the table into a call. It hands the task on without waiting; the
// test does that. Any text other than the three named ones ends in disableBiometric(), so a new
// operation needs its own branch above the last line.
QCoro::Task<bool> run(const QString &operation)
{
    if (operation == u"login")
        return BiometricService::authenticateForLogin();
    if (operation == u"test")
        return BiometricService::testBiometric();
    if (operation == u"enable")
        return BiometricService::enableBiometric();
    return BiometricService::disableBiometric();
}

} // namespace

class TestBiometricTwoFactor : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    // A plain pointer that this class does not delete, set again by init(). The test that puts
    // another device authentication in its place leaves this pointer alone afterwards.
    FakeDeviceOwnerAuth *deviceAuth = nullptr;
    std::unique_ptr<FakeServer> backend;

    // Reads the fake store itself and not the service, so a wrong write cannot be hidden by a
    // matching wrong read. A key that was never stored gives an invalid QVariant, which differs
    // from a stored false.
    QVariant storedFlag() const { return fakes.preferences->values.value(enabledKey); }

private slots:
    // The fakes are renewed for every row, so a flag or an answer set by one row does not reach
    // the next.
    void init()
    {
        fakes = FakePlatform::install();
        deviceAuth = FakeDeviceOwnerAuth::install();
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
    }
    void cleanup() { backend.reset(); }

    // Two rules run through the rows. The result is true only if a prompt was shown and passed,
    // and the flag changes only when enable or disable passes. An empty line means that the
    // console is not checked.
    void promptsAndTheStoredFlag_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QVariant>("flagBefore");   // invalid: never stored
        QTest::addColumn<bool>("biometrics");
        QTest::addColumn<bool>("supported");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("reason");        // empty: no prompt
        QTest::addColumn<QVariant>("flagAfter");
        QTest::addColumn<QString>("line");
        // The columns are QVariant and not bool so that "never stored" can be told from "stored as
        // off", both before and after the call.
        const QVariant never;
        const QVariant on(true);
        const QVariant off(false);
        const QString login = QStringLiteral("Use your biometric to sign in to your account");
        const QString test = QStringLiteral("Test your biometric authentication");
        const QString enable = QStringLiteral("Please verify your biometric to enable this feature");
        const QString disable = QStringLiteral("Please verify your biometric to disable this feature");
        // The text expected after the operation's own prefix in each row where the device reports
        // an error.
        const QString lockedOut = QStringLiteral("LockedOut - Too many attempts");

        // The device would pass, yet no prompt is expected: with the flag off, login stops before
        // asking.
        QTest::newRow("login, flag off") << "login" << off << true << true << Answer::Pass << false << "" << off << "";
        QTest::newRow("login, flag never stored") << "login" << never << true << true << Answer::Pass << false << ""
                                                  << never << "";
        QTest::newRow("login passes") << "login" << on << true << true << Answer::Pass << true << login << on << "";
        // Refuse is a plain no and gives false. Fail, in the next row, is an error from the
        // device: it also gives false, but a console line must name it.
        QTest::newRow("login refused") << "login" << on << true << true << Answer::Refuse << false << login << on << "";
        QTest::newRow("login fails") << "login" << on << true << true << Answer::Fail << false << login << on
                                     << "PlatformException during biometric login: " + lockedOut;
        // Here the flag is on but the device has no biometrics, so login gives up without a
        // prompt. Missing device support does the same in the next row.
        QTest::newRow("login, no biometrics") << "login" << on << false << true << Answer::Pass << false << "" << on << "";
        QTest::newRow("login, unsupported") << "login" << on << true << false << Answer::Pass << false << "" << on << "";
        // The test operation prompts even if the flag was never stored, and a pass does not store
        // one.
        QTest::newRow("test passes") << "test" << never << true << true << Answer::Pass << true << test << never << "";
        QTest::newRow("test fails") << "test" << off << true << true << Answer::Fail << false << test << off
                                    << "Error during biometric test: " + lockedOut;
        QTest::newRow("enable passes") << "enable" << never << true << true << Answer::Pass << true << enable << on << "";
        QTest::newRow("enable refused") << "enable" << off << true << true << Answer::Refuse << false << enable << off << "";
        QTest::newRow("enable fails") << "enable" << never << true << true << Answer::Fail << false << enable << never
                                      << "PlatformException enabling biometric: " + lockedOut;
        // The line gives both device answers, so this row and the next prove that the service
        // tells the two causes apart.
        QTest::newRow("enable, no biometrics") << "enable" << never << false << true << Answer::Pass << false << ""
                                               << never << "Biometric not available: isAvailable=false, isDeviceSupported=true";
        QTest::newRow("enable, unsupported") << "enable" << off << true << false << Answer::Pass << false << "" << off
                                             << "Biometric not available: isAvailable=true, isDeviceSupported=false";
        QTest::newRow("disable passes") << "disable" << on << true << true << Answer::Pass << true << disable << off << "";
        // Switching the feature off takes a passed prompt as well; after a cancelled one the flag
        // has to stay on.
        QTest::newRow("disable cancelled") << "disable" << on << true << true << Answer::Refuse << false << disable << on
                                           << "";
        QTest::newRow("disable fails") << "disable" << on << true << true << Answer::Fail << false << disable << on
                                       << "Error disabling biometric: " + lockedOut;
    }
    void promptsAndTheStoredFlag()
    {
        QFETCH(QString, operation);
        QFETCH(QVariant, flagBefore);
        QFETCH(bool, biometrics);
        QFETCH(bool, supported);
        QFETCH(Answer, answer);
        QFETCH(bool, result);
        QFETCH(QString, reason);
        QFETCH(QVariant, flagAfter);
        QFETCH(QString, line);
        // An invalid QVariant would convert to false, and storing that would turn the "never
        // stored" rows into "off" rows.
        if (flagBefore.isValid())
            fakes.preferences->setBoolean(enabledKey, flagBefore.toBool());
        deviceAuth->biometrics = biometrics;
        deviceAuth->supported = supported;
        deviceAuth->answer = answer;

        ConsoleCapture console;
        QCOMPARE(QCoro::waitFor(run(operation)), result);
        // Comparing the whole list checks the number of prompts along with the text: none, or
        // exactly one with this reason.
        QCOMPARE(deviceAuth->reasons, reason.isEmpty() ? QStringList() : QStringList{reason});
        QCOMPARE(storedFlag(), flagAfter);
        if (!line.isEmpty())
            QVERIFY2(console.contains(line), qPrintable(console.all()));
    }

    // The flag has to be read before the device is asked: with nothing stored the count of
    // questions stays at 0. Once the flag is on, the same call goes on to the device and gives
    // true.
    void loginWithTheFlagOffAsksTheDeviceNothing()
    {
        QVERIFY(!QCoro::waitFor(BiometricService::isBiometricLoginAvailable()));
        QCOMPARE(deviceAuth->questions, 0);
        fakes.preferences->setBoolean(enabledKey, true);
        QVERIFY(QCoro::waitFor(BiometricService::isBiometricLoginAvailable()));
        QVERIFY(BiometricService::getLocalBiometricEnabled());
    }

    // Holds a prompt open to look at the state in between. QCoro tasks start running when called,
    // so the prompt is already up before anything waits for the task.
    void anUnansweredPromptChangesNothingUntilItIsAnswered()
    {
        deviceAuth->answer = Answer::Never;
        auto enabling = BiometricService::enableBiometric();
        // Lets queued events run, so that a task which could finish without the answer would show
        // up as ready in the next check.
        QCoreApplication::processEvents();
        QVERIFY(!enabling.isReady());
        QCOMPARE(deviceAuth->pendingPrompts(), 1);
        QVERIFY(!storedFlag().isValid());

        deviceAuth->answerPending(Answer::Pass);
        // A task can be moved but not copied, hence std::move. After it, enabling must not be used
        // again.
        QVERIFY(QCoro::waitFor(std::move(enabling)));
        QCOMPARE(storedFlag(), QVariant(true));
        QCOMPARE(deviceAuth->reasons.size(), 1);
    }

    // Swaps the fake for UnsupportedDeviceOwnerAuth. Enabling stops at the availability check,
    // while testing ends in a NotAvailable error; both give false and leave the flag unstored.
    void thisDesktopHasNoDeviceOwnerAuthentication()
    {
        Platform::setDeviceOwnerAuth(std::make_unique<UnsupportedDeviceOwnerAuth>());
        ConsoleCapture console;
        QVERIFY(!QCoro::waitFor(BiometricService::isDeviceSupported()));
        QVERIFY(!QCoro::waitFor(BiometricService::enableBiometric()));
        QVERIFY(console.contains(QStringLiteral("Biometric not available: isAvailable=false, isDeviceSupported=false")));
        QVERIFY(!QCoro::waitFor(BiometricService::testBiometric()));
        // Only the start of the error is fixed here, so the search goes through the whole console
        // text.
        QVERIFY(console.all().contains(QStringLiteral("Error during biometric test: NotAvailable - ")));
        QVERIFY(!storedFlag().isValid());
    }

    // --- second factor ---

    void statusIsAskedForTheStoredUser()
    {
        // The id comes from the preferences and the token from the secure store. They must turn up
        // as the userId query item and as the bearer header.
        fakes.preferences->setString(QStringLiteral("user_id"), QStringLiteral("7"));
        fakes.secureStore->secrets.insert(QStringLiteral("auth_token"), QStringLiteral("session-token"));
        // The settings are nested under data; the table below has a row in which that object is
        // missing.
        backend->on("GET", "/api/user-settings")
            .reply(200, QJsonObject{{"data", QJsonObject{{"twoFactorEnabled", true}, {"twoFactorCode", staticCode}}}});
        ConsoleCapture console;
        const std::optional<TwoFactorStatus> status = QCoro::waitFor(TwoFactorService::getTwoFactorStatus());
        QVERIFY(status);
        QVERIFY(status->twoFactorEnabled);
        QCOMPARE(status->twoFactorCode, std::optional(staticCode));

        const FakeRequest &sent = backend->requests().first();
        QCOMPARE(sent.method, QByteArray("GET"));
        QCOMPARE(sent.query.queryItemValue(QStringLiteral("userId")), QStringLiteral("7"));
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer session-token"));
        QVERIFY(console.contains(QStringLiteral("2FA Status Response: 200")));
        // The caller gets the code in the result, but the log may carry neither the code nor the
        // session token.
        QVERIFY2(!console.all().contains(staticCode), "the second-factor code reached the console");
        QVERIFY(!console.all().contains(QStringLiteral("session-token")));
    }

    // The found column tells "no status could be read" from "a status was read and the feature is
    // off". An empty object with a 200 still counts as found.
    void statusFollowsTheAnswer_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("found");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("code");     // null: absent
        QTest::addColumn<QString>("line");
        QTest::newRow("200 without data") << 200 << QByteArray("{}") << true << false << QString() << "";
        // A code sent as a number is accepted and becomes the text "123456".
        QTest::newRow("numeric code") << 200 << QByteArray(R"({"data":{"twoFactorEnabled":true,"twoFactorCode":123456}})")
                                      << true << true << "123456" << "";
        // A flag of the wrong type counts as off, so the text "yes" does not switch the feature
        // on.
        QTest::newRow("flag of another type") << 200 << QByteArray(R"({"data":{"twoFactorEnabled":"yes"}})") << true
                                              << false << QString() << "";
        // The body is valid JSON, so it is the status alone that leaves the result empty.
        QTest::newRow("404") << 404 << QByteArray("{}") << false << false << QString() << "Failed to get 2FA status: 404";
        QTest::newRow("malformed") << 200 << QByteArray("{\"data\":") << false << false << QString()
                                   << "Error getting 2FA status: the answer is not a JSON object";
    }
    void statusFollowsTheAnswer()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, found);
        QFETCH(bool, enabled);
        QFETCH(QString, code);
        QFETCH(QString, line);
        // Without a stored id the call would end before sending anything, and the scripted answer
        // would not be read.
        fakes.preferences->setString(QStringLiteral("user_id"), QStringLiteral("7"));
        backend->on("GET", "/api/user-settings").replyRaw(status, body);
        ConsoleCapture console;
        const std::optional<TwoFactorStatus> answer = QCoro::waitFor(TwoFactorService::getTwoFactorStatus());
        QCOMPARE(answer.has_value(), found);
        if (found) {
            QCOMPARE(answer->twoFactorEnabled, enabled);
            // The null string stands for an absent code. isNull() is used because isEmpty() would
            // also take in a code that is present but empty.
            QCOMPARE(answer->twoFactorCode, code.isNull() ? std::nullopt : std::optional(code));
        }
        if (!line.isEmpty())
            QVERIFY2(console.contains(line), qPrintable(console.all()));
    }

    // With neither an id nor a user name stored, the call must end without a request. With only
    // the user name stored, that name is sent as userId.
    void statusFindsTheUserByTheChainOfKeys()
    {
        backend->on("GET", "/api/user-settings").reply(200, QJsonObject{});
        ConsoleCapture console;
        QVERIFY(!QCoro::waitFor(TwoFactorService::getTwoFactorStatus()));
        QVERIFY(console.contains(QStringLiteral("No userId found")));
        QVERIFY(backend->requests().isEmpty());

        // The user name stands in for a missing id, encoded so it cannot add parameters.
        fakes.preferences->setString(QStringLiteral("username"), QStringLiteral("mara&admin=1"));
        QVERIFY(QCoro::waitFor(TwoFactorService::getTwoFactorStatus()));
        // The first call sent nothing, so the first recorded request belongs to the second call.
        const QUrlQuery sent = backend->requests().first().query;
        // Left unencoded, the name would split into userId=mara and admin=1. Decoding has to give
        // back the whole name as one value.
        QCOMPARE(sent.queryItemValue(QStringLiteral("userId"), QUrl::FullyDecoded), QStringLiteral("mara&admin=1"));
        QVERIFY(!sent.hasQueryItem(QStringLiteral("admin")));
    }

    // Both failures must give an empty result and a console line, not an exception that reaches
    // the caller.
    void statusWithoutABackendOrAKeyring()
    {
        fakes.preferences->setString(QStringLiteral("user_id"), QStringLiteral("7"));
        ApiConfig::setBaseUrlForTesting(QStringLiteral("http://127.0.0.1:%1").arg(FakeServer::closedPort()));
        ConsoleCapture console;
        QVERIFY(!QCoro::waitFor(TwoFactorService::getTwoFactorStatus()));
        QVERIFY(console.all().contains(QStringLiteral("Error getting 2FA status: ")));

        // The base URL still points to the closed port. The keyring line therefore shows that the
        // secure store is read before the network is tried.
        fakes.secureStore->unreachable = true;
        QVERIFY(!QCoro::waitFor(TwoFactorService::getTwoFactorStatus()));
        QVERIFY(console.contains(QStringLiteral("Error getting 2FA status: keyring unreachable")));
    }

    // The steps build on one another: nothing stored, then a copy in the preferences only, then
    // the code in the secure store. Only the last may return it.
    void localCodeComesFromTheSecureStoreOnly()
    {
        ConsoleCapture console;
        QCOMPARE(QCoro::waitFor(TwoFactorService::getLocalTwoFactorCode()), std::nullopt);
        fakes.preferences->setString(QStringLiteral("two_factor_code"), staticCode);   // never read from here
        QCOMPARE(QCoro::waitFor(TwoFactorService::getLocalTwoFactorCode()), std::nullopt);
        fakes.secureStore->secrets.insert(QStringLiteral("two_factor_code"), staticCode);
        QCOMPARE(QCoro::waitFor(TwoFactorService::getLocalTwoFactorCode()), std::optional(staticCode));
        // The code is still in the store, but a store that cannot be reached must give the same
        // empty result as a missing code, plus a line on the console.
        fakes.secureStore->unreachable = true;
        QCOMPARE(QCoro::waitFor(TwoFactorService::getLocalTwoFactorCode()), std::nullopt);
        QVERIFY(console.contains(QStringLiteral("Error getting local 2FA code: keyring unreachable")));
        QVERIFY2(!console.all().contains(staticCode), "the second-factor code reached the console");
    }
};

// The coroutines and the fake server need an event loop but no display, so a QCoreApplication is
// enough.
QTEST_GUILESS_MAIN(TestBiometricTwoFactor)
#include "tst_biometric_two_factor.moc"
