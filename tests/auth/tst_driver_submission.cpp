// The review, signature and submission step of the driver sign-up: the signature's name, the
// posted copy of the record, how refused and failed submissions read in three languages, and
// the submission against the fake backend.
#include "auth/pages/driver_registration/driver_registration_record.h"
#include "auth/pages/driver_registration/driver_step9_verification_state.h"
#include "auth/pages/driver_registration/registration_answers.h"
#include "config/api_config.h"
#include "shared/services/app_localizations.h"

#include "support/console_capture.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

namespace Keys = DriverRegistrationKeys;
namespace Answers = DriverRegistrationAnswers;

namespace {

// Held in one constant because the submission test looks for the same text twice: it must be in
// the posted body and must not be in the console output.
const QString secretPassword = QStringLiteral("s3cret-Pass");

// The values are picked for the tests below: the double blank in the first name for the signature
// comparison, the one-digit month and day for the date rewriting, and the null image path to show
// that nulls are posted too.
DriverRegistrationRecord filledRecord()
{
    DriverRegistrationRecord record;
    record.merge({{Keys::firstName, QStringLiteral("Ana  Maria")},
                  {Keys::lastName, QStringLiteral("Lopez")},
                  {Keys::birthdate, QStringLiteral("3/7/1990")},
                  {Keys::email, QStringLiteral("ana@example.com")},
                  {Keys::username, QStringLiteral("ana_l")},
                  {Keys::password, secretPassword},
                  {Keys::isSingleDriver, true},
                  {Keys::frontImagePath, QJsonValue(QJsonValue::Null)}});
    return record;
}

// Builds an answer without a server, for calling submissionFailure directly.
HttpResponse answer(int status, const QByteArray &body)
{
    HttpResponse response;
    response.status = status;
    response.body = body;
    return response;
}

} // namespace

// The first tests call the answer helpers directly; the later ones drive
// DriverStep9VerificationState and watch its signals, the record and the requests at the fake
// backend.
class TestDriverSubmission : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    std::unique_ptr<FakeServer> backend;

    // Fills in everything the check asks for. The name has extra blanks on purpose: it still
    // matches "ANA MARIA LOPEZ" once normalized. Call it once, on a state whose record holds no
    // agreements yet, since the two agreements are toggled and not set.
    static void sign(DriverStep9VerificationState &state)
    {
        state.setSignature(QStringLiteral(" ANA MARIA  LOPEZ "));
        state.toggleTerms();
        state.togglePrivacy();
    }

