// Password reset from the sign-in screen: three sheets, three requests, nobody signed in.
#include "auth/pages/login_page_state.h"
#include "config/api_config.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"

#include "support/fake_platform.h"
#include "support/fake_server.h"

#include <QSignalSpy>
#include <QTest>

using Sheet = LoginPageState::Sheet;

// Drives LoginPageState through the password reset against a fake backend and checks the open
// sheet, the banners and the requests sent. The state carries the address and then the code from
// one sheet to the next, so a test that starts at a later sheet first goes through the earlier
// ones with reachSheet(). init() and cleanup() run around each test and each data row, so
// registered replies, recorded requests and spied signals never carry over. Coroutines are run to
// their end with QCoro::waitFor, except where a test has to look at the state while one is still
// pending.
class TestPasswordReset : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    std::unique_ptr<FakeServer> backend;
    std::unique_ptr<LoginPageState> state;
    std::unique_ptr<QSignalSpy> errors;
    std::unique_ptr<QSignalSpy> successes;

    // An empty string stands for "no error yet", because last() must not be called on an empty
    // list.
    QString lastError() const { return errors->isEmpty() ? QString() : errors->last().first().toString(); }

    // Opens sheet 1, 2 or 3, the earlier ones accepted.
    void reachSheet(int sheet)
    {
        // Both replies are registered even for sheet 1, so a request that slips past an input
        // check is answered and recorded. A test that needs another reply registers it after this
        // helper.
        backend->on("POST", "/api/auth/forgot-password").reply(200, QJsonObject{{"success", true}});
        backend->on("POST", "/api/auth/verify-reset-code").reply(200, QJsonObject{{"success", true}});
        state->_showForgotPasswordModal();
        // Sheet 3 meets this condition and the next one, so it sends the address first and then
        // the code.
        if (sheet >= 2)
            QCoro::waitFor(state->_sendResetCode(QStringLiteral("Mara@Example.com")));
        if (sheet >= 3)
            QCoro::waitFor(state->_verifyResetCode(QStringLiteral("12345678")));
        // Indexed from zero: sheet 3 reads reached[2], the new password sheet.
        const Sheet reached[] = {Sheet::ForgotPassword, Sheet::VerifyResetCode, Sheet::NewPassword};
        QCOMPARE(state->_sheet, reached[sheet - 1]);
    }

