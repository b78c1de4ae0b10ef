// The driver sign-up's routes on the development server: the submission (refusals, under-18,
// no account twice, the server's own tax record), the e-mailed code with its resend, and one
// new driver from the submission to the signed-in driver shell.
#include "auth/pages/driver_registration/driver_registration_record.h"
#include "auth/pages/driver_registration/driver_step10_success_state.h"
#include "auth/pages/driver_registration/driver_step9_verification_state.h"
#include "dev_seed.h"
#include "routes/driver_registration_store.h"
#include "shared/services/app_settings.h"
#include "support/console_capture.h"
#include "support/dev_server_fixture.h"

#include <QDate>
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;
namespace Keys = DriverRegistrationKeys;

namespace {

// The three steps of the sign-up on the server: the submission makes the account and mails a code,
// the second route takes that code, and the third mails another one while the account is still
// unverified.
const QString completePath = u"/api/driver-registration/complete-registration"_s;
const QString verifyPath = u"/api/driver-registration/verify-code"_s;
const QString resendPath = u"/api/driver-registration/resend-verification"_s;
// Used for the request bodies, for the login attempt and for the walk through the sign-up pages,
// and finally searched for in the console output. It has to stay within the server's own rule of
// at least 6 characters, or the tests that expect 200 get 400.
const QString newPassword = u"Road-Runner-77"_s;

// A submission that the server accepts as it stands, so a test can spoil one key and know that
// this key caused the answer. Name and e-mail are parameters because the server refuses a second
// account with either of them. The last two entries are claims by the client, which the server is
// expected not to take over.
QJsonObject application(const QString &username = u"new_driver"_s, const QString &email = u"new.driver@example.com"_s)
{
    return QJsonObject{{"firstName", "Nora"},
                       {"lastName", "Road"},
                       {"birthdate", "1990-03-07"},
                       {"email", email},
                       {"username", username},
                       {"password", newPassword},
                       {"country", "Germany"},
                       {"agreeTermsConditions", true},
                       {"agreePrivacyPolicy", true},
                       {"taxFormStatus", "completed"},
                       {"faceVerified", true}};
}

} // namespace

// Nearly all the tests submit the same new_driver, so they rely on a restarted server whose seed
// does not hold that account. init() and cleanup() give them this by starting and stopping the
// fixture around each test.
class TestDevServerDriverRegistration : public QObject {
    Q_OBJECT

private:
    DevServerFixture dev;

    // Reads the server's seed directly and not by a route, so that a test can look at stored
    // fields such as the tax status. The result is empty when no account has the name; the tests
    // that dereference it first compare the submission's status with 200.
    std::optional<QJsonObject> account(const QString &username) const { return dev.seed().findAccount(username); }

private slots:
    void init()
    {
        // When this check fails, Qt Test leaves out the test function and reports the fixture's
        // error text, so no test runs against a server that did not start. The tests read the
        // codes of the started server through dev.mailedCode().
        QVERIFY2(dev.start({.clockScale = 1.0, .resetApiConfig = true, .outbox = true}), qPrintable(dev.errorString()));
    }
    void cleanup() { dev.stop(); }

    void refusals_data()
    {
        // Each row names one key of application() and the value that replaces it; the other keys
        // keep their accepted values.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // The eighteenth birthday of this applicant is tomorrow. Worked out from today's date, so
        // the row stays on the edge whenever the test runs; exactlyEighteenPasses() covers the day
        // after.
        const QString under18 = QDate::currentDate().addYears(-18).addDays(1).toString(Qt::ISODate);
        QTest::newRow("under 18 by a day") << "birthdate" << QJsonValue(under18) << 400 << "Drivers must be at least 18 years old";
        // The server reads ISO dates, and a text that is not one gets the same answer as an
        // applicant who is too young. The sign-up pages hold the date in the form used here, as
        // the record in aNewDriverEndsSignedIn() shows.
        QTest::newRow("not a date") << "birthdate" << QJsonValue("03/07/1990") << 400 << "Drivers must be at least 18 years old";
        QTest::newRow("taken name") << "username" << QJsonValue("demo-driver") << 409 << "Duplicate entry for key 'users.username'";
        // Written partly in capitals on purpose: the seeded address is in small letters, so the
        // server must compare without regard to case to find it taken.
        QTest::newRow("taken e-mail") << "email" << QJsonValue("DRIVER@demo.penvira.test") << 409
                                      << "Duplicate entry for key 'users.email'";
        // Five characters, one below the limit.
        QTest::newRow("short password") << "password" << QJsonValue("12345") << 400 << "Password must be at least 6 characters";
        // The text "true" is not the JSON value true, and consent given as text does not count.
        QTest::newRow("terms not accepted") << "agreeTermsConditions" << QJsonValue("true") << 400
                                            << "The terms and the privacy policy must be accepted";
    }
    void refusals()
    {
        QFETCH(QString, key);
        QJsonObject body = application();
        QFETCH(QJsonValue, value);
        QFETCH(int, status);
        QFETCH(QString, message);
        body.insert(key, value);
        const HttpResponse response = dev.post(completePath, body);
        QCOMPARE(response.status, status);
        QCOMPARE(dev.json(response).value("message").toString(), message);
        QVERIFY(!account(u"new_driver"_s));
        // A refusal must come before the mail goes out, otherwise an applicant without an account
        // would hold a code.
        QVERIFY(dev.mailedCode().isEmpty());
    }

