// The driver sign-up's frame and record: one shared map that never loses a key, the typed
// readers, the copy that is submitted, the country and e-mail rules every page shares, and the
// wizard that keeps only the shown page, moves only through the callbacks and closes with its
// record on the first page's back.
#include "auth/pages/driver_registration/driver_step2_document_upload.h"
#include "auth/pages/driver_registration/driver_registration_main.h"
#include "auth/pages/driver_registration/driver_step1_personal_info.h"
#include "config/api_config.h"
#include "main.h"
#include "shared/navigation/navigator.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/velkaro_text_field.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
namespace Keys = DriverRegistrationKeys;

// Checks the driver sign-up from the bottom up: the record tests and the country and e-mail tests
// work on plain values, while the wizard tests run in a real window. These reach the wizard
// through openWizard, which routes as the application does and talks to a fake server that init
// starts anew for each test. A record is a handle on shared data, so a test can keep its own copy
// and watch or change what the pages see. Pages may be deleted late, so dropDeferred has to run
// before a test judges what is still alive.
class TestDriverRegistrationFrame : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    std::unique_ptr<FakeServer> backend;
    std::unique_ptr<QWidget> window;
    // Owned by the window's widget tree, so it is valid only between openWizard and the window's
    // reset in cleanup.
    Navigator *navigator = nullptr;

    // Puts the login route under the wizard, as closing the wizard needs something to go back to.
    // Returns null if the wizard does not appear in time.
    DriverRegistrationMain *openWizard()
    {
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(window.get());
        navigator->setRouteFactory([](const RouteSettings &settings) { return MyApp::generateRoute(settings, InitialScreen::Login); });
        layout->addWidget(navigator);
        window->resize(900, 800);
        window->show();
        navigator->pushNamed(u"/login"_s);
        navigator->pushNamed(u"/driver-registration"_s);
        // QVERIFY leaves its function with a bare return, which a function returning a pointer
        // cannot have, so it sits in a lambda of its own. A failure is recorded but leaves only
        // the lambda, and the lines below still run.
        [&] { QVERIFY(QTest::qWaitForWindowExposed(window.get())); }();
        DriverRegistrationMain *wizard = nullptr;
        // The condition also stores what it finds, so once the wait succeeds the pointer is
        // already set.
        [&] { QVERIFY(waitUntil([&] { return (wizard = window->findChild<DriverRegistrationMain *>()) != nullptr; })); }();
        return wizard;
    }
    // Objects given to deleteLater go only when control is back in the event loop. Sending the
    // posted deletions by hand, for all receivers, lets a test check destruction at once.
    static void dropDeferred() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // Searches the whole window for the object name of each page in the table. Two copies of one
    // page count as two, so a result of 1 means one page in all and not merely one kind of page.
    int livePages() const
    {
        int count = 0;
        for (int i = 0; i < DriverRegistrationPages::count; ++i)
            count += int(window->findChildren<QWidget *>(DriverRegistrationPages::pageKey(i)).size());
        return count;
    }

