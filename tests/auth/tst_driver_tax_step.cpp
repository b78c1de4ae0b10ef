// The tax page of the driver sign-up: the United States test, the tax table and currency by
// country, which form addresses may be opened (tables); against the fake backend and the fake
// URL opener the session (opened, failed, refused scheme, unreadable answers), the completion
// check, answers of an older session dropped, leaving mid-request, and what Continue writes.
#include "auth/pages/driver_registration/driver_step7_consent.h"
#include "auth/pages/driver_registration/driver_step7_consent_state.h"
#include "config/api_config.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "support/console_capture.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using Banner = DriverStep7ConsentState::Banner;
using TaxSection = DriverStep7ConsentState::TaxSection;
namespace Keys = DriverRegistrationKeys;

// QSignalSpy keeps signal arguments as QVariants. This declaration lets lastBanner() take a Banner
// back out with value<Banner>(); the macro has to stand at global scope and ahead of that use.
Q_DECLARE_METATYPE(DriverStep7ConsentState::Banner)

class TestDriverTaxStep : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    std::unique_ptr<FakeServer> backend;
    // The state is handed this record and its writes are read back here. Members are destroyed in
    // reverse order, so declaring it before the state keeps it alive longer.
    DriverRegistrationRecord record;
    std::unique_ptr<DriverStep7ConsentState> state;
    int nexts = 0;
    // The four spies belong to one particular state. makeState() creates them with it and
    // dropState() releases them with it, so they are null in a test that has built no state.
    std::unique_ptr<QSignalSpy> banners;
    std::unique_ptr<QSignalSpy> manualSheets;
    std::unique_ptr<QSignalSpy> addressSheets;
    std::unique_ptr<QSignalSpy> errorSheets;

    // Builds the state from the record as it stands now. A test therefore merges its country,
    // account and form status first, because the restored section and validity are checked
    // straight after construction.
    void makeState()
    {
        state = std::make_unique<DriverStep7ConsentState>([this] { ++nexts; }, [] {}, record);
        banners = std::make_unique<QSignalSpy>(state.get(), &DriverStep7ConsentState::bannerShown);
        manualSheets = std::make_unique<QSignalSpy>(state.get(), &DriverStep7ConsentState::manualSheetRequested);
        addressSheets = std::make_unique<QSignalSpy>(state.get(), &DriverStep7ConsentState::addressSheetRequested);
        errorSheets = std::make_unique<QSignalSpy>(state.get(), &DriverStep7ConsentState::errorSheetRequested);
    }
    // Releases the spies before the state they watch. Afterwards the pointers are null, so
    // lastBanner() and the sheet counters must not be used until makeState() has run again.
    void dropState()
    {
        banners.reset();
        manualSheets.reset();
        addressSheets.reset();
        errorSheets.reset();
        state.reset();
    }
    // Merges on top of what the test has already put in the record, so an earlier account id or
    // form status stays. The last name is left out on purpose: the session test expects it to be
    // sent as an empty text.
    void usApplicant(const QString &country = u"United States"_s)
    {
        record.merge({{Keys::country, country}, {Keys::email, u"nia@example.com"_s}, {Keys::firstName, u"Nia"_s}});
        makeState();
    }
    // Registers the answer of a session that succeeds. The address is passed through unchecked, so
    // formThatCannotBeOpened() can have the server hand out addresses that the page must refuse.
    void serveSession(const QString &url, const QString &accountId = u"acct_1"_s)
    {
        backend->on("POST", "/api/stripe/create-tax-session")
            .reply(200, QJsonObject{{"success", true}, {"data", QJsonObject{{"url", url}, {"accountId", accountId}}}});
    }
    // Returns an empty text and leaves *kind untouched when no banner was shown. Callers with an
    // uninitialised kind compare the text first, and a failing QCOMPARE leaves the test before
    // kind is read.
    QString lastBanner(Banner *kind = nullptr) const
    {
        if (banners->isEmpty())
            return {};
        if (kind)
            *kind = banners->last().at(0).value<Banner>();
        return banners->last().at(1).toString();
    }

