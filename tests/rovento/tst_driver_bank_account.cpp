// The driver's payout bank account: the routing table, the bank name and BIC the sheet fills in
// (never over what the driver typed), the form it opens with, its checks, the account map, the
// password step (empty, wrong, right) before the save; the one payout-account test, the card's
// face; and the store and removal against a fake backend (body in two languages, what a failure
// puts back, the preference the map page reads).
#include "modules/rovento/account/account_page_state.h"
#include "modules/rovento/earnings/bank_account_state.h"
#include "modules/rovento/earnings/driver_earnings.h"
#include "modules/rovento/earnings/earnings_rules.h"
#include "modules/rovento/shell/driver_signals.h"
#include "shared/services/bank_suggestions.h"
#include "support/fake_password_verifier.h"
#include "support/task_result.h"
#include "driver_backend_fixture.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using EarningsRules::BankForm;

// QTest keeps data rows as QVariant, so BankForm has to be a metatype for the "form" column of
// formChecks_data() and for QFETCH.
Q_DECLARE_METATYPE(EarningsRules::BankForm)

namespace {

// A form that passes the US checks, so that a row which spoils one field can get its error from
// that field alone. The account number has six digits, the fewest allowed, and a dash that
// accountMaps() expects to find again in the stored map.
BankForm usForm()
{
    BankForm form;
    form.us = true;
    form.holder = u"Dario Demo"_s;
    form.bankName = u"Chase"_s;
    form.accountNumber = u"123-456"_s;
    form.routingNumber = u"071900001"_s;
    return form;
}

// The SEPA counterpart, valid although no bank name is set. The blanks around the holder and
// inside the IBAN matter: accountMaps() expects the first to be trimmed and the second to be kept.
BankForm sepaForm()
{
    BankForm form;
    form.us = false;
    form.holder = u" Dario Demo "_s;
    form.iban = u"DE89 3704 0044 0532 0130 00"_s;
    form.bic = u"COBADEFFXXX"_s;
    return form;
}

// Serves both as stored `paymentInfo` and as the map a sheet hands over. It is shared by several
// tests, so a test that needs a variant changes its own copy, as sepaStoreBody() does.
const QJsonObject sepaAccount{{"accountHolder", "Dario"}, {"bankName", "Commerzbank"}, {"iban", "DE89 3704 0044 0532 0130 00"},
                              {"bic", "COBADEFFXXX"}, {"country", "DE"}, {"currency", "EUR"},
                              {"paymentSystem", "SEPA"}, {"updatedAt", "2025-06-14T10:00:00.000"}};

} // namespace

// QTest calls init() and cleanup() around each data row as well as each plain test, so rows share
// no page state, backend or banners. Tests that need a page call startWith() first; those of the
// pure rules and of the sheet do without it.
class TestDriverBankAccount : public QObject, private DriverBackendFixture {
    Q_OBJECT

private:
    std::unique_ptr<RoventoAccountPageState> state;
    std::unique_ptr<QSignalSpy> notices;

    // The counters are static and so can be asked after the state is gone, which cleanup() relies
    // on. A QVERIFY that fails in a helper only leaves the helper: the test is marked as failed,
    // but its caller runs on.
    void waitForLoads()
    {
        QVERIFY(waitUntil([] { return RoventoAccountPageState::loadsInFlight() == 0 && DriverEarnings::loadsInFlight() == 0; }));
    }

    // Builds a page and puts it on exactly the given account data. `std::nullopt` means that no
    // record exists at all, which is a different case from a record without useful keys.
    void startWith(const std::optional<QJsonObject> &data)
    {
        state = std::make_unique<RoventoAccountPageState>();
        QVERIFY(waitUntil([&] { return state->view() != RoventoAccountPageState::View::loading; }));
        waitForLoads();
        // Set only after the page's own loads have ended, as an answer arriving later could
        // replace the test's data.
        state->_userData = data ? std::make_shared<DriverAccountDataRecord>(*data) : nullptr;
        // The spy starts and the request list is emptied last, so that what the tests count comes
        // from their own actions and not from the page's loading.
        notices = std::make_unique<QSignalSpy>(state.get(), &RoventoAccountPageState::notice);
        backend->clearRequests();
    }