    void exactlyEighteenPasses()
    {
        QJsonObject body = application();
        // The other side of the edge in refusals_data(): the eighteenth birthday is today, and the
        // day itself counts as being 18.
        body.insert("birthdate", QDate::currentDate().addYears(-18).toString(Qt::ISODate));
        QCOMPARE(dev.post(completePath, body).status, 200);
    }

    void noAccountIsMadeTwiceAndClaimsAreNotTrusted()
    {
        // The count is taken first, so the test does not depend on how many accounts the seed
        // brings along.
        const qsizetype before = dev.seed().accounts().size();
        QCOMPARE(dev.post(completePath, application()).status, 200);
        QCOMPARE(dev.post(completePath, application()).status, 409);
        QCOMPARE(dev.post(completePath, application(u"other_name"_s)).status, 409);   // same e-mail
        // Three submissions, one more account: the two answered with 409 stored nothing.
        QCOMPARE(dev.seed().accounts().size(), before + 1);
        const QJsonObject made = *account(u"new_driver"_s);
        QCOMPARE(made.value("userType"), QJsonValue("Driver"));
        QCOMPARE(made.value("emailVerified"), QJsonValue(false));
        QCOMPARE(made.value("taxFormStatus"), QJsonValue("pending"));   // the client said "completed"
        QCOMPARE(made.value("faceVerified"), QJsonValue(false));
        // Also true when the key is missing altogether; what must not be found is the password as
        // readable text.
        QVERIFY(!made.value("password").isString());   // kept as a hash only
    }

    void theServersTaxRecordDecides()
    {
        // A finished form of another applicant is not this one's.
        const DriverRegistrationStore::TaxSession other = DriverRegistrationStore::openTaxSession(dev.seed(), u"someone@example.com"_s);
        // The form is completed with the account id and token that openTaxSession() returned, so
        // the session has to be opened first.
        QVERIFY(DriverRegistrationStore::completeTaxForm(dev.seed(), other.accountId, other.formToken));
        QJsonObject body = application();
        body.insert("stripeAccountId", other.accountId);
        QCOMPARE(dev.post(completePath, body).status, 200);
        // The submission names a finished form and claims "completed", but that form was opened
        // for another e-mail address. The e-mail has to match as well, so the status stays
        // pending.
        QCOMPARE(account(u"new_driver"_s)->value("taxFormStatus"), QJsonValue("pending"));

        const DriverRegistrationStore::TaxSession own = DriverRegistrationStore::openTaxSession(dev.seed(), u"second@example.com"_s);
        QVERIFY(DriverRegistrationStore::completeTaxForm(dev.seed(), own.accountId, own.formToken));
        body = application(u"second_driver"_s, u"second@example.com"_s);
        // The same steps as above, except that the session was opened for the e-mail address that
        // the applicant signs up with. That is what turns the result into "completed".
        body.insert("stripeAccountId", own.accountId);
        QCOMPARE(dev.post(completePath, body).status, 200);
        QCOMPARE(account(u"second_driver"_s)->value("taxFormStatus"), QJsonValue("completed"));
    }