private slots:
    // The banners are compared as English text, so the locale is fixed once before the first test.
    void initTestCase() { AppLocalizationsDelegate::load(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // The order matters: the server must exist before its origin can become the base URL, and the
    // spies need the state they connect to.
    void init()
    {
        fakes = FakePlatform::install();
        // At a tenth of real time the pause takes about 30 ms.
        fakes.clock->scale = 0.1;   // the 300 ms between the sheets
        AppSettings::instance().resetForTesting();
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
        state = std::make_unique<LoginPageState>();
        errors = std::make_unique<QSignalSpy>(state.get(), &LoginPageState::errorShown);
        successes = std::make_unique<QSignalSpy>(state.get(), &LoginPageState::successShown);
    }
    void cleanup()
    {
        // Taken down in reverse: the spies before the state they watch, the state before the
        // server it talks to.
        errors.reset();
        successes.reset();
        state.reset();
        backend.reset();
    }

    void threeSheetsResetThePassword()
    {
        // Values of the sign-in form itself. The identifier is compared again at the end to show
        // that the reset leaves it alone.
        state->setLoginMode(1);
        state->setIdentifier(QStringLiteral("typed before"));
        // Status 200 with an empty object is enough for the first request. The second does read
        // "success", as the refused rows further down show.
        backend->on("POST", "/api/auth/forgot-password").reply(200, QJsonObject{});
        backend->on("POST", "/api/auth/verify-reset-code").reply(200, QJsonObject{{"success", true}});
        backend->on("POST", "/api/auth/reset-password").reply(200, QJsonObject{{"success", true}});
        QSignalSpy sheets(state.get(), &LoginPageState::sheetChanged);

        state->_showForgotPasswordModal();
        QCOMPARE(state->_sheet, Sheet::ForgotPassword);
        QCoro::waitFor(state->_sendResetCode(QStringLiteral("  Mara@Example.com ")));
        QCOMPARE(state->_sheet, Sheet::VerifyResetCode);
        QCOMPARE(state->_resetEmail, QStringLiteral("Mara@Example.com"));   // trimmed, capitals kept

        // The blanks around the code are removed before it is checked and sent: the bodies below
        // hold eight bare digits.
        QCoro::waitFor(state->_verifyResetCode(QStringLiteral(" 12345678 ")));
        QCOMPARE(state->_sheet, Sheet::NewPassword);
        // Unlike the address and the code, the password keeps its outer blanks, and all ten
        // characters arrive in the third body.
        QCoro::waitFor(state->_resetPassword(QStringLiteral(" new pass "), QStringLiteral(" new pass ")));
        QCOMPARE(state->_sheet, Sheet::None);
        QCOMPARE(successes->last().first().toString(),
                 QStringLiteral("Password reset successful! Please login with your new password."));
        // Open 1, close, open 2, close, open 3, close.
        QCOMPARE(sheets.size(), 6);

        const QList<FakeRequest> sent = backend->requests();
        QCOMPARE(sent.size(), 3);
        for (const FakeRequest &request : sent) {
            QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
            // The settings were reset in init(), so there is no session whose token could be
            // attached.
            QVERIFY(!request.hasHeader("Authorization"));
        }
        QCOMPARE(sent[0].jsonObject(), (QJsonObject{{"email", "Mara@Example.com"}, {"isRoventoMode", true}}));
        QCOMPARE(sent[1].jsonObject(),
                 (QJsonObject{{"email", "Mara@Example.com"}, {"code", "12345678"}, {"isRoventoMode", true}}));
        // The last request repeats the address and the code, so the state has to keep both until
        // the third sheet is done.
        QCOMPARE(sent[2].jsonObject(), (QJsonObject{{"email", "Mara@Example.com"}, {"code", "12345678"},
                                                    {"newPassword", " new pass "}, {"isRoventoMode", true}}));
        // Nobody is signed in, and the page's own fields are untouched.
        QVERIFY(!AppSettings::instance().isLoggedIn);
        QCOMPARE(state->_identifier, QStringLiteral("typed before"));
        QVERIFY(!state->_isLoading);
        QVERIFY(errors->isEmpty());
    }

    void invalidInputIsRefusedBeforeAnyRequest_data()
    {
        QTest::addColumn<int>("sheet");   // 1, 2 or 3
        QTest::addColumn<QString>("first");
        // The repeated password of sheet 3; the other sheets ignore it.
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("banner");
        // This address has an @ but no dot, and the third row has dots but no @, so each of the
        // two conditions is tested alone.
        QTest::newRow("address without dot") << 1 << "mara@example" << "" << "Please enter your email address";
        QTest::newRow("address of blanks") << 1 << "   " << "" << "Please enter your email address";
        QTest::newRow("address without @") << 1 << "mara.example.com" << "" << "Please enter your email address";
        QTest::newRow("seven digits") << 2 << "1234567" << "" << "Please Enter The8 Digit Code";
        // The two entries are equal, so only the length can be refused. In the next row both have
        // eight characters and differ in the last one.
        QTest::newRow("seven characters") << 3 << "1234567" << "1234567" << "Password must be at least 8 characters";
        QTest::newRow("not matching") << 3 << "12345678" << "12345679" << "Passwords do not match";
    }
    void invalidInputIsRefusedBeforeAnyRequest()
    {
        QFETCH(int, sheet);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, banner);
        reachSheet(sheet);
        // Reaching sheet 2 costs one request and sheet 3 two. They are forgotten here, or the
        // final check for an empty list would fail.
        backend->clearRequests();
        if (sheet == 1)
            QCoro::waitFor(state->_sendResetCode(first));
        else if (sheet == 2)
            QCoro::waitFor(state->_verifyResetCode(first));
        else
            QCoro::waitFor(state->_resetPassword(first, second));
        QCOMPARE(lastError(), banner);
        QVERIFY(backend->requests().isEmpty());
    }

    void rejectedRequestsKeepTheSheet_data()
    {
        QTest::addColumn<int>("sheet");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("banner");
        QTest::newRow("1: 404") << 1 << 404 << QByteArray("{}") << "Failed to send reset code. Please try again.";
        QTest::newRow("2: 200, refused, no message") << 2 << 200 << QByteArray(R"({"success":false})") << "Invalid or expired code";
        QTest::newRow("2: 200, refused, message") << 2 << 200 << QByteArray(R"({"success":false,"message":"Expired"})")
                                                  << "Expired";
        // With status 400 the fixed text appears even though the body has a message; the row above
        // shows a message being used with status 200.
        QTest::newRow("2: 400") << 2 << 400 << QByteArray(R"({"message":"ignored"})") << "Invalid or expired code";
        // An unreadable body takes the "Error: " path instead of counting as a refused code.
        QTest::newRow("2: malformed") << 2 << 200 << QByteArray("<html>") << "Error: The answer is not a JSON object";
        QTest::newRow("3: 200, refused, no message") << 3 << 200 << QByteArray(R"({"success":false})") << "Failed to reset password";
        QTest::newRow("3: 500") << 3 << 500 << QByteArray("{}") << "Failed to reset password";
    }
    void rejectedRequestsKeepTheSheet()
    {
        QFETCH(int, sheet);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, banner);
        const QString paths[] = {"/api/auth/forgot-password", "/api/auth/verify-reset-code", "/api/auth/reset-password"};
        reachSheet(sheet);
        // Must follow reachSheet(), which registers accepting replies for the first two paths. The
        // later registration replaces the earlier one.
        backend->on("POST", paths[sheet - 1]).replyRaw(status, body);
        const Sheet open = state->_sheet;
        // The input passes the local checks on every sheet, so the banner comes from the answer.
        if (sheet == 1)
            QCoro::waitFor(state->_sendResetCode(QStringLiteral("mara@example.com")));
        else if (sheet == 2)
            QCoro::waitFor(state->_verifyResetCode(QStringLiteral("12345678")));
        else
            QCoro::waitFor(state->_resetPassword(QStringLiteral("12345678"), QStringLiteral("12345678")));
        QCOMPARE(lastError(), banner);
        QCOMPARE(state->_sheet, open);
        // With the sheet still open and no longer busy, the user can try again.
        QVERIFY(!state->_sheetBusy);
    }

    void transportFailureShowsItsDescription()
    {
        // Replaces the address set in init() with a port where nothing listens, so the request
        // ends without any HTTP status.
        ApiConfig::setBaseUrlForTesting(QStringLiteral("http://127.0.0.1:%1").arg(FakeServer::closedPort()));
        state->_showForgotPasswordModal();
        QCoro::waitFor(state->_sendResetCode(QStringLiteral("mara@example.com")));
        // Only the prefix is compared, because the rest is the network layer's own wording.
        QVERIFY2(lastError().startsWith(QStringLiteral("Error: ")), qPrintable(lastError()));
        QCOMPARE(state->_sheet, Sheet::ForgotPassword);
        QVERIFY(!state->_sheetBusy);
    }

    void sheetIsBusyWhileItsRequestRuns()
    {
        // The delay keeps the first request open long enough for the second call to meet it.
        backend->on("POST", "/api/auth/forgot-password").delay(std::chrono::milliseconds(100)).reply(200, QJsonObject{});
        state->_showForgotPasswordModal();
        // Not awaited: the coroutine runs up to its first suspension and returns, so the busy flag
        // is already set on the next line.
        auto running = state->_sendResetCode(QStringLiteral("mara@example.com"));
        QVERIFY(state->_sheetBusy);
        QCoro::waitFor(state->_sendResetCode(QStringLiteral("mara@example.com")));   // ignored meanwhile
        // Finishes the first call before cleanup() destroys the state.
        QCoro::waitFor(running);
        QCOMPARE(backend->requests().size(), 1);
        QVERIFY(!state->_sheetBusy);
    }

    void cancelEndsTheFlowAndTheNextStartsAtTheFirstSheet()
    {
        backend->on("POST", "/api/auth/forgot-password").reply(200, QJsonObject{});
        state->_showForgotPasswordModal();
        QCoro::waitFor(state->_sendResetCode(QStringLiteral("mara@example.com")));
        QCOMPARE(state->_sheet, Sheet::VerifyResetCode);
        state->sheetClosed();
        QCOMPARE(state->_sheet, Sheet::None);
        state->_showForgotPasswordModal();
        QCOMPARE(state->_sheet, Sheet::ForgotPassword);
        // The address of the abandoned run must not reach the new one.
        QVERIFY(state->_resetEmail.isEmpty());
    }

    void sheetClosedDuringThePauseStaysClosed()
    {
        // Real time makes the pause last its full 300 ms, which leaves room to act inside it.
        fakes.clock->scale = 1.0;
        backend->on("POST", "/api/auth/forgot-password").reply(200, QJsonObject{});
        state->_showForgotPasswordModal();
        auto running = state->_sendResetCode(QStringLiteral("mara@example.com"));
        // The request has been received and the busy flag is down, but the next sheet is not open
        // yet: this is the pause. The flag goes up as soon as the call starts, so the condition
        // cannot hold too early.
        QVERIFY(waitUntil([&] { return !backend->requests().isEmpty() && !state->_sheetBusy; }));
        state->_showForgotPasswordModal();   // the user opened the reset again meanwhile
        // The first run now wakes from its pause. It has to notice that its sheet was replaced, or
        // it would put the code sheet over the newly opened first one.
        QCoro::waitFor(running);
        QCOMPARE(state->_sheet, Sheet::ForgotPassword);
    }
};

// The requests and timers need an event loop, hence a main function with an application object.
QTEST_MAIN(TestPasswordReset)
#include "tst_password_reset.moc"