    QStringList bannerTexts()
    {
        QStringList texts;
        for (const Banner &banner : bannersOf(*notices))
            texts << banner.text;
        return texts;
    }

    // Takes the same entry point as the sheet's save and returns when no load is in flight, so
    // callers can check the request, the data and the banners straight away.
    void store(const QJsonObject &account)
    {
        state->part<DriverPayoutAccount>().saveFromSheet(account);
        waitForLoads();
    }

private slots:
    void init()
    {
        startSignedInBackend();
        DriverSignals::resetForTesting();
        // The preference and the profile answer have to be in place before startWith() builds the
        // page, because the page is already loading when it is made.
        fakes.preferences->setString(u"username"_s, u"dario"_s);
        backend->on("GET", "/api/rovento/profile/:username")
            .reply(200, QJsonObject{{"success", true}, {"user", QJsonObject{{"id", 2}, {"username", "dario"}}}});
    }
    // Takes things down in order of dependence: the spy before the state it watches, the state
    // before the backend it talks to. The wait then lets requests still under way end, so they
    // can't reach into the next row.
    void cleanup()
    {
        notices.reset();
        state.reset();
        backend.reset();
        waitForLoads();
        // storeSendsTheAccount() switches the language for the whole process, and other tests
        // compare English texts, so it is put back here even after a failed check.
        AppLocalizationsDelegate::load(QLocale(QLocale::English));
    }

    // --- suggestions ---

    void routingBanks_data()
    {
        QTest::addColumn<QString>("routing");
        QTest::addColumn<QString>("bank");
        // Only the beginning of the number decides: 322271627 is found by 3222, and the digits
        // after it play no part.
        QTest::newRow("Wells Fargo by 3222") << u"322271627"_s << u"Wells Fargo"_s;
        QTest::newRow("Citibank by 0210") << u"021000021"_s << u"Citibank"_s;
        QTest::newRow("last prefix") << u"071100000"_s << u"Citibank"_s;
        // Four digits are enough for a match. The fourth one counts: 0719 gives Chase, while 0711
        // in the row above gives Citibank.
        QTest::newRow("Chase") << u"0719"_s << u"Chase"_s;
        QTest::newRow("no match") << u"999999999"_s << QString();
        // Three digits find nothing, even though 021 is the start of the known prefix 0210.
        QTest::newRow("too short") << u"021"_s << QString();
    }
    void routingBanks()
    {
        QFETCH(QString, routing);
        // QTEST compares with the named column of the current row, so "bank" needs no QFETCH of
        // its own.
        QTEST(BankSuggestions::detectBankFromRoutingNumber(routing, BankSuggestions::RoutingTable::driver), "bank");
    }

    void fillsOnlyWhatTheDriverDidNotType()
    {
        // The last argument is the save callback. It can stay empty because this test never saves.
        StripePaymentModalState sheet(QJsonObject{{"bankName", "Old Bank"}, {"routingNumber", "1"}}, u"d@x"_s, {});
        // The stored name counts as filled in: a detection replaces it.
        sheet.routingNumberCompleted(u"322271627"_s);
        QCOMPARE(sheet.form().bankName, u"Wells Fargo"_s);
        // An unknown routing number must not clear the name that an earlier detection filled in.
        sheet.routingNumberCompleted(u"999999999"_s);
        QCOMPARE(sheet.form().bankName, u"Wells Fargo"_s);
        // From here the name is the driver's own, and neither the routing number nor the IBAN may
        // replace it.
        sheet.setBankName(u"My Credit Union"_s);
        sheet.routingNumberCompleted(u"021000021"_s);
        sheet.ibanBankDetected(u"Commerzbank"_s);
        QCOMPARE(sheet.form().bankName, u"My Credit Union"_s);
        // A name of blanks counts as nothing typed, so the field is open to detection again.
        sheet.setBankName(u"  "_s);
        sheet.ibanBankDetected(u"Commerzbank"_s);
        QCOMPARE(sheet.form().bankName, u"Commerzbank"_s);

        sheet.ibanBicDetected(u"COBADEFFXXX"_s);
        QCOMPARE(sheet.form().bic, u"COBADEFFXXX"_s);
        // The BIC follows the same rule as the name: a detected value fills the empty field, but
        // one that the driver typed survives the next detection.
        sheet.setBic(u"MYBICXXX"_s);
        sheet.ibanBicDetected(u"DEUTDEFF"_s);
        QCOMPARE(sheet.form().bic, u"MYBICXXX"_s);
    }

