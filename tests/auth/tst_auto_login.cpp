// The automatic login and its re-authentication sheet against the fake backend: which shell
// opens, when the sheet is asked for, each way of confirming, and what giving up clears.
#include "auth/pages/auto_login_page_state.h"
#include "config/api_config.h"
#include "platform/app_directories.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"

#include "support/console_capture.h"
#include "support/fake_device_auth.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Sheet = AutoLoginModalState::Sheet;

namespace {

const QString token = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJ1c2VybmFtZSI6Im1hcmEifQ.c2ln");
// Differs from the stored token, so a test can tell a session that was renewed from one that was
// merely kept.
const QString renewedToken = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJ1c2VybmFtZSI6Im1hcmEyIn0.bmV3");
// Its space shows that the password is sent unaltered, and the text is distinctive enough to
// search for in the console output.
const QString password = QStringLiteral("Pa55 word");
// Eight digits, the length the sheet demands, and different from the two_factor_code that
// storeSession() saves. A confirmation can therefore only come from the code a test enters.
const QString code = QStringLiteral("73918462");

} // namespace

// Works on the page's state objects without widgets. A test stores a session, sets the backend's
// replies and calls start(), which creates the page state and waits for its first outcome: a
// route, the login, or the sheet. When the sheet is asked for, the test acts on modal() as the
// user would and checks the signals, the stored session and the recorded requests. Stored values
// and replies must be in place before start(), because the page begins its work as soon as it
// exists.
class TestAutoLogin : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    // Installed anew in init() and not deleted here; tests use it to choose the answer of the
    // device prompt and to read the reasons it was given.
    FakeDeviceOwnerAuth *deviceAuth = nullptr;
    std::unique_ptr<FakeServer> backend;
    std::unique_ptr<QTemporaryDir> temporary;
    std::unique_ptr<AutoLoginPageState> page;
    std::unique_ptr<QSignalSpy> routes;
    std::unique_ptr<QSignalSpy> logins;
    std::unique_ptr<QSignalSpy> sheets;

    // Fills both stores as an earlier sign-in would leave them. The user type decides which shell
    // opens, and the user id shows up again in the sheet's handle. The theme is no part of the
    // session; it is there so that the cancel test can show that display preferences go too.
    void storeSession(const QString &userType, const QString &method = QStringLiteral("email"))
    {
        fakes.secureStore->secrets.insert("auth_token", token);
        fakes.secureStore->secrets.insert("refresh_token", "refresh");
        fakes.secureStore->secrets.insert("two_factor_code", "12345678");
        fakes.preferences->setString("user_id", "41");
        fakes.preferences->setString("user_name", "Mara Demo");
        fakes.preferences->setString("user_email", "mara@example.com");
        fakes.preferences->setString("user_type", userType);
        fakes.preferences->setString("auth_method", method);
        fakes.preferences->setString("selected_theme", "Dark");
        fakes.preferences->setBoolean("is_logged_in", true);
    }
    // Starts the page and waits until it leaves or shows its sheet.
    void start()
    {
        page = std::make_unique<AutoLoginPageState>();
        // The page starts by itself, so the spies are attached straight after construction, before
        // the event loop runs again and a reply can lead to a signal.
        routes = std::make_unique<QSignalSpy>(page.get(), &AutoLoginPageState::routeRequested);
        logins = std::make_unique<QSignalSpy>(page.get(), &AutoLoginPageState::loginRequested);
        sheets = std::make_unique<QSignalSpy>(page.get(), &AutoLoginPageState::sheetRequested);
        // Any of the three signals ends the wait, so a wrong outcome shows up in the test's own
        // comparison and not as a time-out here.
        QVERIFY(waitUntil([&] { return !routes->isEmpty() || !logins->isEmpty() || !sheets->isEmpty(); }));
    }
    // The first route requested, or an empty string if there was none, so a missing navigation
    // fails a comparison instead of reading an empty list.
    QString route() const { return routes->isEmpty() ? QString() : routes->first().first().toString(); }
    AutoLoginModalState *modal() const { return page->modal(); }
    QString lastError(const QSignalSpy &errors) const { return errors.isEmpty() ? QString() : errors.last().first().toString(); }
    // Holds the check made at start as well as those that carry a code. A size of 1 therefore
    // means that no code has been sent.
    QList<FakeRequest> checks() const { return backend->requests("POST", "/api/auth/check-2fa"); }

    void protectWithSecondFactor()
    {
        // Replaces the default reply from init(). The same endpoint answers two questions: without
        // a code it says whether a second factor is on, and with one it says whether the code is
        // right.
        backend->on("POST", "/api/auth/check-2fa").handle([](const FakeRequest &request) {
            if (!request.jsonObject().contains("code"))
                return FakeResponse::json(200, QJsonObject{{"requiresTwoFA", true}});
            if (request.jsonObject().value("code") == QJsonValue(code))
                return FakeResponse::json(200, QJsonObject{{"success", true}, {"codeVerified", true}});
            return FakeResponse::json(401, QJsonObject{{"success", false}, {"message", "Invalid 2FA code"}});
        });
    }