private slots:
    void init()
    {
        fakes = FakePlatform::install();
        fakes.clock->scale = 0.01;   // the 30 s limit becomes 300 ms
        // English is loaded again before each row because failures() switches the language, and
        // later tests compare English messages.
        AppLocalizationsDelegate::load(QLocale(QLocale::English));
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
    }
    void cleanup() { backend.reset(); }

    void names_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "Ana" << "Lopez" << "ANA LOPEZ";
        QTest::newRow("blanks around") << "  Ana " << " Lopez  " << "ANA LOPEZ";
        // Runs of blanks inside a name collapse to one, so a name stored with a double blank can
        // still be signed normally.
        QTest::newRow("double blank inside") << "Ana  Maria" << "Lopez" << "ANA MARIA LOPEZ";
        QTest::newRow("tab and newline") << "Ana\t" << "\nLopez" << "ANA LOPEZ";
        // An empty part adds no blank, so the result is "ANA" without a trailing space.
        QTest::newRow("first only") << "Ana" << "" << "ANA";
        QTest::newRow("none") << "" << "" << "";
    }
    void names()
    {
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QString, expected);
        QCOMPARE(Answers::expectedSignatureName(first, last), expected);
        // Does not depend on the row. It shows that a typed name gets the same trimming,
        // collapsing and upper-casing, which makes the two sides comparable.
        QCOMPARE(Answers::normalizedName(QStringLiteral("  ana   maria lopez ")), QStringLiteral("ANA MARIA LOPEZ"));
    }

    // The columns hold QJsonValue and not QString, so that null can be told apart from an empty
    // string.
    void birthdates_data()
    {
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<QJsonValue>("sent");
        // The month comes first: 3/7/1990 splits into 3, 7 and 1990, is padded to two digits and
        // becomes 1990-03-07.
        QTest::newRow("one-digit parts") << QJsonValue("3/7/1990") << QJsonValue("1990-03-07");
        QTest::newRow("two-digit parts") << QJsonValue("03/07/1990") << QJsonValue("1990-03-07");
        QTest::newRow("already iso") << QJsonValue("1990-03-07") << QJsonValue("1990-03-07");
        // Without exactly three parts between slashes the value passes through unchanged, and the
        // same holds for ISO dates, empty text and null.
        QTest::newRow("two parts") << QJsonValue("03/1990") << QJsonValue("03/1990");
        QTest::newRow("four parts") << QJsonValue("1/2/3/4") << QJsonValue("1/2/3/4");
        QTest::newRow("empty") << QJsonValue("") << QJsonValue("");
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << QJsonValue(QJsonValue::Null);
    }
    void birthdates()
    {
        QFETCH(QJsonValue, stored);
        QFETCH(QJsonValue, sent);
        QCOMPARE(Answers::submittedBirthdate(stored), sent);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("shown");
        // A duplicate is recognized by the message text and not by the status: rows with 409, 400
        // and even 200 give the translated "already taken" sentences, and the key named in the
        // message picks between username and e-mail.
        QTest::newRow("taken name") << "en" << 409 << QByteArray(R"({"message":"Duplicate entry 'ana' for key 'username'"})")
                                    << "This username is already taken. Please choose a different username.";
        QTest::newRow("taken e-mail de") << "de" << 409 << QByteArray(R"({"message":"Duplicate entry for key 'email'"})")
                                         << "Diese E-Mail-Adresse ist bereits registriert. Bitte verwenden Sie eine andere E-Mail-Adresse.";
        QTest::newRow("taken name es") << "es" << 400 << QByteArray(R"({"message":"Duplicate entry x for username"})")
                                       << "Este nombre de usuario ya está en uso. Elige otro nombre de usuario.";
        QTest::newRow("taken e-mail on 200 es")
            << "es" << 200 << QByteArray(R"({"success":false,"message":"Duplicate entry for email"})")
            << "Este correo electrónico ya está registrado. Usa otro correo electrónico.";
        // A message about the username that is not a duplicate is shown as the server wrote it,
        // untranslated.
        QTest::newRow("username words shown") << "en" << 400 << QByteArray(R"({"message":"username too short"})")
                                              << "username too short";
        // Other server messages are replaced by the status code, so internal wording such as an
        // SQL state does not reach the driver.
        QTest::newRow("other words hidden") << "en" << 400 << QByteArray(R"({"message":"SQL state 42"})")
                                            << "Server error: 400";
        QTest::newRow("html page") << "en" << 502 << QByteArray("<html>Bad gateway</html>") << "Server error: 502";
        QTest::newRow("no message") << "en" << 500 << QByteArray("{}") << "Server error: 500";
        // Status 200 alone is not a success: without a true "success" the translated general
        // failure text is given.
        QTest::newRow("200 without success") << "de" << 200 << QByteArray("{}") << "Registrierung fehlgeschlagen";
        QTest::newRow("200 not json") << "en" << 200 << QByteArray("ok")
                                      << "FormatException: the answer is not a JSON object";
    }
    void failures()
    {
        QFETCH(QString, language);
        // Must come before submissionFailure, which words its result in the language loaded at
        // that time.
        AppLocalizationsDelegate::load(QLocale(language));
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, shown);
        const std::optional<QString> failure = Answers::submissionFailure(answer(status, body));
        // Guards the dereference below: an empty optional means that the submission succeeded.
        QVERIFY(failure);
        QCOMPARE(*failure, shown);
        QCOMPARE(Answers::submissionFailure(answer(200, R"({"success":true})")), std::nullopt);
    }

    // A failed check marks each open card but shows a single message, and leaves both the server
    // and the record untouched.
    void checksMarkEveryCardAndSendNothing()
    {
        DriverRegistrationRecord record = filledRecord();
        DriverStep9VerificationState state(record);
        QSignalSpy errors(&state, &DriverStep9VerificationState::errorShown);
        // Blocks until the coroutine has finished while the event loop keeps running, so its
        // results can be read on the next line.
        QCoro::waitFor(state._validateAndContinue());
        QVERIFY(state._signatureError && state._termsError && state._privacyError);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().first().toString(), QStringLiteral("Please enter your full name as signature"));
        // Clears its own error only; the privacy card stays marked until its box is toggled.
        state.toggleTerms();
        QVERIFY(!state._termsError && state._privacyError);

        // The middle name is missing, so this is a mismatch and not an empty signature. The
        // message names the normalized form, "ANA MARIA LOPEZ", although the record holds a double
        // blank. The privacy box is still open here, but the signature is reported first.
        state.setSignature(QStringLiteral("ANA LOPEZ"));
        QCoro::waitFor(state._validateAndContinue());
        QCOMPARE(errors.last().first().toString(),
                 QStringLiteral("Signature must match your registered name: ANA MARIA LOPEZ"));
        QVERIFY(backend->requests().isEmpty());
        QVERIFY(!record.hasValue(Keys::signatureName));
    }

    void theWholeRecordGoesOutWithTheBirthdateRewritten()
    {
        backend->on("POST", "/api/driver-registration/complete-registration").reply(200, QJsonObject{{"success", true}});
        DriverRegistrationRecord record = filledRecord();
        DriverStep9VerificationState state(record);
        QSignalSpy submitted(&state, &DriverStep9VerificationState::submitted);
        QSignalSpy sheet(&state, &DriverStep9VerificationState::loadingSheetRequested);
        QSignalSpy sheetClosed(&state, &DriverStep9VerificationState::loadingSheetCloseRequested);
        sign(state);
        // Started before the submission so that it catches what is printed while the record is
        // checked and sent.
        ConsoleCapture console;
        QCoro::waitFor(state._validateAndContinue());
        QCOMPARE(submitted.size(), 1);
        QCOMPARE(sheet.size(), 1);
        // One close request for one opened sheet: a missing one would leave the loading sheet on
        // screen.
        QCOMPARE(sheetClosed.size(), 1);

        const QList<FakeRequest> sent = backend->requests();
        QCOMPARE(sent.size(), 1);
        QVERIFY(!sent.first().hasHeader("Authorization"));
        QCOMPARE(sent.first().header("Content-Type"), QByteArray("application/json"));
        const QJsonObject body = sent.first().jsonObject();
        // The date is rewritten in the posted copy alone; the record is checked further down and
        // still has 3/7/1990.
        QCOMPARE(body.value("birthdate"), QJsonValue("1990-03-07"));
        QCOMPARE(body.value("password"), QJsonValue(secretPassword));
        QCOMPARE(body.value("isSingleDriver"), QJsonValue(true));
        QCOMPARE(body.value("frontImagePath"), QJsonValue(QJsonValue::Null));
        QCOMPARE(body.value("signatureName"), QJsonValue(" ANA MARIA  LOPEZ "));   // as typed
        QCOMPARE(body.value("agreeTermsConditions"), QJsonValue(true));
        // The point shows that the time is sent with fractions of a second.
        QVERIFY(body.value("agreedAt").toString().contains(u'.'));
        // The posted body has the same keys as the record, which by now includes the signature and
        // agreement keys, so nothing is dropped or added on the way out.
        QCOMPARE(body.keys(), record.toJson().keys());
        QCOMPARE(record.birthdate(), QStringLiteral("3/7/1990"));   // the record keeps its form
        QVERIFY(!console.all().contains(secretPassword));
        // Shows that the capture did receive output. Without this the password check above would
        // also pass on an empty console.
        QVERIFY(console.all().contains(QStringLiteral("ANA MARIA LOPEZ")));
    }

    void failuresKeepTheDriverOnTheStep_data()
    {
        QTest::addColumn<int>("kind");   // 0 refused, 1 malformed, 2 time-out
        QTest::addColumn<QString>("shown");
        QTest::newRow("refused") << 0 << "This email is already registered. Please use a different email.";
        QTest::newRow("malformed") << 1 << "FormatException: the answer is not a JSON object";
        QTest::newRow("time-out") << 2 << "Connection timeout. Please try again.";
    }
    void failuresKeepTheDriverOnTheStep()
    {
        QFETCH(int, kind);
        // Kept by reference because the kind of answer is chosen below, and it has to be set on
        // the registered route itself.
        FakeRoute &route = backend->on("POST", "/api/driver-registration/complete-registration");
        if (kind == 0)
            route.reply(409, QJsonObject{{"success", false}, {"message", "Duplicate entry for key 'email'"}});
        else if (kind == 1)
            route.replyRaw(200, "{\"success\":tru");
        else
            route.noAnswer();
        DriverRegistrationRecord record = filledRecord();
        DriverStep9VerificationState state(record);
        QSignalSpy errors(&state, &DriverStep9VerificationState::errorShown);
        QSignalSpy submitted(&state, &DriverStep9VerificationState::submitted);
        QSignalSpy sheetClosed(&state, &DriverStep9VerificationState::loadingSheetCloseRequested);
        sign(state);
        QCoro::waitFor(state._validateAndContinue());
        QCOMPARE(submitted.size(), 0);
        // The sheet is closed on refusal, malformed answer and time-out alike, so the driver can
        // get back to the form.
        QCOMPARE(sheetClosed.size(), 1);
        QCOMPARE(errors.size(), 1);
        QFETCH(QString, shown);
        QCOMPARE(errors.first().first().toString(), shown);
        // The flag must be cleared after a failure so that it does not stay set for the next try.
        QVERIFY(!state._isSubmitting);
        // The passed check's keys stay for the next try.
        QCOMPARE(record.signatureName(), QStringLiteral(" ANA MARIA  LOPEZ "));
        QVERIFY(record.agreePrivacyPolicy());
    }

    void leavingMidRequestShowsNothing()
    {
        backend->on("POST", "/api/driver-registration/complete-registration").delay(std::chrono::milliseconds(100)).reply(
            200, QJsonObject{{"success", true}});
        DriverRegistrationRecord record = filledRecord();
        // Held by pointer so that it can be destroyed while its request is still open.
        auto state = std::make_unique<DriverStep9VerificationState>(record);
        QSignalSpy submitted(state.get(), &DriverStep9VerificationState::submitted);
        QSignalSpy errors(state.get(), &DriverStep9VerificationState::errorShown);
        sign(*state);
        // Started without waiting for the returned task: the coroutine runs up to the request and
        // is then suspended there.
        state->_validateAndContinue();
        QVERIFY(backend->waitForRequests(1));
        state.reset();
        // Outlasts the 100 ms delay, so the answer arrives while the event loop runs and would
        // show up in the spies if the destroyed state still reacted.
        QTest::qWait(200);
        QCOMPARE(submitted.size(), 0);
        QCOMPARE(errors.size(), 0);
    }

    void restoresTheLastPassedCheck()
    {
        DriverRegistrationRecord record = filledRecord();
        // The privacy key is left out on purpose, to show that a missing agreement is restored as
        // not agreed.
        record.merge({{Keys::signatureName, QStringLiteral("ANA")}, {Keys::agreeTermsConditions, true}});
        DriverStep9VerificationState state(record);
        // The stored text is restored as it is, although "ANA" would not match the registered
        // name; the comparison is left to the next check.
        QCOMPARE(state._signature, QStringLiteral("ANA"));
        QVERIFY(state._termsAgreed);
        QVERIFY(!state._privacyAgreed);
        QVERIFY(!state._currentDate.isEmpty());
        QCOMPARE(state._currentDateTime, state._currentDate + QStringLiteral(" - ") + state._currentTime);
        UpperCaseTextFormatter upper;
        // The text changes to upper case, accented letters included, while the cursor stays at 3,
        // so typing in the middle of the name does not make it jump.
        QCOMPARE(upper.formatEditUpdate({}, {QStringLiteral("ana lópez"), 3}), (TextEditingValue{QStringLiteral("ANA LÓPEZ"), 3}));
    }
};

QTEST_MAIN(TestDriverSubmission)
#include "tst_driver_submission.moc"