    void opensWithTheStoredForm_data()
    {
        QTest::addColumn<QJsonObject>("stored");
        QTest::addColumn<bool>("us");
        QTest::addColumn<QString>("accountType");
        // With nothing stored the sheet opens as a US form, and a missing account type becomes
        // "checking".
        QTest::newRow("nothing stored") << QJsonObject{} << true << u"checking"_s;
        // The `iban` key alone does not make a SEPA form, its value must not be empty. The stored
        // account type is taken over.
        QTest::newRow("empty IBAN") << QJsonObject{{"iban", ""}, {"accountType", "savings"}} << true << u"savings"_s;
        QTest::newRow("IBAN") << sepaAccount << false << u"checking"_s;
    }
    void opensWithTheStoredForm()
    {
        QFETCH(QJsonObject, stored);
        const BankForm form = EarningsRules::formFromStored(stored);
        QTEST(form.us, "us");
        QTEST(form.accountType, "accountType");
        if (!form.us) {
            QCOMPARE(form.iban, u"DE89 3704 0044 0532 0130 00"_s);
            // The stored BIC is also noted as the last detected one, so the form starts with a BIC
            // that is not marked as typed by the driver.
            QCOMPARE(form.lastDetectedBic, u"COBADEFFXXX"_s);
            QVERIFY(form.routingNumber.isEmpty());
        }
    }

