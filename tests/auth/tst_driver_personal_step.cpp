// The personal information page of the driver sign-up: its formatters, the phone restore, the
// bounds of the date of birth and the cards Continue marks (tables); against the fake backend
// the live checks (debounce, stale answers), Continue with its silent and explicit checks and
// their failures, and leaving the page mid-debounce or mid-request, which writes nothing.
#include "auth/pages/driver_registration/driver_step1_personal_info_state.h"
#include "auth/pages/driver_registration/driver_step1_personal_info.h"
#include "config/api_config.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_text_field.h"
#include "support/console_capture.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using Field = DriverStep1PersonalInfoState::Field;
namespace Rules = DriverPersonalRules;
namespace Keys = DriverRegistrationKeys;

namespace {

// Feeds the keys in one at a time, each through the whole formatter chain, the way a user types
// them. With the +1 rules "5551" goes "(5", "(55", "(555", and then the raw "(5551" has to come
// out as "(555) 1".
QString typedOneByOne(const TextInputFormatters &formatters, const QString &keys)
{
    TextEditingValue value;
    for (const QChar key : keys) {
        // Each key is appended to the text shown so far, with the caret just behind it; the caret
        // counts UTF-16 units, as size() does.
        TextEditingValue next{value.text + key, value.text.size() + 1};
        for (const auto &formatter : formatters)
            next = formatter->formatEditUpdate(value, next);
        // What the formatters let through becomes the old value of the next key. A refused key
        // therefore leaves the text as it was, and later keys build on that.
        value = next;
    }
    return value.text;
}

} // namespace

// Qt Test runs init() and cleanup() around every test function and every data row, so each row
// gets its own server, record and page state. The tests drive the state directly, reading and even
// resetting its underscore members; only the last one builds the real page.
class TestDriverPersonalStep : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    std::unique_ptr<FakeServer> backend;
    // Declared before the state, so it is destroyed after it. The state reads it when it is built
    // and writes to it on Continue, which is how the tests see what was stored.
    DriverRegistrationRecord record;
    std::unique_ptr<DriverStep1PersonalInfoState> state;
    // Counts the calls of the callback given to the state, that is, how often Continue really led
    // on to the next step.
    int nexts = 0;
    // Both spies belong to the current state and are made anew with it. They are null once a test
    // or cleanup() has reset them, so lastError() must not be called after that.
    std::unique_ptr<QSignalSpy> errors;
    std::unique_ptr<QSignalSpy> successes;

    // Text of the latest error banner, taken from the signal's first argument; empty when none was
    // shown.
    QString lastError() const { return errors->isEmpty() ? QString() : errors->last().first().toString(); }

    // Builds a state from what the record holds at this moment. A test that fills the record
    // beforehand has to call this again, because the state from init() was built on an empty
    // record.
    void makeState()
    {
        state = std::make_unique<DriverStep1PersonalInfoState>(record, [this] { ++nexts; });
        errors = std::make_unique<QSignalSpy>(state.get(), &DriverStep1PersonalInfoState::errorShown);
        successes = std::make_unique<QSignalSpy>(state.get(), &DriverStep1PersonalInfoState::successShown);
    }
    // Everything valid; typed so that the live checks start as they would.
    void fillAll()
    {
        state->setText(Field::FirstName, u"Nia"_s);
        // The trailing blank is deliberate: a later test expects it in the record unchanged.
        state->setText(Field::LastName, u"Okafor "_s);
        state->setBirthdate(QDate(1990, 3, 5));
        state->setText(Field::Email, u"nia@example.com"_s);
        state->setText(Field::Phone, u"(555) 123-4567"_s);
        state->setText(Field::Username, u"nia_1"_s);
        state->setText(Field::Password, u"secret12"_s);
        state->setText(Field::Confirmation, u"secret12"_s);
        state->setText(Field::Street, u"Main St"_s);
        state->setText(Field::StreetNumber, u"5"_s);
        state->setText(Field::ZipCode, u"62701"_s);
        state->setText(Field::City, u"Springfield"_s);
        state->selectCountry(u"United States"_s);
    }
    // Waits for both live checks to end. The flags go up with the keystroke, not with the request,
    // so this covers the debounce as well as the answer.
    void settleLiveChecks()
    {
        // A failing QVERIFY returns only from the function it stands in, here the lambda. After a
        // time-out the failure is recorded, but the calling test still runs on.
        [&] { QVERIFY(waitUntil([&] { return !state->_isCheckingEmail && !state->_isCheckingUsername; })); }();
    }