    void theCodeVerifiesOnceAndResendReplacesIt()
    {
        QCOMPARE(dev.post(completePath, application()).status, 200);
        // Has to be read before the resend, because dev.mailedCode() is asked again afterwards for
        // the code that replaces it.
        const QString first = dev.mailedCode();
        QCOMPARE(first.size(), 8);
        // Not verified yet: the login refuses.
        QCOMPARE(dev.post(u"/api/auth/login"_s, {{"email", "new_driver"}, {"password", newPassword}, {"isRoventoMode", true}}).status, 403);
        QCOMPARE(dev.post(resendPath, {{"email", "new.driver@example.com"}}).status, 200);
        const QString second = dev.mailedCode();
        // Two codes drawn one after the other can happen to be equal, and then the first would
        // rightly be accepted. In that case another text is sent, so the step still tries a wrong
        // code. The one wrong try does not use up the second code, which passes next.
        QCOMPARE(dev.post(verifyPath, {{"email", "new.driver@example.com"}, {"code", first == second ? u"00000000"_s : first}}).status, 400);
        QCOMPARE(dev.post(verifyPath, {{"email", "new.driver@example.com"}, {"code", second}}).status, 200);
        // The same code again: it was used up by the success just before.
        QCOMPARE(dev.post(verifyPath, {{"email", "new.driver@example.com"}, {"code", second}}).status, 400);
        QCOMPARE(dev.post(resendPath, {{"email", "new.driver@example.com"}}).status, 400);   // nothing waits any more
        // A seeded account that is waiting for no code gets the same refusal as one that has just
        // been verified.
        QCOMPARE(dev.post(resendPath, {{"email", "driver@demo.penvira.test"}}).status, 400);
    }

    void fiveWrongCodesUseItUp()
    {
        QCOMPARE(dev.post(completePath, application()).status, 200);
        const QString code = dev.mailedCode();
        for (int i = 0; i < 5; ++i)
            QCOMPARE(dev.post(verifyPath, {{"email", "new.driver@example.com"}, {"code", "1"}}).status, 400);
        // The right code, sent as the sixth try. It would get 200 without the limit, so the 400
        // shows that the five wrong ones have used it up.
        QCOMPARE(dev.post(verifyPath, {{"email", "new.driver@example.com"}, {"code", code}}).status, 400);
    }

    void aNewDriverEndsSignedIn()
    {
        // Both page states are built on this record in turn, and the end of the test looks at it
        // again to see that the password is gone.
        DriverRegistrationRecord record;
        record.merge({{Keys::firstName, u"Nora"_s},
                      {Keys::lastName, u"Road"_s},
                      {Keys::birthdate, u"03/07/1990"_s},
                      {Keys::email, u"nora@example.com"_s},
                      {Keys::username, u"nora_road"_s},
                      {Keys::password, newPassword},
                      {Keys::country, u"Germany"_s},
                      {Keys::isSingleDriver, true}});
        // Created before the page states, so that what they print from their construction on is
        // part of the search at the end.
        ConsoleCapture console;
        DriverStep9VerificationState review(record);
        QSignalSpy submitted(&review, &DriverStep9VerificationState::submitted);
        // The signature is in capitals while the record holds "Nora" and "Road", so the submission
        // passes only if names are compared without regard to case.
        review.setSignature(u"nora road"_s.toUpper());
        review.toggleTerms();
        review.togglePrivacy();
        // Waits for the coroutine to finish, so the spy can be compared on the next line without
        // polling.
        QCoro::waitFor(review._validateAndContinue());
        QCOMPARE(submitted.size(), 1);

        const QString code = dev.mailedCode();
        QCOMPARE(code.size(), 8);
        DriverStep10SuccessState verification(record);
        QSignalSpy main(&verification, &DriverStep10SuccessState::mainRequested);
        // Fills the eight boxes one digit at a time, as typing does. The test calls nothing
        // afterwards: the state has to send the code by itself once the boxes are full.
        for (int box = 0; box < 8; ++box)
            verification.setDigit(box, code.mid(box, 1));
        // The verification and the sign-in run on after the last digit, so the test polls for the
        // signal for up to 20 seconds.
        QVERIFY(waitUntil([&] { return main.size() == 1; }, std::chrono::seconds(20)));
        QVERIFY(AppSettings::instance().isLoggedIn);
        QCOMPARE(AppSettings::instance().userType, u"Driver"_s);
        QCOMPARE(AppSettings::instance().userEmail, std::optional(u"nora@example.com"_s));
        QVERIFY(!record.hasValue(Keys::password));
        // Neither the password nor the mailed code may appear in what was printed during the whole
        // walk.
        for (const QString &secret : {newPassword, code})
            QVERIFY(!console.all().contains(secret));
    }
};

QTEST_MAIN(TestDevServerDriverRegistration)
#include "tst_devserver_driver_registration.moc"