private slots:
    // Runs once, before the first test. The banners and authority names are compared as English
    // texts, so the English localisation has to be loaded by then.
    void initTestCase()
    {
        qRegisterMetaType<DriverStep7ConsentState::Banner>();
        AppLocalizationsDelegate::load(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // Runs before every test and every data row. The record and the counter are plain members and
    // would otherwise carry values from one row to the next; the base URL is set after the reset
    // so that the reset cannot take it away.
    void init()
    {
        fakes = FakePlatform::install();
        AppSettings::instance().resetForTesting();
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
        record = DriverRegistrationRecord();
        nexts = 0;
    }
    // Runs even after a failed check has left the test early. The state goes first, then the event
    // loop gets 20 ms for whatever is still queued, and only then does the server disappear.
    void cleanup()
    {
        dropState();
        QTest::qWait(20);
        backend.reset();
        ApiConfig::resetForTesting();
    }

    // --- tables ---------------------------------------------------------------------------------

    void countryChoice_data()
    {
        QTest::addColumn<QString>("country");   // "<none>": no key
        QTest::addColumn<bool>("us");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("authority");
        QTest::newRow("United States") << u"United States"_s << true << u"USD"_s << u"Local Tax Authority"_s;
        // The United States test and the currency table are separate look-ups: "USA" passes the
        // first but has no currency of its own in the second, so it gets the general EUR.
        QTest::newRow("USA") << u"USA"_s << true << u"EUR"_s << u"Local Tax Authority"_s;
        // Country names are matched with their case, so this spelling is neither the United States
        // nor a known entry of the currency table.
        QTest::newRow("lower case") << u"united states"_s << false << u"EUR"_s << u"Local Tax Authority"_s;
        QTest::newRow("Germany") << u"Germany"_s << false << u"EUR"_s << u"Tax Office (Finanzamt)"_s;
        QTest::newRow("Switzerland") << u"Switzerland"_s << false << u"CHF"_s << u"Cantonal Tax Administration"_s;
        QTest::newRow("Poland") << u"Poland"_s << false << u"PLN"_s << u"Tax Office (Urząd Skarbowy)"_s;
        QTest::newRow("United Kingdom") << u"United Kingdom"_s << false << u"GBP"_s << u"HMRC (Her Majesty's Revenue and Customs)"_s;
        // Sweden gets the same currency and authority as the row without a country, which makes it
        // an example of the general entry.
        QTest::newRow("Sweden") << u"Sweden"_s << false << u"EUR"_s << u"Local Tax Authority"_s;
        QTest::newRow("none") << u"<none>"_s << false << u"EUR"_s << u"Local Tax Authority"_s;
    }
    void countryChoice()
    {
        QFETCH(QString, country);
        QFETCH(bool, us);
        QFETCH(QString, currency);
        QFETCH(QString, authority);
        // Only here does the marker become a missing value. isUSCountry() takes the optional
        // itself, while the table look-ups need a name and get "Unknown" in its place.
        const std::optional<QString> stored = country == "<none>"_L1 ? std::nullopt : std::optional(country);
        QCOMPARE(DriverTaxRules::isUSCountry(stored), us);
        const QString shown = stored.value_or(u"Unknown"_s);
        QCOMPARE(DriverTaxRules::countryCurrency(shown), currency);
        QCOMPARE(DriverTaxRules::countryTaxInfo(shown).authority.resolved(u"€"_s), authority);
        // Every country in the rows, the general entry included, has exactly five requirements;
        // currencySignGoesIntoTheRequirements() reads them by index.
        QCOMPARE(DriverTaxRules::countryTaxInfo(shown).requirements.size(), size_t(5));
    }

    // The texts are resolved with a currency sign when they are read. Each country's text decides
    // where it stands: Germany has it after the number, as in 22,000€, Switzerland in front, as in
    // CHF 100,000.
    void currencySignGoesIntoTheRequirements()
    {
        const DriverCountryTaxInfo &germany = DriverTaxRules::countryTaxInfo(u"Germany"_s);
        QCOMPARE(germany.requirements[3].resolved(DriverTaxRules::currencySymbol(u"EUR"_s)),
                 u"VAT required if revenue exceeds 22,000€/year"_s);
        const DriverCountryTaxInfo &swiss = DriverTaxRules::countryTaxInfo(u"Switzerland"_s);
        QCOMPARE(swiss.requirements[2].resolved(DriverTaxRules::currencySymbol(u"CHF"_s)),
                 u"VAT required if revenue exceeds CHF 100,000/year"_s);
        // A label that has no use for the sign comes out without it: the € passed in does not show
        // up in the result.
        QCOMPARE(DriverTaxRules::countryTaxInfo(u"Spain"_s).vatId.resolved(u"€"_s), u"Vat Number"_s);
    }

    void openableAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("development");
        QTest::addColumn<bool>("openable");
        QTest::newRow("https") << u"https://connect.stripe.com/setup/abc"_s << false << true;
        // Plain http is accepted here because two things hold together: the build is a development
        // one and the host is the loopback address. Port, path and query do not matter.
        QTest::newRow("loopback http, development") << u"http://127.0.0.1:8787/dev/stripe/tax-form/a?token=t"_s << true << true;
        QTest::newRow("localhost http, development") << u"http://localhost:8787/x"_s << true << true;
        // Same host and scheme as the accepted development row. Only the flag differs, and that
        // alone turns the answer to no.
        QTest::newRow("loopback http, release") << u"http://127.0.0.1:8787/x"_s << false << false;
        QTest::newRow("remote http, development") << u"http://evil.example/x"_s << true << false;
        QTest::newRow("javascript") << u"javascript:alert(1)"_s << true << false;
        QTest::newRow("file") << u"file:///etc/passwd"_s << true << false;
        // The scheme and host would pass, but a user name and password in front of the host rule
        // the address out.
        QTest::newRow("credentials in the address") << u"https://user:pw@stripe.example/x"_s << false << false;
        // This parses as an https address with an empty host, so checking the scheme alone would
        // let it through.
        QTest::newRow("no host") << u"https:///x"_s << false << false;
        QTest::newRow("data") << u"data:text/html,hi"_s << true << false;
    }
    void openableAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, development);
        QFETCH(bool, openable);
        // The rule reads the build flag as well as the address, so the flag has to be set before
        // the check below.
        ApiConfig::setDevelopmentBuildForTesting(development);
        QCOMPARE(DriverTaxRules::isOpenableTaxFormUrl(QUrl(address)), openable);
    }

    // --- the US flow ----------------------------------------------------------------------------

    void sessionOpensTheFormAndWritesTheRecord()
    {
        serveSession(u"https://stripe.example/form/1"_s);
        usApplicant();
        QCOMPARE(state->taxSection(), TaxSection::NotStarted);
        // The capture starts before the request and is read at the end, where neither the account
        // id nor the form address may have been printed along the way.
        ConsoleCapture console;
        QCoro::waitFor(state->_createStripeTaxSession());
        const QList<FakeRequest> sent = backend->requests("POST", "/api/stripe/create-tax-session");
        QCOMPARE(sent.size(), 1);
        QVERIFY(!sent.first().hasHeader("Authorization"));
        const QJsonObject body = sent.first().jsonObject();
        QCOMPARE(body.value("email"), QJsonValue(u"nia@example.com"_s));
        QCOMPARE(body.value("lastName"), QJsonValue(u""_s));   // missing: an empty text
        QCOMPARE(body.value("country"), QJsonValue(u"United States"_s));
        QCOMPARE(fakes.urlOpener->opened, QList<QUrl>{QUrl(u"https://stripe.example/form/1"_s)});
        Banner kind;
        // Only the first 35 characters are compared, which is exactly the length of the expected
        // text, so the rest of the banner may change.
        QCOMPARE(lastBanner(&kind).left(35), u"Please complete the tax form in the"_s);
        QCOMPARE(kind, Banner::Info);
        QCOMPARE(state->taxSection(), TaxSection::InProgress);
        QVERIFY(!state->_isCreatingSession);
        // The account, the address and the pending status are in the record as soon as the session
        // is made, without waiting for Continue. A driver who comes back later can thus go on with
        // the same form.
        QCOMPARE(record.stripeAccountId(), std::optional(u"acct_1"_s));
        QCOMPARE(record.taxFormUrl(), std::optional(u"https://stripe.example/form/1"_s));
        QCOMPARE(record.text(Keys::taxFormStatus), u"pending"_s);
        QVERIFY(!console.all().contains(u"acct_1"_s));
        QVERIFY(!console.all().contains(u"stripe.example"_s));
    }

    // Two ways of failing are told apart. An http or https address that does not open leads to the
    // manual sheet, with a different banner for a browser that refused and an address that was
    // held back; anything else counts as an invalid address and leads to the address sheet.
    void formThatCannotBeOpened_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("openerWorks");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<bool>("manualSheet");
        QTest::addColumn<bool>("addressSheet");
        QTest::newRow("browser refuses") << u"https://stripe.example/f"_s << false << u"Could Not Open Browser Manual"_s << true << false;
        QTest::newRow("plain http elsewhere") << u"http://evil.example/f"_s << true << u"Could not open browser"_s << true << false;
        QTest::newRow("another scheme") << u"javascript:alert(1)"_s << true << u"Error opening browser: Invalid address"_s << false << true;
        QTest::newRow("not an address") << u"::not a url::"_s << true << u"Error opening browser: Invalid address"_s << false << true;
    }
    void formThatCannotBeOpened()
    {
        QFETCH(QString, address);
        QFETCH(bool, openerWorks);
        QFETCH(QString, banner);
        QFETCH(bool, manualSheet);
        QFETCH(bool, addressSheet);
        // Development is on for all rows, so plain http to a remote host is refused here because
        // the host is not loopback, not because of the release rule.
        ApiConfig::setDevelopmentBuildForTesting(true);
        fakes.urlOpener->succeeds = openerWorks;
        serveSession(address);
        usApplicant();
        QCoro::waitFor(state->_createStripeTaxSession());
        QCOMPARE(lastBanner(), banner);
        QCOMPARE(manualSheets->size(), manualSheet ? 1 : 0);
        QCOMPARE(addressSheets->size(), addressSheet ? 1 : 0);
        // The fake opener notes each address it is asked for, even when it refuses. One entry
        // therefore means the browser was tried, and an empty list means the address was stopped
        // before it.
        if (!openerWorks)
            QCOMPARE(fakes.urlOpener->opened.size(), 1);
        else
            QVERIFY(fakes.urlOpener->opened.isEmpty());   // nothing but https (or loopback) reaches the browser
        // The session stays: the address can be copied and verified later.
        QCOMPARE(state->_stripeAccountId, std::optional(u"acct_1"_s));
        QCOMPARE(state->taxSection(), TaxSection::InProgress);
    }

    // The rows fail at different stages, from the HTTP status through the JSON to the single
    // fields, yet all must end in the same banner and leave the page ready for another start.
    void failedSession_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // The body is a complete, successful answer, so this row fails only if the status is
        // checked before the body is believed.
        QTest::newRow("server error") << 500 << QJsonDocument(QJsonObject{{"success", true}, {"data", QJsonObject{{"url", u"https://s.example"_s}, {"accountId", u"a"_s}}}}).toJson();
        QTest::newRow("refused") << 200 << QByteArray(R"({"success":false,"message":"nope"})");
        QTest::newRow("no address") << 200 << QByteArray(R"({"success":true,"data":{"accountId":"a"}})");
        // A number in place of the address is not turned into text; it counts as no address at
        // all.
        QTest::newRow("address not text") << 200 << QByteArray(R"({"success":true,"data":{"url":5,"accountId":"a"}})");
        QTest::newRow("malformed") << 200 << QByteArray("{\"success\":tru");
        // Valid JSON, but an array, so there is no object in which to look for the success flag.
        QTest::newRow("not an object") << 200 << QByteArray("[]");
    }
    void failedSession()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // The body is sent byte for byte, because several rows are broken JSON that could not be
        // built from a QJsonObject.
        backend->on("POST", "/api/stripe/create-tax-session").replyRaw(status, body);
        // Values of an earlier session give the record something to lose. If the failed start
        // wrote anything over the account, the check further down would no longer find acct_old.
        record.merge({{Keys::stripeAccountId, u"acct_old"_s}, {Keys::taxFormUrl, u"https://old.example"_s}});
        usApplicant();
        QCoro::waitFor(state->_createStripeTaxSession());
        Banner kind;
        QCOMPARE(lastBanner(&kind), u"Failed To Create Tax Form"_s);
        QCOMPARE(kind, Banner::Error);
        QCOMPARE(state->taxSection(), TaxSection::NotStarted);
        QVERIFY(!state->_isCreatingSession);
        QCOMPARE(record.stripeAccountId(), std::optional(u"acct_old"_s));   // the record keeps what it held
        QVERIFY(fakes.urlOpener->opened.isEmpty());
    }

    // "<kept>" marks the rows in which the status must stay as it was, and an empty banner text
    // the rows in which no banner may appear. An unreadable answer shows a banner, while a refusal
    // or an error status stays silent.
    void completionCheck_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("formStatus");
        QTest::addColumn<QString>("banner");
        QTest::newRow("complete") << 200 << QByteArray(R"({"success":true,"data":{"isCompleted":true}})")
                                  << u"completed"_s << u"Tax Form Completed Successfully"_s;
        QTest::newRow("not yet") << 200 << QByteArray(R"({"success":true,"data":{"isCompleted":false}})")
                                 << u"pending"_s << u"Tax form not yet completed. Please finish it in your browser."_s;
        // A missing flag reads as false and gives the ordinary "not yet" answer. A flag of the
        // wrong type, as in the next row, makes the whole answer unreadable instead.
        QTest::newRow("missing flag") << 200 << QByteArray(R"({"success":true,"data":{}})")
                                      << u"pending"_s << u"Tax form not yet completed. Please finish it in your browser."_s;
        QTest::newRow("flag not boolean") << 200 << QByteArray(R"({"success":true,"data":{"isCompleted":"yes"}})")
                                          << u"<kept>"_s << u"Failed To Verify Tax Form Please Try Again"_s;
        QTest::newRow("malformed") << 200 << QByteArray("{{") << u"<kept>"_s << u"Failed To Verify Tax Form Please Try Again"_s;
        // The refusal outweighs the data: isCompleted is true here, yet the status must not move
        // to completed.
        QTest::newRow("refused") << 200 << QByteArray(R"({"success":false,"data":{"isCompleted":true}})") << u"<kept>"_s << QString();
        // Again the body alone would count as completed; the 404 must stop it from being used.
        QTest::newRow("status") << 404 << QByteArray(R"({"success":true,"data":{"isCompleted":true}})") << u"<kept>"_s << QString();
    }
    void completionCheck()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, formStatus);
        QFETCH(QString, banner);
        backend->on("GET", "/api/stripe/verify-tax-completion").replyRaw(status, body);
        // The id holds a space, an ampersand and an equals sign. Put into the address unescaped,
        // it would split into accountId "acct 1" and a second parameter x with the value 2, and
        // the count of one item below would fail.
        record.merge({{Keys::stripeAccountId, u"acct 1&x=2"_s}, {Keys::taxFormUrl, u"https://s.example"_s},
                      {Keys::taxFormStatus, u"pending"_s}, {Keys::agreeTerms, true}});
        usApplicant();
        // The terms are already accepted in the record, so the pending form is what keeps the page
        // from being valid, and the completed answer alone can change that.
        QVERIFY(!state->isValid());
        QCoro::waitFor(state->_verifyTaxFormCompletion());
        const QList<FakeRequest> sent = backend->requests("GET", "/api/stripe/verify-tax-completion");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().query.queryItems(QUrl::FullyDecoded).size(), 1);   // the id cannot add a parameter
        QCOMPARE(sent.first().query.queryItemValue(u"accountId"_s, QUrl::FullyDecoded), u"acct 1&x=2"_s);
        // "<kept>" stands for the status merged into the record above, which is pending. State and
        // record are both compared with it, so they cannot drift apart.
        const QString kept = formStatus == "<kept>"_L1 ? u"pending"_s : formStatus;
        QCOMPARE(state->_taxFormStatus, kept);
        QCOMPARE(record.text(Keys::taxFormStatus), kept);
        QCOMPARE(lastBanner(), banner);
        QCOMPARE(state->isValid(), kept == "completed"_L1);   // valid without another touch of the switch
        QVERIFY(!state->_isVerifying);
    }

    // An address and a pending status are enough to show the form as in progress, but the check
    // needs the account id. Without one it must stop with a banner before anything is sent.
    void checkWithoutAnAccountAsksNothing()
    {
        record.merge({{Keys::taxFormUrl, u"https://s.example"_s}, {Keys::taxFormStatus, u"pending"_s}});
        usApplicant();
        QCOMPARE(state->taxSection(), TaxSection::InProgress);
        QCoro::waitFor(state->_verifyTaxFormCompletion());
        QCOMPARE(lastBanner(), u"Please Start The Tax Form First"_s);
        QVERIFY(backend->requests().isEmpty());
    }

    // The check for acct_1 takes 150 ms and says completed. Meanwhile a new session answers at
    // once and makes acct_2 the current account, so the late answer must not mark the new form as
    // completed.
    void checkOfAnOlderSessionIsDropped()
    {
        backend->on("GET", "/api/stripe/verify-tax-completion").delay(150ms)
            .reply(200, QJsonObject{{"success", true}, {"data", QJsonObject{{"isCompleted", true}}}});
        serveSession(u"https://stripe.example/form/2"_s, u"acct_2"_s);
        record.merge({{Keys::stripeAccountId, u"acct_1"_s}, {Keys::taxFormUrl, u"https://stripe.example/form/1"_s}});
        usApplicant();
        // The task is not awaited: a QCoro task starts running when it is called, so the request
        // goes out while the test carries on.
        state->_verifyTaxFormCompletion();
        // The check has to be on its way before the restart. Otherwise it could already ask about
        // acct_2 and there would be no outdated answer to drop.
        QVERIFY(backend->waitForRequests(1));
        QVERIFY(state->_isVerifying);
        QCoro::waitFor(state->_createStripeTaxSession());   // "Restart" while the check runs
        // Waits until the late answer has been dealt with. Without this the checks below would
        // pass simply because it had not arrived yet.
        QVERIFY(waitUntil([&] { return !state->_isVerifying; }));
        QCOMPARE(state->_taxFormStatus, u"pending"_s);   // the answer was about acct_1
        QCOMPARE(record.text(Keys::taxFormStatus), u"pending"_s);
        QCOMPARE(state->_stripeAccountId, std::optional(u"acct_2"_s));
        QVERIFY(!state->isValid());
    }

    // The answer is held back for 80 ms so that the second call meets a session still being
    // created. It must not send a request of its own.
    void startTwiceAsksOnce()
    {
        backend->on("POST", "/api/stripe/create-tax-session").delay(80ms)
            .reply(200, QJsonObject{{"success", true}, {"data", QJsonObject{{"url", u"https://s.example/f"_s}, {"accountId", u"a"_s}}}});
        usApplicant();
        state->_createStripeTaxSession();
        QCoro::waitFor(state->_createStripeTaxSession());
        // The first call was not awaited, so its end is read from the flag before the requests are
        // counted.
        QVERIFY(waitUntil([&] { return !state->_isCreatingSession; }));
        QCOMPARE(backend->requests("POST", "/api/stripe/create-tax-session").size(), 1);
    }

    void leavingMidRequestWritesAndShowsNothing_data()
    {
        QTest::addColumn<bool>("session");
        QTest::newRow("session") << true;
        QTest::newRow("check") << false;
    }
    // Both answers would change something if they were still handled: the session would write an
    // account and open its address, the check would write completed.
    void leavingMidRequestWritesAndShowsNothing()
    {
        QFETCH(bool, session);
        backend->on("POST", "/api/stripe/create-tax-session").delay(100ms)
            .reply(200, QJsonObject{{"success", true}, {"data", QJsonObject{{"url", u"https://s.example/f"_s}, {"accountId", u"a"_s}}}});
        backend->on("GET", "/api/stripe/verify-tax-completion").delay(100ms)
            .reply(200, QJsonObject{{"success", true}, {"data", QJsonObject{{"isCompleted", true}}}});
        record.merge({{Keys::stripeAccountId, u"acct_1"_s}, {Keys::taxFormUrl, u"https://s.example/old"_s}});
        usApplicant();
        if (session)
            state->_createStripeTaxSession();
        else
            state->_verifyTaxFormCompletion();
        QVERIFY(backend->waitForRequests(1));
        // Taken after the request has left, so the comparison covers just what happens once the
        // page is gone.
        const QJsonObject before = record.toJson();
        dropState();
        // Twice the 100 ms delay of the server, so the answer has had time to come in before the
        // record is compared.
        QTest::qWait(200);
        QCOMPARE(record.toJson(), before);
        QVERIFY(fakes.urlOpener->opened.isEmpty());
    }

    // --- Continue -------------------------------------------------------------------------------

    void usContinueWritesTheUsKeysOnly_data()
    {
        QTest::addColumn<QString>("country");
        QTest::newRow("United States") << u"United States"_s;
        // The currency table gives EUR for "USA", but Continue writes "United States" and USD for
        // both spellings, so the record does not depend on which one was chosen.
        QTest::newRow("USA") << u"USA"_s;
    }
    void usContinueWritesTheUsKeysOnly()
    {
        QFETCH(QString, country);
        // The form is already completed, which leaves the terms as the one thing missing. The
        // German authority is planted to see whether the United States path touches a key it does
        // not own.
        record.merge({{Keys::stripeAccountId, u"acct_9"_s}, {Keys::taxFormStatus, u"completed"_s},
                      {Keys::taxAuthority, u"Tax Office (Finanzamt)"_s}});
        usApplicant(country);
        QVERIFY(!state->isValid());   // the terms are not accepted yet
        // Continue on an incomplete page asks for the error sheet and does not move on; the
        // counter of the next callback stays at 0.
        state->_proceedToVerification();
        QCOMPARE(errorSheets->size(), 1);
        QCOMPARE(nexts, 0);
        state->setAgreeTerms(true);
        QVERIFY(state->isValid());
        state->_proceedToVerification();
        QCOMPARE(nexts, 1);
        QCOMPARE(record.text(Keys::taxFormType), u"w9"_s);
        QCOMPARE(record.taxCountry(), u"United States"_s);
        QCOMPARE(record.taxCurrency(), u"USD"_s);
        QCOMPARE(record.stripeAccountId(), std::optional(u"acct_9"_s));
        QCOMPARE(record.taxAuthority(), u"Tax Office (Finanzamt)"_s);   // an earlier visit's value stays
        // The key must be absent altogether, not merely empty, so the check looks at the JSON and
        // not at the accessor's value.
        QVERIFY(!record.toJson().contains(Keys::taxIdType));
        QVERIFY(record.agreeTerms());
    }

    // Outside the United States the terms alone decide whether the page is valid; no form and no
    // request are involved. The account and address play the part of a United States session left
    // over from an earlier choice.
    void otherCountryContinue()
    {
        record.merge({{Keys::country, u"Germany"_s}, {Keys::stripeAccountId, u"acct_us"_s},
                      {Keys::taxFormUrl, u"https://s.example/f"_s}});
        makeState();
        QVERIFY(!state->isValid());
        state->toggleAgreeTerms();
        QVERIFY(state->isValid());
        state->toggleAgreeTerms();
        QVERIFY(!state->isValid());
        state->setAgreeTerms(true);
        state->_proceedToVerification();
        QCOMPARE(nexts, 1);
        QCOMPARE(record.stripeAccountId(), std::nullopt);
        // Together with the line above this tells null from missing: the account reads as no
        // value, yet its key is still in the JSON, so Continue wrote an explicit null.
        QVERIFY(record.toJson().contains(Keys::stripeAccountId));
        QCOMPARE(record.taxFormUrl(), std::optional(u"https://s.example/f"_s));   // untouched
        QCOMPARE(record.text(Keys::taxFormStatus), u"completed"_s);
        QCOMPARE(record.text(Keys::taxFormType), u"local"_s);
        QCOMPARE(record.taxCountry(), u"Germany"_s);
        QCOMPARE(record.taxAuthority(), u"Tax Office (Finanzamt)"_s);
        QCOMPARE(record.taxIdType(), u"Tax Number (Steuernummer)"_s);
        QCOMPARE(record.vatIdType(), u"VAT ID (USt-IdNr)"_s);
        QCOMPARE(record.taxCurrency(), u"EUR"_s);
    }

    // The record is empty here, without even a country key. The page uses the name "Unknown", and
    // Continue stores that name with the general currency and labels instead of failing.
    void unknownCountryContinue()
    {
        makeState();
        QCOMPARE(state->_selectedCountry(), u"Unknown"_s);
        state->setAgreeTerms(true);
        state->_proceedToVerification();
        QCOMPARE(record.taxCountry(), u"Unknown"_s);
        QCOMPARE(record.taxCurrency(), u"EUR"_s);
        QCOMPARE(record.taxIdType(), u"Tax ID"_s);
    }

    // The stored completed status is enough to open on the finished section, without an account or
    // an address. With the terms stored as well, Continue is available at once.
    void restoreOpensWhereTheDriverLeft()
    {
        record.merge({{Keys::country, u"United States"_s}, {Keys::taxFormStatus, u"completed"_s}, {Keys::agreeTerms, true}});
        makeState();
        QCOMPARE(state->taxSection(), TaxSection::Complete);
        QVERIFY(state->isValid());
    }

    void halfOpaqueContinueDoesNothing()
    {
        record.merge({{Keys::country, u"France"_s}});
        // This page builds its own state, so the fixture's state and spies stay null in this test.
        // The terms are therefore set through page.state() further down.
        DriverStep7Consent page([this] { ++nexts; }, [] {}, record);
        auto *button = page.findChild<QWidget *>(u"continueButton"_s);
        QVERIFY(button);
        page.resize(600, 900);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        // That nothing happens can only be shown by waiting a while. The later click, which must
        // work, is polled with QTRY_COMPARE instead.
        QTest::qWait(50);
        QCOMPARE(nexts, 0);
        QVERIFY(page.findChild<QWidget *>(u"localTax"_s));
        page.state()->setAgreeTerms(true);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QTRY_COMPARE(nexts, 1);
        QCOMPARE(record.taxCountry(), u"France"_s);
    }
};

// Supplies main() with a GUI application. The moc output is included below because the class with
// Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestDriverTaxStep)
#include "tst_driver_tax_step.moc"