private slots:
    // The order matters: the clock is scaled before a state can start a timer, the server must
    // exist before its origin can be set as the base URL, and the state comes last because it
    // reads the fresh record.
    void init()
    {
        fakes = FakePlatform::install();
        // QTest::qWait is not scaled, so the waits in the tests are real time: 120 ms is three
        // times the shortened debounce.
        fakes.clock->scale = 0.05;   // 800 ms debounce 40 ms, 10 s time-out 500 ms
        AppSettings::instance().resetForTesting();
        backend = std::make_unique<FakeServer>();
        // By default both the name and the address are free. The two answers have opposite senses:
        // "available" true but "exists" false. Tests that need another answer register the same
        // path again.
        backend->on("GET", "/api/auth/check-username").reply(200, QJsonObject{{"available", true}});
        backend->on("GET", "/api/auth/check-email").reply(200, QJsonObject{{"exists", false}});
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
        record = DriverRegistrationRecord();
        nexts = 0;
        makeState();
    }
    // Takes things down from the outside in: spies, state, then the server, which has to outlive
    // requests still under way. Tests that already reset some of these are fine, since resetting
    // an empty pointer does nothing.
    void cleanup()
    {
        errors.reset();
        successes.reset();
        state.reset();
        QTest::qWait(20);   // a dropped page's requests finish on the event loop
        backend.reset();
    }

    // --- rules ----------------------------------------------------------------------------------

    void usernameFormatters_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        // Capitals are removed, not turned into small letters. In the paste row below, "Ab_1-"
        // gives "b_1"; lower-casing first would have given "ab_1".
        QTest::newRow("upper case dropped") << u"A"_s << QString();
        QTest::newRow("lower case kept") << u"a"_s << u"a"_s;
        QTest::newRow("paste") << u"Ab_1-"_s << u"b_1"_s;
        QTest::newRow("blanks and dots dropped") << u"n i.a"_s << u"nia"_s;
        // The ç and ß are letters in Unicode but still go, so the filter has to be an ASCII range
        // and not a general test for letters.
        QTest::newRow("non-ASCII dropped") << u"çaß9"_s << u"a9"_s;
    }
    // A paste arrives as one edit and typing as many; both ways must end with the same text.
    void usernameFormatters()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QCOMPARE(Rules::applyFormatters(Rules::usernameFormatters(), typed), kept);
        QCOMPARE(typedOneByOne(Rules::usernameFormatters(), typed), kept);
    }

    void phoneFormatters_data()
    {
        QTest::addColumn<QString>("dialCode");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("shown");
        // The closing bracket only appears with the fourth digit, and by the seventh the dash is
        // there too: "(555", then "(555) 1", then "(555) 123-4".
        QTest::newRow("US, three") << u"+1"_s << u"555"_s << u"(555"_s;
        QTest::newRow("US, four") << u"+1"_s << u"5551"_s << u"(555) 1"_s;
        QTest::newRow("US, seven") << u"+1"_s << u"5551234"_s << u"(555) 123-4"_s;
        QTest::newRow("US, ten") << u"+1"_s << u"5551234567"_s << u"(555) 123-4567"_s;
        // A digit too many leaves the full number standing; it neither pushes out an earlier digit
        // nor clears the field.
        QTest::newRow("US, eleventh refused") << u"+1"_s << u"55512345678"_s << u"(555) 123-4567"_s;
        QTest::newRow("US, letters dropped") << u"+1"_s << u"55a5"_s << u"(555"_s;
        // Outside +1 the digits stay without any layout, and the limit is fifteen instead of ten.
        QTest::newRow("DE, fifteen plain") << u"+49"_s << u"123456789012345"_s << u"123456789012345"_s;
        QTest::newRow("DE, sixteenth refused") << u"+49"_s << u"1234567890123456"_s << u"123456789012345"_s;
    }
    // Typed key by key because the formatter meets its own brackets and blanks again at each step
    // and must not count them as digits.
    void phoneFormatters()
    {
        QFETCH(QString, dialCode);
        QFETCH(QString, keys);
        QFETCH(QString, shown);
        QCOMPARE(typedOneByOne(Rules::phoneFormatters(dialCode), keys), shown);
    }

    void usPhoneFormatterPutsTheCaretAtTheEnd()
    {
        USPhoneFormatter formatter;
        // An edit in the middle: the caret stands at 2 in "(5555". The four digits are laid out
        // anew as "(555) 5", and the caret moves to 7, the end, instead of staying at 2.
        const TextEditingValue result = formatter.formatEditUpdate({u"(555"_s, 4}, {u"(5555"_s, 2});
        QCOMPARE(result.text, u"(555) 5"_s);
        QCOMPARE(result.caret, result.text.size());
        LowerCaseTextFormatter lower;
        // Lower-casing leaves the length of this text alone, so here the caret keeps its place at
        // 1.
        QCOMPARE(lower.formatEditUpdate({}, {u"AbC"_s, 1}), (TextEditingValue{u"abc"_s, 1}));
    }

    // A flag is two regional indicator symbols, one per letter, counted from U+1F1E6 for A. U is
    // 20 places on, giving U+1F1FA. The second case shows that small letters work as well.
    void isoToFlag()
    {
        QCOMPARE(Rules::isoToFlag(u"US"_s), u"🇺🇸"_s);
        QCOMPARE(Rules::isoToFlag(u"de"_s), u"🇩🇪"_s);
    }

    void phoneRestore_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("restored");
        QTest::addColumn<QString>("dialCode");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("iso");   // empty: keeps its value
        // The split is at the first blank: "+1" goes to the dial code, and the rest keeps its own
        // blank as "(555) 123-4567".
        QTest::newRow("US layout") << u"+1 (555) 123-4567"_s << true << u"+1"_s << u"(555) 123-4567"_s << u"US"_s;
        QTest::newRow("Germany") << u"+49 15112345678"_s << true << u"+49"_s << u"15112345678"_s << u"DE"_s;
        // A dial code missing from the country list is still split off; only the ISO code stays
        // unset.
        QTest::newRow("unknown dial code") << u"+999 123"_s << true << u"+999"_s << u"123"_s << QString();
        // Without a blank there is no telling where the dial code ends, so nothing is restored.
        QTest::newRow("no blank") << u"+15551234567"_s << false << QString() << QString() << QString();
        QTest::newRow("empty") << QString() << false << QString() << QString() << QString();
    }
    void phoneRestore()
    {
        QFETCH(QString, stored);
        QFETCH(bool, restored);
        QFETCH(QString, dialCode);
        QFETCH(QString, number);
        QFETCH(QString, iso);
        const auto phone = Rules::restorePhone(stored);
        QCOMPARE(phone.has_value(), restored);
        // Rows that expect no result end here, before the optional is read.
        if (!phone)
            return;
        QCOMPARE(phone->dialCode, dialCode);
        QCOMPARE(phone->number, number);
        // An unset ISO code is compared as an empty string, which is how the table marks it.
        QCOMPARE(phone->isoCode.value_or(QString()), iso);
    }

    // The stored phone carries a dial code but no country, and +1 is shared. The ISO code
    // therefore comes back as US even though the record names Canada; the country field is not
    // consulted for it.
    void canadaRestoresAsTheUnitedStatesDialCode()
    {
        record.setText(Keys::phone, u"+1 (555) 123-4567"_s);
        record.setText(Keys::country, u"Canada"_s);
        makeState();
        QCOMPARE(state->_selectedDialCode, u"+1"_s);
        QCOMPARE(state->_selectedIsoCode, u"US"_s);
        QCOMPARE(state->text(Field::Phone), u"(555) 123-4567"_s);
    }

    void birthdateBounds_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("latest");
        QTest::newRow("an ordinary day") << QDate(2026, 12, 16) << QDate(2008, 12, 16);
        // Eighteen years before 29 February 2028 falls in 2010, which has no such day, so the
        // bound moves back to the 28th and not on to 1 March.
        QTest::newRow("29 February into a common year") << QDate(2028, 2, 29) << QDate(2010, 2, 28);
        QTest::newRow("1 March") << QDate(2026, 3, 1) << QDate(2008, 3, 1);
    }
    // The day is passed in, so the results do not depend on the date of the test run.
    void birthdateBounds()
    {
        QFETCH(QDate, today);
        QFETCH(QDate, latest);
        QCOMPARE(Rules::latestBirthdate(today), latest);
        // The picker opens on the stored date if it can be read and lies within the bounds;
        // otherwise it opens on the latest date allowed. Empty text is the first of the fallbacks
        // checked here.
        QCOMPARE(Rules::pickerStartDate(QString(), today), latest);
        QCOMPARE(Rules::pickerStartDate(u"03/05/1990"_s, today), QDate(1990, 3, 5));
        // Dates are month first, so this is month 13, day 45, which does not parse.
        QCOMPARE(Rules::pickerStartDate(u"13/45/1990"_s, today), latest);
        QCOMPARE(Rules::pickerStartDate(u"01/01/1900"_s, today), latest);   // before the earliest date
        // One day past the bound: for 16 December 2026 that is "12/17/2008", and the picker falls
        // back to 16 December 2008.
        QCOMPARE(Rules::pickerStartDate(Rules::formatBirthdate(latest.addDays(1)), today), latest);   // under 18
        QCOMPARE(Rules::formatBirthdate(QDate(1990, 3, 5)), u"03/05/1990"_s);
    }

    // Each row changes one field of a valid input, written as name=value, and lists every mark
    // this must set. Marks not listed must stay clear.
    void validationMarks_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QList<int>>("marked");
        QTest::newRow("all valid") << QString() << QList<int>{};
        // "secre" is too short, and it also no longer equals the confirmation, which is still
        // "secret12"; hence two marks.
        QTest::newRow("five-character password") << u"password=secre"_s << QList<int>{Rules::PasswordMark, Rules::ConfirmationMark};
        QTest::newRow("confirmation differs") << u"confirmation=secret13"_s << QList<int>{Rules::ConfirmationMark};
        QTest::newRow("two-character user name") << u"username=ab"_s << QList<int>{Rules::UsernameMark};
        QTest::newRow("bad e-mail") << u"email=nia@example"_s << QList<int>{Rules::EmailMark};
        // The part after the equals sign is not used here: the test resets the optional country.
        QTest::newRow("no country") << u"country="_s << QList<int>{Rules::CountryMark};
        // Only truly empty text is marked. The street is not trimmed first, so a single blank
        // passes.
        QTest::newRow("blank street is not empty") << u"street= "_s << QList<int>{};
    }
    void validationMarks()
    {
        QFETCH(QString, change);
        QFETCH(QList<int>, marked);
        // Filled by position, and nearly all members are strings, so a changed order in
        // PersonalInput would still compile and put values in the wrong fields.
        Rules::PersonalInput input{u"Nia"_s, u"Okafor"_s, u"03/05/1990"_s, u"nia@example.com"_s, u"(555) 123-4567"_s,
                                   u"nia_1"_s, u"secret12"_s, u"secret12"_s, u"United States"_s, u"Main St"_s,
                                   u"5"_s, u"62701"_s, u"Springfield"_s};
        // Splits at the first equals sign: "password=secre" gives the key "password" and the value
        // "secre". The empty change of the first row matches no branch and leaves the input valid.
        const QString key = change.section(u'=', 0, 0);
        const QString value = change.section(u'=', 1);
        if (key == "password"_L1)
            input.password = value;
        else if (key == "confirmation"_L1)
            input.confirmation = value;
        else if (key == "username"_L1)
            input.username = value;
        else if (key == "email"_L1)
            input.email = value;
        else if (key == "country"_L1)
            input.country.reset();
        else if (key == "street"_L1)
            input.street = value;
        const Rules::Marks marks = Rules::validationMarks(input);
        for (int i = 0; i < Rules::markCount; ++i)
            QCOMPARE(marks[size_t(i)], marked.contains(i));
        Rules::Marks allMarked;
        allMarked.fill(true);
        // A default input has every field empty, so every mark must be set.
        QCOMPARE(Rules::validationMarks({}), allMarked);
    }

    // --- live checks ----------------------------------------------------------------------------

    void userNameCheckWaitsForTheLastKeystroke()
    {
        // Two characters are below the minimum of three, so neither the flag nor a request may
        // follow, even after the debounce time has passed.
        state->setText(Field::Username, u"ab"_s);
        QVERIFY(!state->_isCheckingUsername);
        QTest::qWait(120);
        QVERIFY(backend->requests().isEmpty());
        state->setText(Field::Username, u"abc"_s);
        QVERIFY(state->_isCheckingUsername);
        // Follows at once, with no event loop in between, so it restarts the debounce begun by
        // "abc". Only "abcd" may reach the server.
        state->setText(Field::Username, u"abcd"_s);
        QVERIFY(waitUntil([&] { return !state->_isCheckingUsername; }));
        const QList<FakeRequest> sent = backend->requests("GET", "/api/auth/check-username");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().query.queryItemValue(u"username"_s), u"abcd"_s);
        QCOMPARE(sent.first().query.queryItems().size(), 1);
        QVERIFY(!sent.first().hasHeader("Authorization"));
        QCOMPARE(sent.first().header("Accept"), QByteArray("application/json"));
        QCOMPARE(state->_isUsernameAvailable, std::optional(true));
        // Back under three characters: undecided, and no request.
        state->setText(Field::Username, u"ab"_s);
        // The earlier "available" belonged to "abcd" and must not be carried over to the shorter
        // text.
        QCOMPARE(state->_isUsernameAvailable, std::nullopt);
        QVERIFY(!state->_isCheckingUsername);
        QTest::qWait(120);
        QCOMPARE(backend->requests("GET", "/api/auth/check-username").size(), 1);
    }

    void emailIsCheckedOnlyWhenItLooksLikeOne()
    {
        backend->on("GET", "/api/auth/check-email").reply(200, QJsonObject{{"exists", true}});
        state->setText(Field::Email, u"nia@example"_s);
        QVERIFY(!state->_isCheckingEmail);
        state->setText(Field::Email, u"nia+x@example.com"_s);   // "+" is not in the pattern
        QVERIFY(!state->_isCheckingEmail);
        // A dot before the @ and a six-letter ending both fit the pattern.
        state->setText(Field::Email, u"nia.o@example.travel"_s);
        QVERIFY(state->_isCheckingEmail);
        QVERIFY(waitUntil([&] { return !state->_isCheckingEmail; }));
        // Exactly one request in all, so the two rejected texts above sent nothing.
        QCOMPARE(backend->requests("GET", "/api/auth/check-email").size(), 1);
        // Decoded fully, because the @ may be percent-encoded in the query.
        QCOMPARE(backend->requests("GET", "/api/auth/check-email").first().query.queryItemValue(u"email"_s, QUrl::FullyDecoded), u"nia.o@example.travel"_s);
        QCOMPARE(state->_isEmailAvailable, std::optional(false));
        // A taken address marks its card as soon as the answer is in, without waiting for
        // Continue.
        QVERIFY(state->_errors[Rules::EmailMark]);
    }

    void staleAnswerIsDropped()
    {
        // "taken" is taken; both answers come late, in either order.
        backend->on("GET", "/api/auth/check-username").delay(100ms).handle([](const FakeRequest &request) {
            // The answer depends on the name asked about, so an answer applied to the wrong text
            // would show up in the checks below.
            const bool taken = request.query.queryItemValue(u"username"_s) == "taken"_L1;
            return FakeResponse::json(200, QJsonObject{{"available", !taken}});
        });
        state->setText(Field::Username, u"taken"_s);
        // Waits until the first request has reached the server. Changing the text sooner would
        // only restart the debounce, and there would be no stale answer to test.
        QVERIFY(backend->waitForRequests(1));
        state->setText(Field::Username, u"tak"_s);   // a new check; the first answer is for other text
        QVERIFY(waitUntil([&] { return backend->requests().size() == 2; }));
        QVERIFY(waitUntil([&] { return !state->_isCheckingUsername; }));
        QTest::qWait(150);   // both answers are in by now
        QCOMPARE(state->_lastCheckedUsername, u"tak"_s);
        QCOMPARE(state->_isUsernameAvailable, std::optional(true));
        QVERIFY(!state->_errors[Rules::UsernameMark]);
    }

    void liveCheckFailuresShowNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // The body claims the name is free, so this row only passes if the status is looked at
        // before the body.
        QTest::newRow("server error") << 500 << QByteArray(R"({"available":true})");
        QTest::newRow("malformed JSON") << 200 << QByteArray("{oops");
        QTest::newRow("not an object") << 200 << QByteArray("[true]");
    }
    // A failed live check ends as undecided, neither free nor taken, and shows no banner. Continue
    // can then still ask for itself.
    void liveCheckFailuresShowNothing()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        backend->on("GET", "/api/auth/check-username").replyRaw(status, body);
        state->setText(Field::Username, u"nia_1"_s);
        QVERIFY(waitUntil([&] { return !state->_isCheckingUsername; }));
        QCOMPARE(state->_isUsernameAvailable, std::nullopt);
        QVERIFY(errors->isEmpty());
    }

    // --- Continue -------------------------------------------------------------------------------

    void emptyContinueMarksAllThirteenAndSendsNothing()
    {
        // waitFor runs the event loop until the coroutine has ended, so what follows sees its
        // final result.
        QCoro::waitFor(state->_validateAndContinue());
        for (bool marked : state->_errors)
            QVERIFY(marked);
        QVERIFY(backend->requests().isEmpty());
        QCOMPARE(nexts, 0);
        // Nothing goes into the record before the page is valid, not even a part of it.
        QCOMPARE(record.keyCount(), 0);
        QVERIFY(errors->isEmpty());
    }

    void continueAfterReturnChecksBothAndWritesTwelveKeys()
    {
        // A key that this page does not own. It must survive, and it is the thirteenth key counted
        // below beside the twelve the page writes.
        record.setText(Keys::agreeTerms, u"kept"_s);
        makeState();
        ConsoleCapture console;
        fillAll();
        // Called right after the typing, while both live checks are still in their debounce, so
        // neither answer is known and Continue has to ask for both.
        state->_validateAndContinue();
        QVERIFY(waitUntil([&] { return nexts == 1; }));
        // Only the user name check reports success; the e-mail check stays silent.
        QCOMPARE(successes->size(), 1);
        QCOMPARE(successes->first().first().toString(), u"Username \"nia_1\" is available!"_s);
        QCOMPARE(record.keyCount(), 13);
        QCOMPARE(record.phone(), u"+1 (555) 123-4567"_s);
        QCOMPARE(record.birthdate(), u"03/05/1990"_s);
        QCOMPARE(record.lastName(), u"Okafor "_s);   // as typed, not trimmed
        QCOMPARE(record.password(), u"secret12"_s);
        QCOMPARE(record.country(), std::optional(u"United States"_s));
        QCOMPARE(record.text(Keys::agreeTerms), u"kept"_s);
        // Neither the password nor the address may turn up in the console output.
        QVERIFY(!console.all().contains(u"secret12"_s));
        QVERIFY(!console.all().contains(u"nia@example.com"_s));
    }

    void twoPressesContinueOnce()
    {
        // The delay keeps the first run waiting for its answer while the second press comes in.
        backend->on("GET", "/api/auth/check-username").delay(80ms).reply(200, QJsonObject{{"available", true}});
        fillAll();
        settleLiveChecks();
        // The settled answer was for "nia_1". New text makes the name undecided, so Continue must
        // really ask and cannot finish at once.
        state->setText(Field::Username, u"nia_2"_s);   // undecided again
        state->_validateAndContinue();
        state->_validateAndContinue();
        QVERIFY(waitUntil([&] { return nexts == 1; }));
        // Longer than the server's delay, so a second run would have had time to raise the count.
        QTest::qWait(150);
        QCOMPARE(nexts, 1);
    }

    void takenAddressOrNameStopsContinue_data()
    {
        QTest::addColumn<QJsonObject>("emailAnswer");
        QTest::addColumn<QJsonObject>("usernameAnswer");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<int>("mark");
        QTest::newRow("e-mail taken") << QJsonObject{{"exists", true}} << QJsonObject{{"available", true}}
                                      << u"This email is already registered. Please use a different email."_s << int(Rules::EmailMark);
        QTest::newRow("name taken") << QJsonObject{{"exists", false}} << QJsonObject{{"available", false}}
                                    << u"This username is already taken. Please choose a different username."_s << int(Rules::UsernameMark);
    }
    // The answers are set before the typing, so the live checks already know the result when
    // Continue is pressed. These banners differ from the one of the explicit check, which quotes
    // the name.
    void takenAddressOrNameStopsContinue()
    {
        QFETCH(QJsonObject, emailAnswer);
        QFETCH(QJsonObject, usernameAnswer);
        QFETCH(QString, banner);
        QFETCH(int, mark);
        backend->on("GET", "/api/auth/check-email").reply(200, emailAnswer);
        backend->on("GET", "/api/auth/check-username").reply(200, usernameAnswer);
        fillAll();
        settleLiveChecks();
        QCoro::waitFor(state->_validateAndContinue());
        QCOMPARE(lastError(), banner);
        QVERIFY(state->_errors[size_t(mark)]);
        QCOMPARE(nexts, 0);
        QCOMPARE(record.keyCount(), 0);
    }

    void explicitCheckAtContinueOnTakenName()
    {
        fillAll();
        settleLiveChecks();
        // Changed only after the live checks settled on "free", so the new answer can come from
        // nowhere but the request Continue sends.
        backend->on("GET", "/api/auth/check-username").reply(200, QJsonObject{{"available", false}});
        // Text that never had a live answer: Continue asks with its sheet.
        state->_isUsernameAvailable.reset();
        QSignalSpy sheets(state.get(), &DriverStep1PersonalInfoState::loadingSheetShown);
        QSignalSpy closed(state.get(), &DriverStep1PersonalInfoState::loadingSheetClosed);
        QCoro::waitFor(state->_validateAndContinue());
        QCOMPARE(sheets.size(), 1);
        // The loading sheet has to close on a refusal too, or it would stay over the page.
        QCOMPARE(closed.size(), 1);
        QCOMPARE(lastError(), u"Username \"nia_1\" is already taken. Please choose a different one."_s);
        QVERIFY(state->_errors[Rules::UsernameMark]);
        QCOMPARE(nexts, 0);
    }

    void failedExplicitCheckStillContinues_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("banner");
        QTest::newRow("time-out") << u"timeout"_s << u"Error checking username: Connection timeout. Please check your internet connection."_s;
        QTest::newRow("malformed") << u"malformed"_s << u"Error checking username: Invalid response from server."_s;
        // The 503 is sent with a body saying the name is free; the status must win.
        QTest::newRow("status") << u"status"_s << u"Error checking username: Exception: Failed to check username: 503"_s;
        QTest::newRow("no server") << u"network"_s << u"Error checking username: Network error. Please check your connection."_s;
    }
    // A check that fails is not a refusal: the banner shows the cause, yet the step goes on and
    // the name is stored. Only a definite "taken" stops Continue.
    void failedExplicitCheckStillContinues()
    {
        QFETCH(QString, failure);
        QFETCH(QString, banner);
        fillAll();
        settleLiveChecks();
        state->_isUsernameAvailable.reset();
        // Set up after the live checks have settled, so the failure hits Continue's own request.
        // The last branch changes the base URL while the state is alive, which works because the
        // address is read anew for each request.
        if (failure == "timeout"_L1)
            backend->on("GET", "/api/auth/check-username").noAnswer();
        else if (failure == "malformed"_L1)
            backend->on("GET", "/api/auth/check-username").replyRaw(200, "{nope");
        else if (failure == "status"_L1)
            backend->on("GET", "/api/auth/check-username").reply(503, QJsonObject{{"available", true}});
        else
            ApiConfig::setBaseUrlForTesting(u"http://127.0.0.1:1"_s);
        QCoro::waitFor(state->_validateAndContinue());
        QCOMPARE(lastError(), banner);
        QCOMPARE(nexts, 1);
        QCOMPARE(record.username(), u"nia_1"_s);
    }

    // --- leaving --------------------------------------------------------------------------------

    void leavingMidDebounceSendsAndWritesNothing()
    {
        state->setText(Field::Username, u"nia_1"_s);
        state->setText(Field::Email, u"nia@example.com"_s);
        // Destroyed within the debounce of both checks; the wait after it is well over the 40 ms
        // they would need to fire.
        state.reset();
        QTest::qWait(150);
        QVERIFY(backend->requests().isEmpty());
        QCOMPARE(record.keyCount(), 0);
    }

    void leavingMidRequestWritesNothing()
    {
        fillAll();
        settleLiveChecks();
        backend->on("GET", "/api/auth/check-username").delay(80ms).reply(200, QJsonObject{{"available", true}});
        state->_isUsernameAvailable.reset();
        state->_validateAndContinue();
        // The first request was the live check during settling, the second is Continue's. At two
        // the state is destroyed with its coroutine still waiting for the delayed answer.
        QVERIFY(waitUntil([&] { return backend->requests("GET", "/api/auth/check-username").size() == 2; }));
        errors.reset();
        successes.reset();
        state.reset();
        // Lets the 80 ms delay run out, so the late answer arrives with no state left to take it.
        QTest::qWait(150);
        QCOMPARE(record.keyCount(), 0);
        QCOMPARE(nexts, 0);
    }

    // --- the view -------------------------------------------------------------------------------

    void newDialCodeEmptiesTheNumberAndChangesItsRules()
    {
        AppLocalizationsDelegate::load(QLocale(QLocale::English, QLocale::UnitedStates));
        // The page makes its own state, reached by page.state(); the fixture's state plays no part
        // here, though both use the same record.
        DriverStep1PersonalInfo page(record, [this] { ++nexts; });
        QLineEdit *phone = page.field(Field::Phone)->lineEdit();
        QTest::keyClicks(phone, u"55512345678"_s);
        QCOMPARE(phone->text(), u"(555) 123-4567"_s);
        QCOMPARE(page.state()->text(Field::Phone), u"(555) 123-4567"_s);
        // The dereference relies on Germany being in the country list. Choosing a new dial code
        // clears the number, since its old layout and length limit no longer apply.
        page.state()->selectDialCode(*DriverRegistration::countryNamed(u"Germany"_s));
        QCOMPARE(phone->text(), QString());
        QCOMPARE(page.state()->text(Field::Phone), QString());
        // Typed into the same line edit as before, so the page must swap the formatters on the
        // existing field. The sixteenth digit is refused.
        QTest::keyClicks(phone, u"1234567890123456"_s);
        QCOMPARE(phone->text(), u"123456789012345"_s);
        QCOMPARE(page.state()->_selectedIsoCode, u"DE"_s);
        // Each password field has its own eye.
        VelkaroTextField *password = page.field(Field::Password);
        VelkaroTextField *confirmation = page.field(Field::Confirmation);
        QVERIFY(password->isObscured() && confirmation->isObscured());
        // Makes sure the toggle exists before it is clicked.
        QVERIFY(password->eyeToggle());
        password->eyeToggle()->click();
        QVERIFY(!password->isObscured());
        QVERIFY(confirmation->isObscured());
    }
};

// The Q_OBJECT class lives in this .cpp, so the moc output has to be included after it; without
// that the link fails.
QTEST_MAIN(TestDriverPersonalStep)
#include "tst_driver_personal_step.moc"