    void formChecks_data()
    {
        QTest::addColumn<BankForm>("form");
        QTest::addColumn<QString>("error");
        // Each call starts from a fresh usForm(), so a change made for one row can't leak into
        // another.
        const auto usWith = [](auto change) {
            BankForm form = usForm();
            change(form);
            return form;
        };
        const auto sepaWith = [](auto change) {
            BankForm form = sepaForm();
            change(form);
            return form;
        };
        QTest::newRow("US complete, dashes allowed") << usForm() << QString();
        QTest::newRow("US holder") << usWith([](BankForm &f) { f.holder = u" "_s; }) << u"Please Enter Account Holder Name"_s;
        QTest::newRow("US bank name") << usWith([](BankForm &f) { f.bankName = {}; }) << u"Please Enter Bank Name"_s;
        // An empty field has its own message, separate from the one for a wrong length. The length
        // rows below therefore use numbers that are present but too short or too long.
        QTest::newRow("US account") << usWith([](BankForm &f) { f.accountNumber = {}; }) << u"Please Enter Account Number"_s;
        QTest::newRow("US routing") << usWith([](BankForm &f) { f.routingNumber = {}; }) << u"Please Enter Routing Number"_s;
        // Five and eighteen digits lie just outside the allowed 6 to 17; the complete form above
        // covers the lower bound with its six.
        QTest::newRow("5 digits") << usWith([](BankForm &f) { f.accountNumber = u"12345"_s; })
                                  << u"Please enter a valid account number (6-17 digits)"_s;
        QTest::newRow("18 digits") << usWith([](BankForm &f) { f.accountNumber = QString(18, u'1'); })
                                   << u"Please enter a valid account number (6-17 digits)"_s;
        QTest::newRow("8-digit routing") << usWith([](BankForm &f) { f.routingNumber = u"12345678"_s; })
                                         << u"Please enter a valid 9-digit routing number"_s;
        QTest::newRow("SEPA complete") << sepaForm() << QString();
        // The bank name is required for a US account only. A SEPA form is complete with holder,
        // IBAN and BIC.
        QTest::newRow("SEPA without bank name") << sepaWith([](BankForm &f) { f.bankName = {}; }) << QString();
        QTest::newRow("SEPA IBAN") << sepaWith([](BankForm &f) { f.iban = {}; }) << u"Please Enter Iban"_s;
        QTest::newRow("SEPA BIC") << sepaWith([](BankForm &f) { f.bic = {}; }) << u"Please Enter Bic Swift Code"_s;
        // Blanks are not counted: this IBAN has 14 characters but is 17 long with its spaces, and
        // would pass if they were included.
        QTest::newRow("14 characters") << sepaWith([](BankForm &f) { f.iban = u"DE89 3704 0044 05"_s; })
                                       << u"Please enter a valid IBAN (15-34 characters)"_s;
        // The shortest length allowed, again counted without blanks: four, four, four and three
        // make 15.
        QTest::newRow("15 characters") << sepaWith([](BankForm &f) { f.iban = u"NO93 8601 1117 947"_s; }) << QString();
        QTest::newRow("35 characters") << sepaWith([](BankForm &f) { f.iban = QString(35, u'A'); })
                                       << u"Please enter a valid IBAN (15-34 characters)"_s;
    }
    void formChecks()
    {
        QFETCH(BankForm, form);
        // A valid form gives no error at all. That is turned into an empty text below, so it can
        // be compared with the rows that expect QString().
        const std::optional<EarningsRules::FormError> error = EarningsRules::validateBankForm(form);
        QTEST(error ? error->english : QString(), "error");
    }

    void accountMaps()
    {
        // The 7 milliseconds show the padding: the stored time has to end in ".007", with three
        // digits after the point.
        const QDateTime at(QDate(2025, 6, 14), QTime(9, 4, 2, 7));
        // The label is passed in and ends up as `paymentSystem`. Since it changes with the
        // language, other code can't tell a US account by this text alone.
        const QJsonObject us = EarningsRules::accountMap(usForm(), at, u"USA"_s);
        QCOMPARE(us.value("accountNumber"_L1).toString(), u"123-456"_s);
        QCOMPARE(us.value("country"_L1).toString(), u"US"_s);
        QCOMPARE(us.value("currency"_L1).toString(), u"USD"_s);
        QCOMPARE(us.value("paymentSystem"_L1).toString(), u"USA"_s);
        QCOMPARE(us.value("updatedAt"_L1).toString(), u"2025-06-14T09:04:02.007"_s);
        // A US map leaves the key out altogether rather than storing an empty IBAN.
        QVERIFY(!us.contains("iban"_L1));
        const QJsonObject sepa = EarningsRules::accountMap(sepaForm(), at, u"USA"_s);
        // The holder is trimmed, but the IBAN keeps its spaces. They are dropped for the length
        // check only, not for what is stored.
        QCOMPARE(sepa.value("accountHolder"_L1).toString(), u"Dario Demo"_s);
        QCOMPARE(sepa.value("iban"_L1).toString(), u"DE89 3704 0044 0532 0130 00"_s);
        QCOMPARE(sepa.value("country"_L1).toString(), u"DE"_s);
        QCOMPARE(sepa.value("bankName"_L1).toString(), QString());
        QCOMPARE(sepa.value("currency"_L1).toString(), u"EUR"_s);
    }

    // --- the password step and the save ---