private slots:
    void initTestCase() { AppLocalizationsDelegate::load(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void init()
    {
        fakes = FakePlatform::install();
        // Time runs at full speed by default. The time-out tests lower the scale themselves.
        fakes.clock->scale = 1.0;
        deviceAuth = FakeDeviceOwnerAuth::install();
        AppSettings::instance().resetForTesting();
        backend = std::make_unique<FakeServer>();
        backend->on("POST", "/api/auth/check-2fa").reply(200, QJsonObject{{"requiresTwoFA", false}});
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
        temporary = std::make_unique<QTemporaryDir>();
        // Cancelling empties the application's temporary directory, so each test points it into a
        // folder of its own.
        AppDirectories::setTemporaryForTesting(temporary->filePath("tmp"));
    }
    void cleanup()
    {
        // The spies go before the page they watch, and the page before the backend it talks to.
        // The directory override is lifted before the folder it points into is deleted.
        routes.reset();
        logins.reset();
        sheets.reset();
        page.reset();
        backend.reset();
        AppDirectories::setTemporaryForTesting({});
        temporary.reset();
    }

    // Only "Driver" opens the Rovento shell; another text, known or not, falls back to the main
    // one.
    void unprotectedSessionOpensTheShellOfItsUserType_data()
    {
        QTest::addColumn<QString>("userType");
        QTest::addColumn<QString>("route");
        QTest::newRow("driver") << "Driver" << "/rovento-main";
        QTest::newRow("merchant") << "Ravevidi" << "/main";
        QTest::newRow("any other text") << "Seller" << "/main";
    }
    void unprotectedSessionOpensTheShellOfItsUserType()
    {
        QFETCH(QString, userType);
        QFETCH(QString, route);
        storeSession(userType);
        // Has to exist before start(), because the lines it looks for are written during the
        // start.
        ConsoleCapture console;
        start();
        // The fetched column named route hides the method of the same name, hence this->.
        QCOMPARE(this->route(), route);
        QVERIFY(sheets->isEmpty());
        // The start must ask once only.
        QCOMPARE(checks().size(), 1);
        const FakeRequest check = checks().first();
        QCOMPARE(check.header("Authorization"), "Bearer " + token.toUtf8());
        QCOMPARE(check.header("Content-Type"), QByteArray("application/json"));
        // The mode flag sent to the backend follows the stored user type: true for the driver row,
        // false for the other two.
        QCOMPARE(check.jsonObject(), (QJsonObject{{"email", "mara@example.com"}, {"isRoventoMode", userType == "Driver"}}));
        // The texts contain characters outside ASCII, so they are read as UTF-8. The line itself
        // is the failure message, which shows which one is missing.
        for (const char *line : {"🔍🔍🔍 AUTO-LOGIN PAGE INITIATED - This should ONLY appear when app starts with existing token",
                                 "🔍 Auto-login security check: localBiometric=false", "🔍 2FA enabled status: false",
                                 "✅ No security features enabled → silent auto-login, skipping re-auth modal"})
            QVERIFY2(console.contains(QString::fromUtf8(line)), line);
        QVERIFY(console.contains(QStringLiteral("[SUCCESS] User data loaded - userType: ") + userType));
        // The token is sent in a header but must not turn up in the log.
        QVERIFY(!console.all().contains(token));
    }

    void failedCheckCountsAsNoSecondFactor_data()
    {
        QTest::addColumn<int>("status");   // 0: no answer, -1: refused connection
        QTest::addColumn<QString>("line");
        QTest::newRow("500") << 500 << "[ERROR] 2FA check failed with status: 500";
        QTest::newRow("time-out") << 0 << "[WARN] 2FA check failed (Timeout) — assuming disabled, continuing";
        QTest::newRow("malformed") << 200 << "[WARN] 2FA check failed (the answer is not a JSON object) — assuming disabled, continuing";
    }
    void failedCheckCountsAsNoSecondFactor()
    {
        QFETCH(int, status);
        QFETCH(QString, line);
        storeSession("Ravevidi");
        if (status == 0) {
            // The check gives up after its time limit, so the clock is sped up before the page
            // starts.
            fakes.clock->scale = 0.02;   // 5 s become 100 ms
            backend->on("POST", "/api/auth/check-2fa").noAnswer();
        } else if (status == 200) {
            backend->on("POST", "/api/auth/check-2fa").replyRaw(200, "<html>");
        } else {
            // The body claims that a second factor is on, yet the shell must open: with an error
            // status the body does not count.
            backend->on("POST", "/api/auth/check-2fa").reply(status, QJsonObject{{"requiresTwoFA", true}});
        }
        ConsoleCapture console;
        start();
        QCOMPARE(route(), QStringLiteral("/main"));
        QVERIFY2(console.contains(line), qPrintable(console.all()));
    }

    void unreadableKeyringLeadsToTheLoginAndKeepsTheStore()
    {
        storeSession("Ravevidi");
        // Set after storeSession(), so the token is there but cannot be read. An unreadable store
        // is not a sign-out: the user goes to the login, and both stores keep their contents for a
        // later start.
        fakes.secureStore->unreachable = true;
        start();
        QCOMPARE(logins->size(), 1);
        QVERIFY(routes->isEmpty());
        QVERIFY(fakes.preferences->contains("user_id"));
        QVERIFY(fakes.secureStore->secrets.contains("auth_token"));
    }

    void codeConfirmsTheStoredSession()
    {
        storeSession("Driver");
        protectWithSecondFactor();
        start();
        QCOMPARE(sheets->size(), 1);
        // The flags are tested for presence before they are read. Only the second factor may be
        // on, since the session has no biometric preference.
        QVERIFY(page->_securityFlags);
        QVERIFY(page->_securityFlags->hasTwoFactorEnabled);
        QVERIFY(!page->_securityFlags->biometricEnabled);
        QVERIFY(modal()->isDriver());
        // The handle is the stored user id with an @ in front.
        QCOMPARE(modal()->handle(), QStringLiteral("@41"));

        QSignalSpy errors(modal(), &AutoLoginModalState::errorShown);
        modal()->openSheet(Sheet::Code);
        modal()->setCode(QStringLiteral("1234567"));
        // waitFor runs an event loop until the coroutine has ended, so the backend's reply is
        // handled before the next line.
        QCoro::waitFor(modal()->_verify2FAOnly());
        QCOMPARE(lastError(errors), QStringLiteral("Please Enter Valid8 Digit"));
        // Seven digits are turned down on the spot: the count still shows only the check made at
        // start.
        QCOMPARE(checks().size(), 1);

        // The right length but the wrong code, so this one does reach the backend. Its message is
        // shown, and the sheet stays open for another try.
        modal()->setCode(QStringLiteral("00000000"));
        QCoro::waitFor(modal()->_verify2FAOnly());
        QCOMPARE(lastError(errors), QStringLiteral("Invalid 2FA code"));
        QCOMPARE(modal()->_sheet, Sheet::Code);
        QVERIFY(routes->isEmpty());

        modal()->setCode(code);
        QCoro::waitFor(modal()->_verify2FAOnly());
        QCOMPARE(checks().last().header("Authorization"), "Bearer " + token.toUtf8());
        // The confirming request carries the stored token and e-mail with the code, and the mode
        // flag of the driver session.
        QCOMPARE(checks().last().jsonObject(),
                 (QJsonObject{{"email", "mara@example.com"}, {"code", code}, {"isRoventoMode", true}}));
        QCOMPARE(route(), QStringLiteral("/rovento-main"));
        QVERIFY(page->_authenticated);
        QCOMPARE(fakes.secureStore->secrets.value("auth_token"), token);   // the stored session goes on
    }

    void cancelGivesTheSessionUpCompletely()
    {
        storeSession("Ravevidi");
        protectWithSecondFactor();
        // Opening for writing creates the file, and the temporary QFile closes it again at the end
        // of the statement. Together with the folder below, it gives the clean-up both a file and
        // a directory to remove.
        QVERIFY(QFile(AppDirectories::temporary() + "/receipt.pdf").open(QIODevice::WriteOnly));
        QVERIFY(QDir().mkpath(AppDirectories::temporary() + "/chat"));
        start();
        QSignalSpy done(page.get(), &AutoLoginPageState::sheetDone);
        modal()->cancel();
        // cancel() is not awaited, so the test waits for the login request that ends the clean-up
        // before it looks at the stores.
        QVERIFY(waitUntil([&] { return !logins->isEmpty(); }));
        QCOMPARE(done.size(), 1);
        QCOMPARE(fakes.haptics->events, QStringList{"light"});
        QVERIFY(routes->isEmpty());
        QVERIFY(fakes.preferences->keys().isEmpty());   // display preferences included
        QVERIFY(fakes.secureStore->secrets.isEmpty());
        // Hidden entries are counted as well; without that filter a leftover dot file would go
        // unnoticed.
        QVERIFY(QDir(AppDirectories::temporary()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        QVERIFY(!AppSettings::instance().isLoggedIn);
    }

    void switchAccountSignsOutBeforeLeaving()
    {
        storeSession("Ravevidi");
        protectWithSecondFactor();
        start();
        bool signedOutFirst = false;
        // The lambda runs inside the signal's emission and so captures the state at that moment.
        // Checking after the wait would not show whether the sign-out came before or after
        // leaving.
        connect(modal(), &AutoLoginModalState::leaveRequested, this,
                [&] { signedOutFirst = !fakes.preferences->contains("user_id") && !AppSettings::instance().userId; });
        QCoro::waitFor(modal()->switchAccount());
        QVERIFY(signedOutFirst);
        QVERIFY(waitUntil([&] { return !logins->isEmpty(); }));
        QVERIFY(fakes.preferences->keys().isEmpty());
    }

    void biometricPromptStartsBySelf_data()
    {
        // The enum travels through the table as an int and is cast back in the test.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("entered");
        QTest::newRow("passes") << int(FakeDeviceOwnerAuth::Answer::Pass) << true;
        QTest::newRow("refused") << int(FakeDeviceOwnerAuth::Answer::Refuse) << false;
    }
    void biometricPromptStartsBySelf()
    {
        QFETCH(int, answer);
        QFETCH(bool, entered);
        storeSession("Ravevidi");
        fakes.preferences->setBoolean("biometric_enabled", true);
        // The answer must be chosen before start(), because the prompt comes up without any call
        // from the test.
        deviceAuth->answer = FakeDeviceOwnerAuth::Answer(answer);
        start();
        QCOMPARE(sheets->size(), 1);
        QVERIFY(page->_securityFlags->biometricEnabled);
        // A recorded reason proves that the prompt was shown. The sheet is asked for in both rows,
        // so it alone says nothing about the prompt.
        QVERIFY(waitUntil([&] { return !deviceAuth->reasons.isEmpty(); }));
        QCOMPARE(deviceAuth->reasons.first(), QStringLiteral("Use your biometric to sign in to your account"));
        if (entered) {
            QVERIFY(waitUntil([&] { return !routes->isEmpty(); }));
            QCOMPARE(route(), QStringLiteral("/main"));
        } else {
            // Nothing signals that no navigation will follow, so the test gives a wrong one 50 ms
            // to appear. A refusal must leave the sheet usable: no route, no login, no loading
            // flag.
            QTest::qWait(50);
            QVERIFY(routes->isEmpty());
            QVERIFY(logins->isEmpty());   // the options stay
            QVERIFY(!modal()->_isLoading);
        }
    }

    void passwordRenewsTheSessionWithTheStoredUser()
    {
        storeSession("Ravevidi");
        protectWithSecondFactor();
        backend->on("POST", "/api/auth/login").handle([](const FakeRequest &request) {
            if (request.jsonObject().value("password") != QJsonValue(password))
                return FakeResponse::json(401, QJsonObject{{"message", "Wrong password"}});
            // The reply's user has a name but neither id nor e-mail. The stored values have to
            // fill the gaps, which the comparisons of the settings below check.
            return FakeResponse::json(200, QJsonObject{{"success", true}, {"token", renewedToken}, {"user", QJsonObject{{"name", "Mara D."}}}});
        });
        start();
        QSignalSpy errors(modal(), &AutoLoginModalState::errorShown);
        modal()->openSheet(Sheet::Password);
        // The result is false when the attempt fails, including an empty password that never
        // leaves the device.
        QVERIFY(!QCoro::waitFor(modal()->_authenticateWithPassword()));   // empty: nothing sent
        QVERIFY(backend->requests("POST", "/api/auth/login").isEmpty());

        modal()->setPassword(QStringLiteral("wrong one"));
        QVERIFY(!QCoro::waitFor(modal()->_authenticateWithPassword()));
        QCOMPARE(lastError(errors), QStringLiteral("Wrong password"));

        // Capturing starts only now, so the search for the password at the end covers the
        // successful attempt.
        ConsoleCapture console;
        modal()->setPassword(password);
        QVERIFY(QCoro::waitFor(modal()->_authenticateWithPassword()));
        QCOMPARE(backend->requests("POST", "/api/auth/login").last().jsonObject(),
                 (QJsonObject{{"email", "mara@example.com"}, {"password", password}, {"isRoventoMode", false}}));
        QCOMPARE(route(), QStringLiteral("/main"));
        const AppSettings &settings = AppSettings::instance();
        QCOMPARE(settings.userId, QStringLiteral("41"));                    // kept, not made up
        QCOMPARE(settings.userName, QStringLiteral("Mara D."));
        QCOMPARE(settings.userEmail, QStringLiteral("mara@example.com"));
        QCOMPARE(settings.authMethod, QStringLiteral("email"));             // no method passed
        // Unlike a confirmation by code, a password sign-in brings a new token, which must replace
        // the stored one.
        QCOMPARE(fakes.secureStore->secrets.value("auth_token"), renewedToken);
        QVERIFY(!console.all().contains(password));
    }

    void passwordAskedForASecondFactorFollowsTheStep_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("static") << "static_code";
        QTest::newRow("mailed") << "email_code";
    }
    void passwordAskedForASecondFactorFollowsTheStep()
    {
        QFETCH(QString, step);
        storeSession("Ravevidi");
        protectWithSecondFactor();
        const QJsonObject signedIn{{"success", true}, {"token", renewedToken}, {"user", QJsonObject{{"id", 41}}}};
        // The reply and the step are captured by reference, so this handler may only be called
        // while the test function is running.
        backend->on("POST", "/api/auth/login").handle([&](const FakeRequest &request) {
            if (request.jsonObject().value("twoFACode") == QJsonValue(code))
                return FakeResponse::json(200, signedIn);
            return FakeResponse::json(202, QJsonObject{{"requiresTwoFA", true}, {"step", step}, {"userId", 41}});
        });
        backend->on("POST", "/api/auth/verify-2fa").reply(200, signedIn);
        start();
        modal()->openSheet(Sheet::Password);
        modal()->setPassword(password);
        // True here means that the password was accepted, not that the user is in: the sheet moves
        // on to the code, and no route has been requested.
        QVERIFY(QCoro::waitFor(modal()->_authenticateWithPassword()));
        QCOMPARE(modal()->_sheet, Sheet::SecondFactorAfterPassword);
        QVERIFY(routes->isEmpty());

        modal()->setCode(code);
        QCoro::waitFor(modal()->_verify2FA());
        // A mailed code is confirmed at verify-2fa under the user id from the 202 reply. A static
        // code repeats the login with e-mail, password and code together, so the password has to
        // be remembered between the two sheets.
        if (step == QLatin1String("email_code")) {
            QCOMPARE(backend->requests("POST", "/api/auth/verify-2fa").first().jsonObject(),
                     (QJsonObject{{"userId", 41}, {"twoFACode", code}, {"isRoventoMode", false}}));
        } else {
            QCOMPARE(backend->requests("POST", "/api/auth/login").last().jsonObject(),
                     (QJsonObject{{"email", "mara@example.com"}, {"password", password}, {"twoFACode", code}, {"isRoventoMode", false}}));
        }
        QCOMPARE(route(), QStringLiteral("/main"));
        QCOMPARE(fakes.secureStore->secrets.value("auth_token"), renewedToken);
    }

    void failureTextsOfThePasswordAndTheCode_data()
    {
        QTest::addColumn<bool>("withCode");   // the password alone, or the password with the static code
        QTest::addColumn<int>("status");      // 0: no answer (a time-out)
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("banner");
        QTest::newRow("password, time-out") << false << 0 << QByteArray() << "Login failed: Request timeout";
        QTest::newRow("password, no JSON") << false << 200 << QByteArray("<html>")
                                           << "Login failed: The answer is not a JSON object";
        QTest::newRow("code, time-out") << true << 0 << QByteArray() << "2FA verification failed: Request timeout";
        QTest::newRow("code, no JSON") << true << 502 << QByteArray("Bad gateway")
                                       << "2FA verification failed: The answer is not a JSON object";
        // A refused code and password names the code, whatever the backend says.
        QTest::newRow("code, refused") << true << 401 << QByteArray(R"({"success":false,"message":"Invalid credentials"})")
                                       << "Invalid2fa Code";
    }
    void failureTextsOfThePasswordAndTheCode()
    {
        QFETCH(bool, withCode);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, banner);
        storeSession("Ravevidi");
        protectWithSecondFactor();
        // Kept as a function because the moment matters. The start, and with a code also the
        // password step, must succeed first. At 0.002 even the 5 s limit of the check at start
        // would shrink to 10 ms.
        const auto answerBadly = [&] {
            if (status == 0) {
                fakes.clock->scale = 0.002;   // 30 s become 60 ms
                backend->on("POST", "/api/auth/login").noAnswer();
            } else {
                backend->on("POST", "/api/auth/login").replyRaw(status, body);
            }
        };
        start();
        QSignalSpy errors(modal(), &AutoLoginModalState::errorShown);
        modal()->openSheet(Sheet::Password);
        modal()->setPassword(password);
        if (withCode) {
            // A good first answer, needed to reach the code sheet; the bad one replaces it just
            // before the code is sent.
            backend->on("POST", "/api/auth/login")
                .reply(202, QJsonObject{{"requiresTwoFA", true}, {"step", "static_code"}, {"userId", 41}});
            QVERIFY(QCoro::waitFor(modal()->_authenticateWithPassword()));
            QCOMPARE(modal()->_sheet, Sheet::SecondFactorAfterPassword);
            answerBadly();
            modal()->setCode(code);
            QCoro::waitFor(modal()->_verify2FA());
        } else {
            answerBadly();
            QVERIFY(!QCoro::waitFor(modal()->_authenticateWithPassword()));
        }
        QCOMPARE(lastError(errors), banner);
        QVERIFY(routes->isEmpty());
    }

    void webSessionWithoutTokenMustSignInAgain()
    {
        // A web sign-in's session whose token is gone: only the second factor protects it.
        storeSession("Ravevidi", "google");
        protectWithSecondFactor();
        start();
        // The token is removed only after the start, which needs it to get as far as the sheet.
        // The copy held in the settings is cleared too, so that no source for it is left.
        fakes.secureStore->secrets.remove("auth_token");
        AppSettings::instance().authToken.reset();
        QSignalSpy errors(modal(), &AutoLoginModalState::errorShown);
        modal()->setCode(code);
        QCoro::waitFor(modal()->_verify2FAOnly());
        QCOMPARE(lastError(errors), QStringLiteral("Session expired - please log in again"));
        QCOMPARE(logins->size(), 1);
        QCOMPARE(checks().size(), 1);   // the code was never sent
        // An expired session leads to the login but keeps the user's data, whereas cancelling
        // clears it.
        QVERIFY(fakes.preferences->contains("user_id"));
    }

    void longUserIdIsCut()
    {
        storeSession("Ravevidi");
        fakes.preferences->setString("user_id", QString(40, u'x'));
        protectWithSecondFactor();
        start();
        // An id of 40 characters is cut to its first 30, so the handle is 31 long with the @.
        QCOMPARE(modal()->handle(), u'@' + QString(30, u'x'));
    }

    void closedPageNavigatesNowhere()
    {
        storeSession("Ravevidi");
        // The reply is held back for 100 ms, which leaves time to close the page while its check
        // is under way.
        backend->on("POST", "/api/auth/check-2fa").delay(std::chrono::milliseconds(100)).reply(200, QJsonObject{});
        // Built by hand because start() would wait for an outcome, and here none may come. The
        // shared spies stay null, and resetting them in cleanup() does nothing.
        page = std::make_unique<AutoLoginPageState>();
        QSignalSpy anyRoute(page.get(), &AutoLoginPageState::routeRequested);
        // The request has to have arrived before the page is destroyed, or the test would only
        // show a page that never asked.
        QVERIFY(backend->waitForRequests(1));
        page.reset();
        // Longer than the reply's delay, so the late answer comes while the test is still
        // watching. A coroutine that went on using the destroyed page would show itself here.
        QTest::qWait(200);
        QVERIFY(anyRoute.isEmpty());
    }
};

// Supplies main() with the application object whose event loop the signals, the fake server and
// the awaited coroutines depend on.
QTEST_MAIN(TestAutoLogin)
#include "tst_auto_login.moc"
