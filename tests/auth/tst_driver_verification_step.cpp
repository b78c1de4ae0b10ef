// The page that ends the driver sign-up: how the code check and the resend read, the eight code
// boxes with the check they start, and the automatic sign-in that stores the new session.
#include "auth/pages/driver_registration/driver_registration_record.h"
#include "auth/pages/driver_registration/driver_step10_success_state.h"
#include "auth/pages/driver_registration/driver_success_painters.h"
#include "auth/pages/driver_registration/registration_answers.h"
#include "config/api_config.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"

#include "support/console_capture.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/http_answer.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

namespace Keys = DriverRegistrationKeys;
namespace Answers = DriverRegistrationAnswers;
using Failure = Answers::CodeFailure;

namespace {

// Used both for the record and for the search through the console output, so the test looks for
// exactly the text that was sent.
const QString secretPassword = QStringLiteral("s3cret-Pass");
const QString sessionToken = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJ1c2VybmFtZSI6ImFuYV9sIn0.c2ln");

// A record with just what this page needs: the address for the code check and the resend, the user
// name and password for the automatic sign-in.
DriverRegistrationRecord registered()
{
    DriverRegistrationRecord record;
    record.merge({{Keys::email, QStringLiteral("ana@example.com")},
                  {Keys::username, QStringLiteral("ana_l")},
                  {Keys::password, secretPassword}});
    return record;
}

// Built by hand because httpAnswer() makes answers that did arrive, with a status and a body. Here
// there is neither, only the flag and the error text.
HttpResponse timedOut()
{
    HttpResponse response;
    response.errorText = QStringLiteral("Timeout");
    response.timedOut = true;
    return response;
}

} // namespace

// Tests that need the page's state register the server's answers first and then build the state
// locally, so it is gone before cleanup() drops the server. The answer tests run without a state
// and feed ready responses straight to the reading functions.
class TestDriverVerificationStep : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    std::unique_ptr<FakeServer> backend;

    // Puts one character into each box, starting at box 0, as a driver would type. With eight
    // digits the last call starts the check by itself; with seven nothing is sent.
    void typeCode(DriverStep10SuccessState &state, const QString &digits)
    {
        for (int box = 0; box < digits.size(); ++box)
            state.setDigit(box, digits.mid(box, 1));
    }
    void acceptCode()
    {
        backend->on("POST", "/api/driver-registration/verify-code").reply(200, QJsonObject{{"success", true}});
    }
    void acceptLogin(const QJsonObject &answer)
    {
        backend->on("POST", "/api/auth/login").reply(200, answer);
    }
    // Without the user the answer still reports success and carries both tokens. That is the case
    // in which the sign-in must not be accepted on the token alone.
    static QJsonObject loginAnswer(bool withUser)
    {
        QJsonObject answer{{"success", true}, {"token", sessionToken}, {"refreshToken", "r-token"}};
        if (withUser)
            answer.insert("user", QJsonObject{{"id", 77}, {"name", "Ana Lopez"}, {"email", "ana@example.com"}});
        return answer;
    }