    void passwordBeforeTheSave()
    {
        // The verifier is not handed to the sheet, yet it counts the sheet's questions, so it has
        // to exist for as long as passwords are confirmed.
        FakePasswordVerifier verifier;
        QList<QJsonObject> saved;
        // The sheet opens with no stored account, and its callback collects what would be saved.
        // An empty `saved` therefore proves that nothing left the sheet.
        StripePaymentModalState sheet(std::nullopt, u"driver@demo.test"_s, [&](const QJsonObject &m) { saved << m; });
        QSignalSpy banners(&sheet, &StripePaymentModalState::notice);

        // Blanks are refused by the sheet itself, which is why the verifier has not been asked
        // yet.
        QVERIFY(!resultOf(sheet.confirmPassword(u"   "_s)));
        QCOMPARE(verifier.asked, 0);
        QCOMPARE(banners.last().at(1).toString(), u"Please enter your password"_s);

        verifier.confirms = false;
        QVERIFY(!resultOf(sheet.confirmPassword(u"wrong"_s)));
        QCOMPARE(verifier.asked, 1);
        QCOMPARE(verifier.lastAccount, u"driver@demo.test"_s);
        QCOMPARE(banners.last().at(1).toString(), u"Incorrect password. Please try again."_s);
        // The flag has to drop after a refusal too, or the driver would be left in a step that
        // never ends.
        QVERIFY(!sheet.isConfirmingPassword());

        verifier.confirms = true;
        // Confirming does not save by itself. The caller has to call _savePaymentInfo()
        // afterwards, and that step checks the form again.
        QVERIFY(resultOf(sheet.confirmPassword(u"right"_s)));
        // Confirmed, but the form is empty: its banner, nothing handed over.
        QVERIFY(!sheet._savePaymentInfo());
        QCOMPARE(banners.last().at(1).toString(), u"Please Enter Account Holder Name"_s);
        QVERIFY(saved.isEmpty());

        sheet.setHolder(u"Dario"_s);
        sheet.setBankName(u"Chase"_s);
        sheet.setAccountNumber(u"12345678"_s);
        sheet.setRoutingNumber(u"071900001"_s);
        sheet.setAccountType(u"savings"_s);
        sheet.setUsAccount(false);   // the SEPA form is empty, so it fails; back to US
        QVERIFY(!sheet._savePaymentInfo());
        // Switching to SEPA and back must not lose the US fields, for none of them is set again
        // before the save that succeeds.
        sheet.setUsAccount(true);
        QSignalSpy closed(&sheet, &StripePaymentModalState::saved);
        QVERIFY(sheet._savePaymentInfo());
        // Three saves were tried, but only the one with a valid form reached the callback.
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first().value("accountType"_L1).toString(), u"savings"_s);
        QCOMPARE(closed.size(), 1);
        QVERIFY(!sheet._isSaving());
    }

    // --- the payout account ---

    void payoutAccountTest_data()
    {
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<bool>("known");
        QTest::newRow("nothing") << QJsonObject{} << false;
        QTest::newRow("holder in paymentInfo") << QJsonObject{{"paymentInfo", QJsonObject{{"accountHolder", "D"}}}} << true;
        // What counts is that something is filled in, not that it is valid: "12" would fail the
        // form check and still makes the account known.
        QTest::newRow("only an account number") << QJsonObject{{"paymentInfo", QJsonObject{{"accountNumber", "12"}}}} << true;
        // A `paymentInfo` that is not an object is treated as if it were missing.
        QTest::newRow("paymentInfo no map") << QJsonObject{{"paymentInfo", "yes"}} << false;
        // Values need not be text: the number 5 counts as an id.
        QTest::newRow("top-level stripe id") << QJsonObject{{"stripe_bank_account_id", 5}} << true;
        // Empty text and text made of blanks both count as not filled in.
        QTest::newRow("blank top-level IBAN") << QJsonObject{{"iban", ""}, {"accountHolderName", " "}} << false;
        // The third place looked at, after `paymentInfo` and the top level, is the profile's
        // `bankDetails`.
        QTest::newRow("the profile's bank data") << QJsonObject{{"bankDetails", QJsonObject{{"iban", "DE89"}}}} << true;
        QTest::newRow("empty profile bank data")
            << QJsonObject{{"bankDetails", QJsonObject{{"iban", ""}, {"accountNumber", ""}, {"accountHolder", ""}}}} << false;
    }
    void payoutAccountTest()
    {
        QFETCH(QJsonObject, data);
        const DriverAccountDataRecord record(data);
        QTEST(EarningsRules::hasPayoutAccount(&record), "known");
        // The test takes a pointer because the page may have no data yet. Null means no payout
        // account.
        QVERIFY(!EarningsRules::hasPayoutAccount(nullptr));
    }

    void cardFaces_data()
    {
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("lastFour");
        QTest::addColumn<QString>("holder");
        // The meaning of this column depends on the type: the BIC for "sepa", the routing number
        // for "ach".
        QTest::addColumn<QString>("fourth");
        // The last four characters are cut from the IBAN as stored. It ends in "0130 00", so the
        // blank is one of the four and the result is "0 00".
        QTest::newRow("SEPA, spaces kept")
            << QJsonObject{{"paymentInfo", sepaAccount}} << u"sepa"_s << u"0 00"_s << u"Dario"_s << u"COBADEFFXXX"_s;
        // A number with fewer than four digits gives an empty text and not the digits it has.
        QTest::newRow("US short number")
            << QJsonObject{{"paymentInfo", QJsonObject{{"accountNumber", "12"}, {"country", "US"}, {"routingNumber", "071900001"}}}}
            << u"ach"_s << QString() << QString() << u"071900001"_s;
        // The label "EE.UU." is not the English one and there is no country, so the currency USD
        // is left to show the type. The backend's "9876" wins over the "5678" that the full number
        // would give.
        QTest::newRow("US in another language, backend's last four")
            << QJsonObject{{"paymentInfo", QJsonObject{{"paymentSystem", "EE.UU."}, {"currency", "USD"}, {"accountNumberLast4", "9876"},
                                                       {"accountNumber", "12345678"}}}}
            << u"ach"_s << u"9876"_s << QString() << QString();
        // Without `paymentInfo` the face is read from top-level keys with other spellings, and the
        // numeric routing number 21 becomes text.
        QTest::newRow("top-level ACH")
            << QJsonObject{{"bankType", "ACH"}, {"account_number", "5555123"}, {"swift_account_holder", "D D"}, {"routing_number", 21}}
            << u"ach"_s << u"5123"_s << u"D D"_s << u"21"_s;
        QTest::newRow("the profile's IBAN")
            << QJsonObject{{"bankDetails", QJsonObject{{"iban", "DE89370400440532013000"}, {"accountHolder", "Dario Demo"},
                                                       {"swiftBic", "COBADEFF"}}}}
            << u"sepa"_s << u"3000"_s << u"Dario Demo"_s << u"COBADEFF"_s;
    }
    void cardFaces()
    {
        QFETCH(QJsonObject, data);
        const DriverAccountDataRecord record(data);
        const EarningsRules::BankFace face = EarningsRules::bankFace(&record);
        QTEST(face.type, "type");
        QTEST(face.lastFour, "lastFour");
        QTEST(face.holder, "holder");
        QTEST(face.fourth, "fourth");
    }

    void storeSendsTheAccount_data()
    {
        QTest::addColumn<QString>("sheetLanguage");
        QTest::addColumn<QString>("storeLanguage");
        QTest::newRow("made in Spanish, stored in English") << u"es"_s << u"en"_s;
        QTest::newRow("made in English, stored in French") << u"en"_s << u"fr"_s;
    }
    void storeSendsTheAccount()
    {
        QFETCH(QString, sheetLanguage);
        QFETCH(QString, storeLanguage);
        backend->on("PATCH", "/api/driver/stripe-payment").reply(200, QJsonObject{{"success", true}, {"stripeAccountId", "ba_1"}});
        // The id is deliberately no real one: the request has to name the driver by `username`, as
        // checked below.
        startWith(QJsonObject{{"email", "d@demo.test"}, {"username", "dario"}, {"id", "temp-user"}});
        AppLocalizationsDelegate::load(QLocale(sheetLanguage));
        // The label is fixed in the sheet's language before the language changes, so at the time
        // of storing it no longer matches the current translation.
        const QJsonObject us = EarningsRules::accountMap(usForm(), QDateTime(QDate(2025, 1, 2), QTime(3, 4)),
                                                         localizedText(u"usaLabel", u"USA"_s));
        AppLocalizationsDelegate::load(QLocale(storeLanguage));
        store(us);
        const QList<FakeRequest> sent = backend->requests("PATCH", u"/api/driver/stripe-payment"_s);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().jsonKeys(), (QStringList{u"userId"_s, u"paymentInfo"_s, u"stripeData"_s}));
        const QJsonObject body = sent.first().jsonObject();
        QCOMPARE(body.value("userId"_L1).toString(), u"dario"_s);
        // The account goes out and is compared as a whole, including the label in the sheet's
        // language.
        QCOMPARE(body.value("paymentInfo"_L1).toObject(), us);
        // The US form follows the account's own data, whatever the label reads in this language.
        const QJsonObject stripe = body.value("stripeData"_L1).toObject();
        QCOMPARE(stripe.value("country"_L1).toString(), u"US"_s);
        // The Stripe part wants the currency in lower case, while the account map holds "USD".
        QCOMPARE(stripe.value("currency"_L1).toString(), u"usd"_s);
        QCOMPARE(stripe.value("accountNumber"_L1).toString(), u"123-456"_s);
        QCOMPARE(stripe.value("routingNumber"_L1).toString(), u"071900001"_s);
        QVERIFY(!stripe.contains("iban"_L1));
        QCOMPARE(fakes.preferences->boolean(u"rovento_payout_account_verified"_s), std::optional<bool>(true));
        // The answer's id is merged into the account that is kept, along with a status text in the
        // language active while storing.
        const QJsonObject kept = state->_userData->map(u"paymentInfo");
        QCOMPARE(kept.value("stripeAccountId"_L1).toString(), u"ba_1"_s);
        QCOMPARE(kept.value("stripeStatus"_L1).toString(), localizedText(u"active", u"Active"_s));
        QCOMPARE(bannerTexts().size(), 1);
        QCOMPARE(bannersOf(*notices).first().type, NotificationType::success);
    }

    void sepaStoreBody()
    {
        backend->on("PATCH", "/api/driver/stripe-payment").reply(200, QJsonObject{{"success", true}});
        startWith(QJsonObject{{"username", "dario"}});
        QJsonObject account = sepaAccount;
        // The country must not depend on the sheet: DE is still sent when the account lacks the
        // key.
        account.remove(u"country"_s);
        store(account);
        const QJsonObject stripe =
            backend->requests("PATCH", u"/api/driver/stripe-payment"_s).first().jsonObject().value("stripeData"_L1).toObject();
        QCOMPARE(stripe.value("country"_L1).toString(), u"DE"_s);
        QCOMPARE(stripe.value("currency"_L1).toString(), u"eur"_s);
        QCOMPARE(stripe.value("paymentSystem"_L1).toString(), u"SEPA"_s);
        QCOMPARE(stripe.value("iban"_L1).toString(), u"DE89 3704 0044 0532 0130 00"_s);
        // No `stripeAccountId` in the answer: the map stays as the sheet made it.
        QVERIFY(!state->_userData->map(u"paymentInfo").contains("stripeStatus"_L1));
    }

    void failedStorePutsTheOldAccountBack_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("banner");
        QTest::newRow("500") << 500 << QByteArray("{}") << u"Error connecting payment information"_s;
        // A status of 200 is not enough. An answer that can't be parsed is a failure and undoes
        // the change as well.
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << u"Error connecting to Stripe: the answer is not JSON"_s;
    }
    void failedStorePutsTheOldAccountBack()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        backend->on("PATCH", "/api/driver/stripe-payment").replyRaw(status, body);
        startWith(QJsonObject{{"username", "dario"}, {"paymentInfo", sepaAccount}});
        // Set after startWith() so that the page's loading can't change it, and to false so that a
        // true left over from the attempt would show up.
        fakes.preferences->setBoolean(u"rovento_payout_account_verified"_s, false);
        store(EarningsRules::accountMap(usForm(), QDateTime::currentDateTime(), u"USA"_s));
        QFETCH(QString, banner);
        QCOMPARE(bannerTexts(), QStringList{banner});
        // The new US account must be gone completely, and the SEPA account that was there before
        // must be back unchanged.
        QCOMPARE(state->_userData->map(u"paymentInfo"), sepaAccount);
        QCOMPARE(fakes.preferences->boolean(u"rovento_payout_account_verified"_s), std::optional<bool>(false));
    }

    void noIdentityNoDataSendNothing()
    {
        // The preference from init() still holds a username, so this also shows that the identity
        // comes from the account data and not from there.
        startWith(QJsonObject{{"firstName", "Driver"}});
        store(sepaAccount);
        QCOMPARE(bannerTexts(), QStringList{u"User ID not found. Please reload the page."_s});
        // The account must not be shown as stored when it could not be sent.
        QVERIFY(!state->_userData->has(u"paymentInfo"));
        finish(state->part<DriverPayoutAccount>()._deletePaymentMethod());
        QCOMPARE(bannerTexts().constLast(), u"User ID not found"_s);

        // Without any record both calls end silently. startWith() empties the request list and
        // makes a new spy, so the two checks below speak for this case alone.
        startWith(std::nullopt);
        store(sepaAccount);
        finish(state->part<DriverPayoutAccount>()._deletePaymentMethod());
        QVERIFY(backend->requests().isEmpty());
        QVERIFY(bannerTexts().isEmpty());
    }

    void removal_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<bool>("removed");
        QTest::newRow("200") << 200 << u"Payment method removed successfully!"_s << true;
        QTest::newRow("500") << 500 << u"Failed to remove payment method"_s << false;
    }
    void removal()
    {
        QFETCH(int, status);
        QFETCH(bool, removed);
        backend->on("DELETE", "/api/driver/stripe-payment").reply(status, QJsonObject{{"success", status == 200}});
        // The account is present twice, in `paymentInfo` and as a top-level `iban`. Removal clears
        // only the first, which the last check depends on.
        startWith(QJsonObject{{"username", "dario"}, {"iban", "DE89"}, {"paymentInfo", sepaAccount}});
        fakes.preferences->setBoolean(u"rovento_payout_account_verified"_s, true);
        finish(state->part<DriverPayoutAccount>()._deletePaymentMethod());
        const QList<FakeRequest> sent = backend->requests("DELETE", u"/api/driver/stripe-payment"_s);
        QCOMPARE(sent.size(), 1);
        // The body holds nothing but the driver's name; an extra key would fail the comparison.
        QCOMPARE(sent.first().jsonObject(), (QJsonObject{{"userId", "dario"}}));
        QTEST(bannerTexts().constLast(), "banner");
        QCOMPARE(!state->_userData->has(u"paymentInfo"), removed);
        // After a removal the preference is written as false, not deleted. After a failure it is
        // true as before.
        QCOMPARE(fakes.preferences->boolean(u"rovento_payout_account_verified"_s), std::optional<bool>(!removed));
        // The top-level key stays until the data is loaded again.
        QVERIFY(EarningsRules::hasPayoutAccount(state->_userData.get()));
    }
};

// The class is declared in a .cpp file, so moc's output has to be included below it; without that
// the Q_OBJECT members would be missing when linking.
QTEST_MAIN(TestDriverBankAccount)
#include "tst_driver_bank_account.moc"