private slots:
    void initTestCase() { AppLocalizationsDelegate::load(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void init()
    {
        fakes = FakePlatform::install();
        // Delays on the application's clock shrink to a hundredth: ten seconds pass in 100 ms.
        fakes.clock->scale = 0.01;
        AppSettings::instance().resetForTesting();
        backend = std::make_unique<FakeServer>();
        // The two live checks answer in opposite senses: available true and exists false both mean
        // that the typed value is free. Without these answers step one could not be completed.
        backend->on("GET", "/api/auth/check-username").reply(200, QJsonObject{{"available", true}});
        backend->on("GET", "/api/auth/check-email").reply(200, QJsonObject{{"exists", false}});
        ApiConfig::resetForTesting();
        // The server has to exist by now, since the address comes from it. The reset goes first so
        // that the address set here is the one that stays.
        ApiConfig::setBaseUrlForTesting(backend->origin());
    }
    void cleanup()
    {
        // The order matters: the window and its pages go first, then whatever they left for later
        // deletion, and the server last, so that no page outlives the server it talks to.
        window.reset();
        dropDeferred();
        backend.reset();
    }

    // --- the record -----------------------------------------------------------------------------

    void recordIsOneSharedMapThatKeepsEveryKey()
    {
        DriverRegistrationRecord record;
        // Copying the record copies the handle and not the map, so both names reach the same keys.
        DriverRegistrationRecord page = record;
        QVERIFY(page.sharesWith(record));
        // Written through one handle and read through the other. The third value is a JSON null,
        // which counts as a key, so the count below is 3 and not 2.
        page.merge({{Keys::firstName, u"Nia"_s}, {Keys::agreeTerms, true}, {Keys::stripeAccountId, QJsonValue()}});
        QCOMPARE(record.firstName(), u"Nia"_s);
        QVERIFY(record.agreeTerms());
        QCOMPARE(record.stripeAccountId(), std::nullopt);
        QCOMPARE(record.keyCount(), 3);   // a key written as nothing is still there
        record.setText(Keys::firstName, u"Ada"_s);
        QCOMPARE(page.firstName(), u"Ada"_s);
        // Writing to a key that is there replaces its value, so the count stays at 3.
        QCOMPARE(record.keyCount(), 3);

        QJsonObject copy = record.toJson();
        // A key missing from a JSON object reads as undefined, which is not equal to null. The
        // comparison therefore proves that the empty key is carried into the submitted copy.
        QCOMPARE(copy.value(Keys::stripeAccountId), QJsonValue(QJsonValue::Null));
        QCOMPARE(copy.value(Keys::agreeTerms), QJsonValue(true));
        copy.insert(Keys::firstName, u"changed"_s);
        QCOMPARE(record.firstName(), u"Ada"_s);   // the copy is a copy
    }

    void readersTreatMissingNoneAndWrongTypeAlike()
    {
        DriverRegistrationRecord record;
        // Nothing has been written yet, so the reader falls back on its own default: pending for
        // this status, false for a flag.
        QCOMPARE(record.taxFormStatus(), u"pending"_s);
        QVERIFY(!record.faceVerified());
        record.setBoolean(Keys::firstName, true);   // a boolean where a text belongs
        // The reader gives an empty text and does not turn the boolean into the word true.
        QCOMPARE(record.firstName(), QString());
        record.setText(Keys::agreeTerms, u"true"_s);   // text where a boolean belongs
        QVERIFY(!record.agreeTerms());
        // This answer has three states: until it is given it reads as no value, which differs from
        // an answer of false.
        QCOMPARE(record.isSingleDriver(), std::nullopt);
        record.setText(Keys::password, u"secret1"_s);
        record.clearPassword();
        QCOMPARE(record.password(), QString());
        // Looks at the copy that would be submitted, so the cleared password must be gone from
        // there too and not just hidden by the reader.
        QVERIFY(!record.toJson().value(Keys::password).isString());
    }

    void recordLivesAsLongAsItsLastHolder()
    {
        // The optional lets the test destroy the first holder at a chosen moment, which a plain
        // local variable would not allow.
        std::optional<DriverRegistrationRecord> wizard(std::in_place);
        DriverRegistrationRecord successPage = *wizard;
        QCOMPARE(successPage.holders(), 2);
        wizard->setText(Keys::email, u"n@example.com"_s);
        // Drops the first holder after it has written the e-mail. The map must survive through the
        // remaining handle, so the count falls from 2 to 1 and the text is still readable.
        wizard.reset();
        QCOMPARE(successPage.holders(), 1);
        QCOMPARE(successPage.email(), u"n@example.com"_s);
    }

    void countriesAndTheUnitedStatesTest()
    {
        QCOMPARE(DriverRegistration::countries().size(), size_t(32));
        QCOMPARE(DriverRegistration::countries().front().name, u"United States"_s);
        // Canada shares the dial code +1, so the lookup has to settle on one country, and it must
        // be the United States.
        QCOMPARE(DriverRegistration::countryWithDialCode(u"+1"_s)->isoCode, u"US"_s);
        QCOMPARE(DriverRegistration::countryNamed(u"Sweden"_s)->dialCode, u"+46"_s);
        // Names are matched with their case, and a name that is not found gives a null pointer,
        // which callers must check for.
        QCOMPARE(DriverRegistration::countryNamed(u"sweden"_s), nullptr);
        QVERIFY(DriverRegistration::isUnitedStates(u"United States"_s));
        QVERIFY(DriverRegistration::isUnitedStates(u"USA"_s));
        QVERIFY(!DriverRegistration::isUnitedStates(u"united states"_s));
        // The test takes a country's name, in one of the two spellings above, and not its ISO
        // code. Passing isoCode here would answer false for the United States itself.
        QVERIFY(!DriverRegistration::isUnitedStates(u"US"_s));
    }

    // Qt Test runs emailPattern once for each row. The column names have to equal the names given
    // to QFETCH there.
    void emailPattern_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << u"nia@example.com"_s << true;
        // Together with the one-letter row below, this fixes the lower limit of the last part at
        // two letters or more, and shows that six are still accepted.
        QTest::newRow("long top-level part") << u"nia@example.travel"_s << true;
        QTest::newRow("sub-domains, dots and dashes") << u"n.i-a@mail.ex-ample.co.uk"_s << true;
        QTest::newRow("no top-level part") << u"nia@example"_s << false;
        QTest::newRow("one-letter top-level part") << u"nia@example.c"_s << false;
        // The whole text has to be an address. A search that settled for an address somewhere
        // inside would accept this row and the next.
        QTest::newRow("text after the address") << u"nia@example.com x"_s << false;
        QTest::newRow("text before the address") << u"x nia@example.com"_s << false;
        QTest::newRow("two at signs") << u"nia@@example.com"_s << false;
        QTest::newRow("empty") << QString() << false;
    }
    void emailPattern()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        // A pattern that does not compile matches nothing, and every row expecting false would
        // then pass for the wrong reason.
        QVERIFY(DriverRegistration::emailPattern().isValid());
        QCOMPARE(DriverRegistration::isValidEmail(text), valid);
    }

    // --- the wizard -----------------------------------------------------------------------------

    void stepsMoveOnlyWithinTheTable()
    {
        // The state runs here without a widget: it only counts steps and sends signals, so two
        // spies see all that a view would be told.
        DriverRegistrationMainState state;
        QSignalSpy moves(&state, &DriverRegistrationMainState::pageChangeRequested);
        QSignalSpy closes(&state, &DriverRegistrationMainState::closeRequested);
        // Twelve calls from step 0 are three more than there are moves. The step stops at 9, and
        // the three refused calls send no signal, so 9 moves are counted.
        for (int i = 0; i < 12; ++i)
            state._nextStep();
        QCOMPARE(state._currentStep, 9);
        QCOMPARE(moves.size(), 9);   // the tenth page goes nowhere further
        for (int i = 0; i < 9; ++i)
            state._previousStep();
        QCOMPARE(state._currentStep, 0);
        QCOMPARE(closes.size(), 0);
        // One more step back from the first page asks to close and leaves the step at 0 instead of
        // going below it.
        state._previousStep();
        QCOMPARE(closes.size(), 1);
        QCOMPARE(state._currentStep, 0);
    }

    void pageKeysFollowTheTable()
    {
        // Index and name differ by one: index 0 is step_1 and index 9 is step_10. The names are
        // also the pages' object names, by which livePages finds them.
        const QStringList keys{u"step_1_personal_info"_s, u"step_2_document_front"_s, u"step_3_document_back"_s,
                               u"step_4_license_front"_s, u"step_5_license_back"_s, u"step_6_face_verification"_s,
                               u"step_7_consent"_s, u"step_8_company"_s, u"step_9_verification"_s, u"step_10_success"_s};
        for (int i = 0; i < DriverRegistrationPages::count; ++i)
            QCOMPARE(DriverRegistrationPages::pageKey(i), keys[i]);
        // The first index past the table gives an empty text and is no error.
        QCOMPARE(DriverRegistrationPages::pageKey(10), QString());
    }

    void onlyTheShownPageLivesAndEveryPageGetsTheRecord()
    {
        DriverRegistrationMain *wizard = openWizard();
        QVERIFY(wizard);
        QCOMPARE(livePages(), 1);
        auto *first = qobject_cast<DriverStep1PersonalInfo *>(wizard->pageView()->currentPage());
        QVERIFY(first);
        QVERIFY(first->state()->initialData.sharesWith(wizard->state()->record));
        // A guarded pointer turns null when its widget is destroyed, so it can be tested after the
        // page has gone.
        QPointer<QWidget> firstPage(first);

        wizard->state()->_nextStep();
        dropDeferred();
        QVERIFY(!firstPage);
        QCOMPARE(livePages(), 1);
        auto *second = qobject_cast<DriverStep2DocumentUpload *>(wizard->pageView()->currentPage());
        QVERIFY(second);
        QVERIFY(second->initialData.sharesWith(wizard->state()->record));
        // A page moves the wizard only through these two callbacks, so both must be set when it is
        // built.
        QVERIFY(second->onBack && second->onNext);
        // A swipe is no way to move: a drag over the page changes nothing.
        QTest::mousePress(second, Qt::LeftButton, {}, QPoint(600, 300));
        // The drag runs 550 pixels to the left, more than half of the 900 pixel window, so it is
        // long enough to count as a swipe if swipes were heeded.
        QTest::mouseMove(second, QPoint(50, 300));
        QTest::mouseRelease(second, Qt::LeftButton, {}, QPoint(50, 300));
        QCOMPARE(wizard->state()->_currentStep, 1);
        // The state's step and the view's index are separate values, and neither may move without
        // the other.
        QCOMPARE(wizard->pageView()->currentIndex(), 1);
    }

    void backToStepOneRestoresAllButThePasswords()
    {
        DriverRegistrationMain *wizard = openWizard();
        // This handle shares the wizard's map, so the merge below fills the record that the pages
        // read.
        DriverRegistrationRecord record = wizard->state()->record;
        record.merge({{Keys::firstName, u"Nia"_s}, {Keys::email, u"nia@example.com"_s}, {Keys::username, u"nia_1"_s},
                      {Keys::password, u"secret12"_s}, {Keys::phone, u"+1 (555) 123-4567"_s}, {Keys::country, u"Canada"_s},
                      {Keys::agreeTerms, true}});
        wizard->state()->_nextStep();
        // The first page is already on screen and was built from an empty record. Going forward
        // and back builds a new one, which reads the merged values.
        wizard->state()->_previousStep();
        dropDeferred();
        auto *first = qobject_cast<DriverStep1PersonalInfo *>(wizard->pageView()->currentPage());
        QVERIFY(first);
        using Field = DriverStep1PersonalInfoState::Field;
        QCOMPARE(first->field(Field::FirstName)->text(), u"Nia"_s);
        QCOMPARE(first->field(Field::Email)->text(), u"nia@example.com"_s);
        // The stored number is split on return: +1 selects the US dial entry and the rest fills
        // the field. The address country is a separate choice, so Canada below does not change the
        // dial entry.
        QCOMPARE(first->field(Field::Phone)->text(), u"(555) 123-4567"_s);
        // The record still holds secret12, yet the fields stay empty, so the password has to be
        // typed again.
        QCOMPARE(first->field(Field::Password)->text(), QString());
        QCOMPARE(first->field(Field::Confirmation)->text(), QString());
        QCOMPARE(first->state()->_selectedIsoCode, u"US"_s);
        QCOMPARE(first->state()->_selectedCountry, std::optional(u"Canada"_s));
        // Restored text starts no live check.
        QCOMPARE(first->state()->_isCheckingEmail, false);
        QCOMPARE(first->state()->_isCheckingUsername, false);
        // 50 ms here are five seconds on the shortened clock, which gives a delayed check time to
        // show itself as a request.
        QTest::qWait(50);
        QVERIFY(backend->requests().isEmpty());
        QCOMPARE(record.agreeTerms(), true);   // other pages' keys stay
    }

    void stepOneTypedAndContinuedMovesToStepTwo()
    {
        // The live name and e-mail checks give up after their time-out on this clock: at the
        // suite's hundredth (100 ms) a busy machine answers too late and Continue stays shut.
        fakes.clock->scale = 1.0;
        DriverRegistrationMain *wizard = openWizard();
        auto *first = qobject_cast<DriverStep1PersonalInfo *>(wizard->pageView()->currentPage());
        QVERIFY(first);
        using Field = DriverStep1PersonalInfoState::Field;
        // Sends real key presses to the inner line edit, so that the field filters, formats and
        // checks the text as it would for a user.
        const auto type = [&](Field field, const QString &text) {
            QLineEdit *edit = first->field(field)->lineEdit();
            edit->setFocus();
            QTest::keyClicks(edit, text);
        };
        type(Field::FirstName, u"Nia"_s);
        type(Field::LastName, u"Okafor"_s);
        type(Field::Email, u"nia@example.com"_s);
        type(Field::Phone, u"5551234567"_s);
        type(Field::Username, u"Nia_1"_s);   // the capital is dropped
        type(Field::Password, u"secret12"_s);
        type(Field::Confirmation, u"secret12"_s);
        type(Field::Street, u"Main St"_s);
        type(Field::StreetNumber, u"5"_s);
        type(Field::ZipCode, u"62701"_s);
        type(Field::City, u"Springfield"_s);
        // The date and the country are set through the state and not by typing. The date is shown
        // month first, so March 5 becomes 03/05/1990.
        first->state()->setBirthdate(QDate(1990, 3, 5));
        first->state()->selectCountry(u"United States"_s);
        QCOMPARE(first->field(Field::Birthdate)->text(), u"03/05/1990"_s);
        // Both answers must have arrived before the click, because Continue stays shut until then.
        QVERIFY(waitUntil([&] { return first->state()->_isUsernameAvailable == true && first->state()->_isEmailAvailable == true; }));
        auto *next = first->findChild<QWidget *>(u"continueButton"_s);
        QVERIFY(next);
        QTest::mouseClick(next, Qt::LeftButton, {}, next->rect().center());
        QTRY_COMPARE(wizard->state()->_currentStep, 1);
        const DriverRegistrationRecord &record = wizard->state()->record;
        QCOMPARE(record.username(), u"ia_1"_s);
        // The ten typed digits 5551234567 are stored grouped and with the dial code in front, the
        // same form that the restoring test splits again.
        QCOMPARE(record.phone(), u"+1 (555) 123-4567"_s);
        QCOMPARE(record.birthdate(), u"03/05/1990"_s);
        QCOMPARE(record.country(), std::optional(u"United States"_s));
        QVERIFY(qobject_cast<DriverStep2DocumentUpload *>(wizard->pageView()->currentPage()));
    }

    void backOnTheFirstPageClosesTheWizard()
    {
        DriverRegistrationMain *wizard = openWizard();
        QCOMPARE(navigator->routeNames(), (QStringList{u"/login"_s, u"/driver-registration"_s}));
        DriverRegistrationRecord kept = wizard->state()->record;
        QCOMPARE(kept.holders(), 3);   // the wizard, its first page, and this test
        wizard->state()->_previousStep();
        // The route may leave a little after the request to close, so the list is polled.
        QTRY_COMPARE(navigator->routeNames(), QStringList{u"/login"_s});
        dropDeferred();
        QTRY_COMPARE(kept.holders(), 1);   // nothing else holds the record
    }
};

// The class is defined in a source file, so its generated meta-object code has to be included
// below it.
QTEST_MAIN(TestDriverRegistrationFrame)
#include "tst_driver_registration_frame.moc"