private slots:
    void init()
    {
        fakes = FakePlatform::install();
        // resendAndItsFailures() really lets one of these limits run out, so the scale decides how
        // long that test takes.
        fakes.clock->scale = 0.01;   // the 10 s limits become 100 ms
        AppSettings::instance().resetForTesting();
        // verifyAnswers() loads the language of its row and does not put the old one back, so
        // English is loaded again before each test.
        AppLocalizationsDelegate::load(QLocale(QLocale::English));
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
    }
    void cleanup() { backend.reset(); }

    // The language is a column because the outcome can depend on it: when the server sends no
    // message, the localised default text is what gets read.
    void verifyAnswers_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<HttpResponse>("response");
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("shown");
        QTest::newRow("accepted") << "en" << httpAnswer(200, R"({"success":true})") << int(Failure::None) << "";
        QTest::newRow("400") << "en" << httpAnswer(400, R"({"message":"nope"})") << int(Failure::Failed)
                             << "Verification failed. Please try again.";
        // The status is judged before the body, so success in a 400 answer does not count.
        QTest::newRow("400 whatever it says") << "en" << httpAnswer(400, R"({"success":true})") << int(Failure::Failed)
                                              << "Verification failed. Please try again.";
        QTest::newRow("500") << "en" << httpAnswer(500, "") << int(Failure::ServerError)
                             << "Server Error Contact Support";
        // The refusal comes with status 200, and the word Invalid in its message is what turns a
        // general failure into a wrong code.
        QTest::newRow("invalid message") << "en" << httpAnswer(200, R"({"success":false,"message":"Invalid code"})")
                                         << int(Failure::InvalidCode) << "Invalid Code Check And Try Again";
        QTest::newRow("no message: the default says Invalid")
            << "en" << httpAnswer(200, R"({"success":false})") << int(Failure::InvalidCode)
            << "Invalid Code Check And Try Again";
        // Same answer as the row above, but the German default text does not lead to InvalidCode,
        // so the failure stays general. The shown text is left empty, which skips its comparison.
        QTest::newRow("no message in German") << "de" << httpAnswer(200, R"({"success":false})") << int(Failure::Failed)
                                              << "";
        QTest::newRow("malformed") << "en" << httpAnswer(200, "{") << int(Failure::Failed)
                                   << "Verification failed. Please try again.";
        QTest::newRow("time-out") << "en" << timedOut() << int(Failure::Timeout) << "Connection Timeout Try Again";
    }
    void verifyAnswers()
    {
        QFETCH(QString, language);
        QFETCH(int, failure);
        QFETCH(QString, shown);
        // Has to come before the answer is read, since the default message is taken from the
        // language loaded at that moment.
        AppLocalizationsDelegate::load(QLocale(language));
        QFETCH(HttpResponse, response);
        const Failure read = Answers::verifyFailure(response);
        QCOMPARE(int(read), failure);
        if (!shown.isEmpty())
            QCOMPARE(Answers::verifyFailureText(read), shown);
    }

    void resendAnswers_data()
    {
        QTest::addColumn<HttpResponse>("response");
        QTest::addColumn<int>("failure");
        QTest::newRow("sent") << httpAnswer(200, R"({"success":true})") << int(Failure::None);
        QTest::newRow("refused") << httpAnswer(200, R"({"success":false})") << int(Failure::Failed);
        // The message says Invalid, but a resend has no code to be wrong, so the result is the
        // general failure.
        QTest::newRow("invalid is no code failure here") << httpAnswer(400, R"({"message":"Invalid"})") << int(Failure::Failed);
        QTest::newRow("500") << httpAnswer(500, "{}") << int(Failure::ServerError);
        QTest::newRow("time-out") << timedOut() << int(Failure::Timeout);
    }
    void resendAnswers()
    {
        QFETCH(HttpResponse, response);
        QFETCH(int, failure);
        QCOMPARE(int(Answers::resendFailure(response)), failure);
        // Does not depend on the row. It pins down that the resend has a time-out text of its own,
        // different from the "Connection Timeout Try Again" of the code check.
        QCOMPARE(Answers::resendFailureText(Failure::Timeout), QStringLiteral("Connection timeout. Please check your internet connection."));
    }

    // A digit moves the focus one box on: after 1, 2 and 3 in boxes 0 to 2 it stands on box 3.
    // Backspace there, with box 3 empty, clears box 2 and goes back to it; the return value says
    // whether the state handled the key.
    void boxesMoveTheFocusAndBackspaceStepsBack()
    {
        DriverStep10SuccessState state(registered());
        QSignalSpy focus(&state, &DriverStep10SuccessState::focusRequested);
        state.setDigit(0, QStringLiteral("1"));
        // The first digit had already moved the focus to box 1. The letter neither fills the box
        // nor moves on, so the last request is still for box 1.
        state.setDigit(1, QStringLiteral("x"));   // no digit: stays
        QCOMPARE(focus.last().first().toInt(), 1);
        state.setDigit(1, QStringLiteral("2"));
        state.setDigit(2, QStringLiteral("3"));
        QCOMPARE(state._focusedBox, 3);
        QVERIFY(state.backspaceInEmptyBox(3));
        QCOMPARE(state.digit(2), QString());
        QCOMPARE(state._focusedBox, 2);
        // No box lies before the first one, so there is nothing to step back to.
        QVERIFY(!state.backspaceInEmptyBox(0));
        QVERIFY(!state.backspaceInEmptyBox(1));   // box 1 holds its digit: the box deletes it itself
    }

    void theEighthDigitChecksTheCode()
    {
        acceptCode();
        // The code is accepted but the sign-in is refused, which lets the test follow the whole
        // path to its end without a session being stored.
        backend->on("POST", "/api/auth/login").reply(403, QJsonObject{{"message", "verify first"}});
        DriverStep10SuccessState state(registered());
        QSignalSpy errors(&state, &DriverStep10SuccessState::errorShown);
        typeCode(state, QStringLiteral("1234567"));
        QVERIFY(backend->requests().isEmpty());
        state.setDigit(7, QStringLiteral("8"));
        // With the last box filled no box is left to move to, and -1 stands for no focus.
        QCOMPARE(state._focusedBox, -1);
        QVERIFY(backend->waitForRequests(1));
        const FakeRequest sent = backend->requests().first();
        QCOMPARE(sent.path, QStringLiteral("/api/driver-registration/verify-code"));
        QCOMPARE(sent.jsonObject(), (QJsonObject{{"email", "ana@example.com"}, {"code", "12345678"}}));
        QVERIFY(!sent.hasHeader("Authorization"));
        // The checks below read the outcome of the sign-in, so they have to wait for the flag,
        // which must not fall before the sign-in has ended as well.
        QVERIFY(waitUntil([&] { return !state._isVerifying; }));
        // The login said 403: the fixed failure, nothing stored.
        QCOMPARE(errors.last().first().toString(),
                 QStringLiteral("Login failed. Please use \"Return to Login\" button to login manually."));
        QVERIFY(!fakes.secureStore->secrets.contains("auth_token"));
    }

    // The check is started by a digit in the last box, not by the number of digits. With the other
    // seven boxes empty it has to end in the error text before any request is made.
    void aDigitInTheLastBoxAloneAsksForAllEight()
    {
        DriverStep10SuccessState state(registered());
        QSignalSpy errors(&state, &DriverStep10SuccessState::errorShown);
        state.setDigit(7, QStringLiteral("5"));
        QVERIFY(waitUntil([&] { return !errors.isEmpty(); }));
        QCOMPARE(errors.first().first().toString(), QStringLiteral("Please Enter The8 Digit Code"));
        QVERIFY(backend->requests().isEmpty());
    }

    // The server holds its answer back for 50 ms, so both extra calls fall into the running check
    // and must return without sending anything.
    void oneCheckRunsAtATime()
    {
        backend->on("POST", "/api/driver-registration/verify-code").delay(std::chrono::milliseconds(50)).reply(
            400, QJsonObject{{"message", "no"}});
        DriverStep10SuccessState state(registered());
        typeCode(state, QStringLiteral("12345678"));   // the eighth digit starts one check
        state._verifyCode();
        state._verifyCode();
        // The flag is also false before a check has begun, so the wait asks for a request as well.
        QVERIFY(waitUntil([&] { return !state._isVerifying && !backend->requests().isEmpty(); }));
        // Longer than the delay of the server, to give a second check, had one been queued, the
        // time to show up in the count.
        QTest::qWait(60);
        QCOMPARE(backend->requests().size(), 1);
    }

    // Follows the whole chain: the eighth digit sends the code, its acceptance starts the sign-in,
    // the answer is stored as a session, and only then is the main page requested. That signal is
    // what the test waits for.
    void aCodeAcceptedSignsTheDriverIn()
    {
        acceptCode();
        acceptLogin(loginAnswer(true));
        DriverRegistrationRecord record = registered();
        DriverStep10SuccessState state(record);
        QSignalSpy main(&state, &DriverStep10SuccessState::mainRequested);
        QSignalSpy successes(&state, &DriverStep10SuccessState::successShown);
        ConsoleCapture console;
        typeCode(state, QStringLiteral("12345678"));
        QVERIFY(waitUntil([&] { return main.size() == 1; }));
        const QList<FakeRequest> logins = backend->requests("POST", "/api/auth/login");
        QCOMPARE(logins.size(), 1);
        QCOMPARE(logins.first().jsonObject().value("email"), QJsonValue("ana_l"));   // the user name, not the address
        QCOMPARE(logins.first().jsonObject().value("isRoventoMode"), QJsonValue(true));
        QVERIFY(!logins.first().hasHeader("Authorization"));
        QCOMPARE(fakes.secureStore->secrets.value("auth_token"), sessionToken);
        QCOMPARE(fakes.preferences->string("user_type"), std::optional(QStringLiteral("Driver")));
        // The server sends the id as the number 77, while the preferences hold it as text.
        QCOMPARE(fakes.preferences->string("user_id"), std::optional(QStringLiteral("77")));
        QCOMPARE(fakes.preferences->boolean("is_rovento_mode"), std::optional(true));
        QVERIFY(AppSettings::instance().isLoggedIn);
        QCOMPARE(successes.last().first().toString(), QStringLiteral("✅ Login successful! Welcome to Rovento!"));
        QCOMPARE(record.password(), QString());   // not needed any more
        // If a secret did turn up in the output, the failure message names just its first three
        // characters, so the test's own log does not print it in full.
        for (const QString &secret : {secretPassword, sessionToken, QStringLiteral("12345678")})
            QVERIFY2(!console.all().contains(secret), qPrintable(secret.left(3)));
    }

    // An answer with tokens but no user counts as a failed sign-in. Nothing may be stored halfway:
    // no token, no logged-in flag and no move to the main page.
    void aSignInWithoutItsUserStoresNothing()
    {
        acceptCode();
        acceptLogin(loginAnswer(false));
        DriverRegistrationRecord record = registered();
        DriverStep10SuccessState state(record);
        QSignalSpy main(&state, &DriverStep10SuccessState::mainRequested);
        QSignalSpy errors(&state, &DriverStep10SuccessState::errorShown);
        typeCode(state, QStringLiteral("12345678"));
        QVERIFY(waitUntil([&] { return !state._isVerifying && !errors.isEmpty(); }));
        QCOMPARE(main.size(), 0);
        QVERIFY(fakes.secureStore->secrets.isEmpty());
        QVERIFY(!AppSettings::instance().isLoggedIn);
        QCOMPARE(record.password(), secretPassword);   // "Return to Login" still has it to drop
    }

    // Calls the sign-in directly, without a code. With the password set to none there is nothing
    // to sign in with, so it must report one error and send no request at all.
    void missingCredentialsFailWithoutARequest()
    {
        acceptCode();
        DriverRegistrationRecord record = registered();
        record.setNone(Keys::password);
        DriverStep10SuccessState state(record);
        QSignalSpy errors(&state, &DriverStep10SuccessState::errorShown);
        QCoro::waitFor(state._performAutomaticLogin());
        QCOMPARE(errors.size(), 1);
        QVERIFY(backend->requests().isEmpty());
    }

    void resendAndItsFailures()
    {
        backend->on("POST", "/api/driver-registration/resend-verification").reply(200, QJsonObject{{"success", true}});
        DriverStep10SuccessState state(registered());
        QSignalSpy successes(&state, &DriverStep10SuccessState::successShown);
        QSignalSpy errors(&state, &DriverStep10SuccessState::errorShown);
        QCoro::waitFor(state._resendVerificationEmail());
        QCOMPARE(successes.size(), 1);
        QCOMPARE(backend->requests().first().jsonObject(), (QJsonObject{{"email", "ana@example.com"}}));
        // Registers the same route again, so the second resend meets a server that stays silent
        // and runs into its time limit, 100 ms with the scaled clock.
        backend->on("POST", "/api/driver-registration/resend-verification").noAnswer();
        QCoro::waitFor(state._resendVerificationEmail());
        QCOMPARE(errors.last().first().toString(), QStringLiteral("Connection timeout. Please check your internet connection."));
        // The flag must fall after a failure too, or the driver could not ask for another mail.
        QVERIFY(!state._isResending);
    }

    // The code would be accepted 50 ms later and lead on to the sign-in. As the state is destroyed
    // before that, neither a message nor a login request may follow.
    void leavingMidCheckShowsNothing()
    {
        backend->on("POST", "/api/driver-registration/verify-code").delay(std::chrono::milliseconds(50)).reply(
            200, QJsonObject{{"success", true}});
        auto state = std::make_unique<DriverStep10SuccessState>(registered());
        QSignalSpy errors(state.get(), &DriverStep10SuccessState::errorShown);
        QSignalSpy successes(state.get(), &DriverStep10SuccessState::successShown);
        typeCode(*state, QStringLiteral("12345678"));
        // Makes sure the check is really under way; destroying the state earlier would prove
        // nothing about a late answer.
        QVERIFY(backend->waitForRequests(1));
        state.reset();
        QTest::qWait(100);
        QCOMPARE(errors.size() + successes.size(), 0);
        QVERIFY(backend->requests("POST", "/api/auth/login").isEmpty());
    }

    // Going back to the login page by hand ends the need for the password, so its value must be
    // gone from the record once the signal has been sent.
    void returnToLoginDropsThePassword()
    {
        DriverRegistrationRecord record = registered();
        DriverStep10SuccessState state(record);
        QSignalSpy login(&state, &DriverStep10SuccessState::loginRequested);
        state.returnToLogin();
        QCOMPARE(login.size(), 1);
        QVERIFY(!record.hasValue(Keys::password));
    }

    void theCheckMarkDrawsInTwoStrokes()
    {
        // In a box of 140 the mark starts at 35, 70, a quarter across and half way down. At
        // progress 0.5 the first stroke has reached the corner at 63, 98, and at 1 the second one
        // ends at 105, 42.
        const QSizeF box(140, 140);
        QCOMPARE(CheckMarkPainter::markPath(box, 0).currentPosition(), QPointF(35, 70));
        QCOMPARE(CheckMarkPainter::markPath(box, 0.5).currentPosition(), QPointF(63, 98));
        QCOMPARE(CheckMarkPainter::markPath(box, 1).currentPosition(), QPointF(105, 42));
        // The two painters are separate objects with different progress. The pieces must not be
        // drawn from fresh random numbers each time, or they would jump sideways between frames.
        const QList<ConfettiPainter::Piece> start = ConfettiPainter(0, true).pieces(QSizeF(400, 800));
        const QList<ConfettiPainter::Piece> later = ConfettiPainter(0.5, true).pieces(QSizeF(400, 800));
        QCOMPARE(start.size(), 50);
        QCOMPARE(start.first().centre.x(), later.first().centre.x());   // same place, frame to frame
        QCOMPARE(start.first().centre.y(), -50.0);
        // At half the progress the first piece has covered half of 950 from its start at -50, so
        // it stands at 425.
        QCOMPARE(later.first().centre.y(), 0.5 * 950 - 50);
        // alphaF() returns a float, hence the 0.8f. QCOMPARE allows floats a small tolerance,
        // which takes up the rounding of the integer channels inside QColor.
        QCOMPARE(start.first().color.alphaF(), 0.8f);
    }
};

QTEST_MAIN(TestDriverVerificationStep)
#include "tst_driver_verification_step.moc"
