// Saved payment methods and saving a new one, against the fake backend: the loader with its
// second path and the profile's own bank account, what the bank face shows, deleting (profile
// records included), the checks of the add sheet's entries in their order, the provider call
// and the verification update with what they send, and that nothing of a card or account
// number reaches the console.
#include "modules/ravevidi/payments/add_payment_method_rules.h"
#include "modules/ravevidi/payments/payment_method_save.h"
#include "modules/ravevidi/payments/saved_payment_methods.h"
#include "payments/payments_fixture.h"
#include "shared/services/bank_suggestions.h"
#include "support/console_capture.h"

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

// Test data columns are stored through Qt's meta-type system, and PaymentEntries is used as a
// column type below, in addColumn and QFETCH.
Q_DECLARE_METATYPE(PaymentEntries)

namespace {

const QJsonObject merchant{{"username", "demo merchant"}, {"email", "merchant@demo.test"}, {"ravevidiName", "Demo Bakery"}};

// Keys in more win over those in object. For example, with(sepa, {{"payment_system", "usa"}})
// keeps the IBAN and replaces SEPA by usa. The object is taken by value, so shared constants such
// as merchant stay unchanged.
QJsonObject with(QJsonObject object, const QJsonObject &more)
{
    for (auto it = more.begin(); it != more.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

// Joins id and type, as in 31:card, so that one list comparison covers which records came back,
// their types and their order.
QStringList idsOf(const QList<PaymentMethodRecord> &methods)
{
    QStringList ids;
    for (const PaymentMethodRecord &method : methods)
        ids.append(method.id + u':' + method.type);
    return ids;
}

// Fills the card fields and leaves the bank fields at their defaults, so PaymentMethodSave::check
// sees a sheet on which no bank entry was made.
PaymentEntries card(QString number, QString expiry, QString cvc, QString holder)
{
    PaymentEntries entries;
    entries.cardNumber = std::move(number);
    entries.expiry = std::move(expiry);
    entries.cvc = std::move(cvc);
    entries.cardholderName = std::move(holder);
    return entries;
}

// The counterpart for bank accounts. US rows pass holder, routing and account number; SEPA rows
// leave the middle two empty and pass IBAN, BIC and bank name.
PaymentEntries bank(QString holder, QString routing, QString account, QString iban = {}, QString bic = {}, QString name = {})
{
    PaymentEntries entries;
    entries.accountHolder = std::move(holder);
    entries.routingNumber = std::move(routing);
    entries.accountNumber = std::move(account);
    entries.iban = std::move(iban);
    entries.bic = std::move(bic);
    entries.bankName = std::move(name);
    return entries;
}

} // namespace

// Qt Test runs init before and cleanup after each test function and each data row, so every case
// gets a new server, the default routes and an empty banner list. A test then overrides the routes
// it needs, calls loadedPage, and clears the recorded requests where it counts or indexes them.
// Changes to the profile route belong before loadedPage, because the page reads the profile while
// loading.
class TestPaymentMethods : public QObject, private PaymentsFixture {
    Q_OBJECT

private slots:
    void init() { setUp(merchant); }
    void cleanup() { backend.reset(); }

    void loaderTriesBothPathsThenTheProfile_data()
    {
        QTest::addColumn<QJsonObject>("profile");
        QTest::addColumn<int>("firstStatus");
        QTest::addColumn<QJsonObject>("firstReply");
        QTest::addColumn<QJsonObject>("secondReply");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("requests");

        // Of the four entries two survive: the numeric id 31 becomes the text 31 and CARD becomes
        // card, while the entry with an empty id and the bare string are dropped. pm_2 passes as
        // it is.
        const QJsonObject listed = parseObject(R"({"methods": [
            {"id": 31, "type": "CARD", "brand": "visa", "last4": "4242"},
            {"id": "", "type": "card", "last4": "0000"},
            "not an object",
            {"id": "pm_2", "type": "sepa_debit", "bank_name": "Commerzbank"}]})");
        const QJsonObject none{{"success", true}, {"methods", QJsonArray{}}};
        const QJsonObject us = with(merchant, {{"payment_system", "USA"}, {"routing_number", "021000021"}, {"account_number", "000123456789"}});
        const QJsonObject sepa = with(merchant, {{"payment_system", "SEPA"}, {"iban", "DE89370400440532013000"}});
        QTest::newRow("first path, empty ids dropped, type lower-cased")
            << merchant << 200 << listed << none << QStringList{"31:card", "pm_2:sepa_debit"} << 1;
        QTest::newRow("second path by user name")
            << merchant << 200 << none << listed << QStringList{"31:card", "pm_2:sepa_debit"} << 2;
        QTest::newRow("refused first path") << merchant << 500 << QJsonObject{} << listed
                                             << QStringList{"31:card", "pm_2:sepa_debit"} << 2;
        // With both lists empty, the account held in the profile itself becomes a record with a
        // fixed id, legacy_ach or legacy_sepa. Both paths are asked first, hence two requests.
        QTest::newRow("US profile account") << us << 200 << none << none << QStringList{"legacy_ach:us_bank_account"} << 2;
        QTest::newRow("SEPA profile account") << sepa << 200 << none << none << QStringList{"legacy_sepa:sepa_debit"} << 2;
        // A US account needs both numbers. With the routing number missing no record is made, and
        // the list stays empty.
        QTest::newRow("US without routing number")
            << with(merchant, {{"payment_system", "USA"}, {"account_number", "123456"}}) << 200 << none << none
            << QStringList{} << 2;
        // The comparison with USA is case-sensitive: usa does not select the US branch, so the
        // IBAN still in the profile gives a SEPA record.
        QTest::newRow("lower-case usa reads the IBAN")
            << with(sepa, {{"payment_system", "usa"}}) << 200 << none << none << QStringList{"legacy_sepa:sepa_debit"} << 2;
    }
    void loaderTriesBothPathsThenTheProfile()
    {
        QFETCH(QJsonObject, profile);
        QFETCH(int, firstStatus);
        QFETCH(QJsonObject, firstReply);
        QFETCH(QJsonObject, secondReply);
        QFETCH(QStringList, expected);
        QFETCH(int, requests);
        backend->on("GET", "/api/users/profile").reply(200, QJsonObject{{"success", true}, {"user", profile}});
        // Both lookups use the same URL path and differ in the username query item, so one handler
        // tells them apart and gives each its own answer.
        backend->on("GET", "/api/ravevidi/payment-methods").handle([=](const FakeRequest &request) {
            return request.query.hasQueryItem(u"username"_s) ? FakeResponse::json(200, secondReply)
                                                             : FakeResponse::json(firstStatus, firstReply);
        });
        auto page = loadedPage();
        // Loading the page has already made requests of its own. They are dropped here so that the
        // count below covers the loader alone.
        backend->clearRequests();
        const QList<PaymentMethodRecord> methods = run(SavedPaymentMethods::load(*page));
        QCOMPARE(idsOf(methods), expected);
        const QList<FakeRequest> asked = backend->requests();
        QCOMPARE(asked.size(), requests);
        QCOMPARE(asked.first().rawPath, "/api/ravevidi/payment-methods");
        QCOMPARE(asked.first().header("Authorization"), "Bearer tok-123");
        QCOMPARE(asked.first().header("Content-Type"), "application/json");
        // The user name contains a space, which must travel as %20. FullyEncoded keeps the escape
        // visible instead of decoding it for the comparison.
        if (requests == 2)
            QCOMPARE(asked.last().query.toString(QUrl::FullyEncoded), u"username=demo%20merchant"_s);
    }

    void failedExchangeGivesNoListAndNoProfileRecord()
    {
        backend->on("GET", "/api/users/profile")
            .reply(200, QJsonObject{{"success", true}, {"user", with(merchant, {{"iban", "DE89370400440532013000"}})}});
        // An answer with status 200 that is not JSON is treated differently from a refusal with
        // status 500: the refusal leads on to the second path, while this ends the load with an
        // empty list, although the profile holds an IBAN that would otherwise give a record.
        backend->on("GET", "/api/ravevidi/payment-methods").replyRaw(200, "<html>");
        auto page = loadedPage();
        ConsoleCapture console;
        QVERIFY(run(SavedPaymentMethods::load(*page)).isEmpty());
        QVERIFY(console.all().contains(u"Error loading payment methods: "_s));
    }

    void withoutTokenOnlyTheProfileCounts()
    {
        backend->on("GET", "/api/users/profile")
            .reply(200, QJsonObject{{"success", true}, {"user", with(merchant, {{"iban", "DE89370400440532013000"}})}});
        auto page = loadedPage();
        // The token goes after the page has loaded, so the profile is already in memory. The
        // loader then builds the record from it without sending a request.
        fakes.secureStore->secrets.clear();
        backend->clearRequests();
        QCOMPARE(idsOf(run(SavedPaymentMethods::load(*page))), QStringList{"legacy_sepa:sepa_debit"});
        QVERIFY(backend->requests().isEmpty());
    }

    void profileRecordFields()
    {
        const QJsonObject us{{"payment_system", "USA"}, {"routing_number", "021000021"}, {"account_number", "1234"}};
        const PaymentMethodRecord ach = SavedPaymentMethods::legacyMethods(&us).value(0);
        QCOMPARE(ach.bankName, u"US Bank Account"_s);
        QCOMPARE(ach.last4, QString());      // four characters give no last four
        QCOMPARE(ach.accountHolderName, u"Ravevidi Account"_s);
        // With no last four and an account number this short, the mask falls back to asterisks
        // instead of showing the number.
        QCOMPARE(SavedPaymentMethods::maskedBankNumber(ach), u"•••• ****"_s);
        QCOMPARE(SavedPaymentMethods::bankDisplayName(ach), u"US BANK ACCOUNT"_s);
        const QJsonObject sepa{{"iban", "DE89 3704 0044 0532 0130 00"}, {"bank_name", "Commerzbank"}, {"ravevidiName", "Demo Bakery"}};
        const PaymentMethodRecord legacy = SavedPaymentMethods::legacyMethods(&sepa).value(0);
        // The last four are cut from the IBAN as it is stored, spaces included: it ends in 0130
        // 00, so the result is 0, a space and 00. With the same IBAN but no stored last4, the
        // bankFace data expects 3000.
        QCOMPARE(legacy.last4, u"0 00"_s);
        QCOMPARE(legacy.accountHolderName, u"Demo Bakery"_s);
        // Through the record map and back, as the page keeps it.
        const PaymentMethodRecord again = PaymentMethodRecord::fromJson(legacy.toJson());
        QCOMPARE(again.id, legacy.id);
        QCOMPARE(again.iban, legacy.iban);
        QVERIFY(again.isLegacy());
    }

    // Each row gives a stored record and what the bank face shows for it: the badge, the masked
    // number, the name, and whether it counts as a bank method.
    void bankFace_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("countsAsBank");
        QTest::newRow("sepa with last4") << parseObject(R"({"id":"1","type":"sepa_debit","last4":"3000","bank_name":" Commerzbank "})")
                                         << "SEPA" << "•••• 3000" << "COMMERZBANK" << true;
        // Without a last4 the digits come from the IBAN with its spaces removed, so 0130 00 ends
        // in 3000. Without a bank name a general name for the type is shown.
        QTest::newRow("sepa from iban") << parseObject(R"({"id":"1","type":"sepa","iban":"DE89 3704 0044 0532 0130 00"})")
                                        << "SEPA" << "•••• 3000" << "SEPA BANK" << true;
        // An IBAN of fewer than four characters is shown whole after the dots.
        QTest::newRow("short iban") << parseObject(R"({"id":"1","type":"sepa","iban":"DE8"})") << "SEPA" << "•••• DE8"
                                    << "SEPA BANK" << true;
        QTest::newRow("ach from account") << parseObject(R"({"id":"1","type":"ach","account_number":"000123456789"})")
                                          << "ACH" << "•••• 6789" << "US BANK" << true;
        // A wire record passes isBankAccount and gets the ACH badge, yet hasBankMethod does not
        // count it. The two checks accept different sets of types, so one cannot stand in for the
        // other.
        QTest::newRow("wire") << parseObject(R"({"id":"1","type":"wire","bank_name":"Berliner Bank"})") << "ACH"
                              << "•••• ****" << "BERLINER BANK" << false;
    }
    void bankFace()
    {
        QFETCH(QJsonObject, record);
        const PaymentMethodRecord method = PaymentMethodRecord::fromJson(record);
        QVERIFY(method.isBankAccount());
        // QTEST compares the value with the data column of the given name, so the expected columns
        // need no QFETCH.
        QTEST(SavedPaymentMethods::bankBadge(method), "badge");
        QTEST(SavedPaymentMethods::maskedBankNumber(method), "number");
        QTEST(SavedPaymentMethods::bankDisplayName(method), "name");
        QTEST(SavedPaymentMethods::hasBankMethod({method}), "countsAsBank");
    }

    void deleteSendsTheIdAndReloadsTheProfile_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("path");
        // The slash in the id must be sent as %2F; otherwise pm/1 would split into two path
        // segments. Cards go to the same bank-account path as bank accounts, and only the wording
        // of the banner differs.
        QTest::newRow("card, 204") << parseObject(R"({"id":"pm/1","type":"card"})") << 204 << true
                                   << "Card deleted successfully!" << QByteArray("/api/stripe/bank-account/pm%2F1");
        QTest::newRow("bank, 200") << parseObject(R"({"id":"32","type":"sepa_debit"})") << 200 << true
                                   << "Bank account deleted successfully!" << QByteArray("/api/stripe/bank-account/32");
        // The banner carries the status code but not the message text from the answer.
        QTest::newRow("refused") << parseObject(R"({"id":"32","type":"sepa_debit"})") << 500 << false
                                 << "Error deleting bank account: Failed to delete from Stripe: 500"
                                 << QByteArray("/api/stripe/bank-account/32");
    }
    void deleteSendsTheIdAndReloadsTheProfile()
    {
        QFETCH(QJsonObject, record);
        QFETCH(int, status);
        backend->on("DELETE", "/api/stripe/bank-account/*").replyRaw(status, "{\"message\":\"internal detail\"}");
        auto page = loadedPage();
        backend->clearRequests();
        const SavedPaymentMethods::DeleteOutcome outcome =
            run(SavedPaymentMethods::remove(*page, PaymentMethodRecord::fromJson(record)));
        QTEST(outcome.ok, "ok");
        QTEST(outcome.message, "message");
        QVERIFY(!outcome.message.contains(u"internal detail"_s));   // no answer body in a banner
        // value(0) gives a default request when nothing was recorded, so the comparisons below
        // fail normally instead of indexing an empty list.
        const FakeRequest sent = backend->requests().value(0);
        QCOMPARE(sent.method, "DELETE");
        QTEST(sent.rawPath, "path");
        QCOMPARE(sent.header("Authorization"), "Bearer tok-123");
        // The profile is loaded again once after a successful deletion and not at all after a
        // refused one. The requests were cleared after the page's own load, so that one is not
        // counted.
        QCOMPARE(backend->requests("GET", u"/api/users/profile"_s).size(), outcome.ok ? 1 : 0);
    }

    void profileRecordIsDeletedOnlyWhenTheProfileDropsIt()
    {
        QJsonObject profile = with(merchant, {{"payment_system", "USA"}, {"routing_number", "021000021"}, {"account_number", "000123456789"}});
        // The handler captures profile by reference, so removing a field from it further down
        // changes what the next reload returns. The profile must therefore outlive the requests
        // made in this test.
        backend->on("GET", "/api/users/profile").handle([&](const FakeRequest &) {
            return FakeResponse::json(200, QJsonObject{{"success", true}, {"user", profile}});
        });
        backend->on("DELETE", "/api/stripe/bank-account/:id").reply(200, QJsonObject{{"success", true}});
        auto page = loadedPage();
        const PaymentMethodRecord legacy = run(SavedPaymentMethods::load(*page)).value(0);
        QCOMPARE(legacy.id, u"legacy_ach"_s);
        // The backend said yes but the profile still holds the account: not deleted.
        SavedPaymentMethods::DeleteOutcome outcome = run(SavedPaymentMethods::remove(*page, legacy));
        QVERIFY(!outcome.ok);
        QVERIFY(outcome.message.startsWith(u"Error deleting bank account: "_s));
        // The last request being the profile shows how the outcome was decided: the deletion was
        // accepted first, then the reloaded profile was examined.
        QCOMPARE(backend->requests().last().path, u"/api/users/profile"_s);
        // Without the account number the US profile no longer gives a record. The same deletion
        // now succeeds, and the loader returns an empty list.
        profile.remove(u"account_number"_s);
        outcome = run(SavedPaymentMethods::remove(*page, legacy));
        QVERIFY(outcome.ok);
        QVERIFY(run(SavedPaymentMethods::load(*page)).isEmpty());
    }

    // Setting the type alone is enough to choose the title; the id and the other fields keep their
    // defaults.
    void deleteConfirmationNamesWhatGoes()
    {
        PaymentMethodRecord method;
        method.type = u"card"_s;
        QCOMPARE(SavedPaymentMethods::deleteTexts(method).title, u"Delete Card"_s);
        method.type = u"sepa_debit"_s;
        QCOMPARE(SavedPaymentMethods::deleteTexts(method).title, u"Delete Bank Account"_s);
    }

    // Most rows leave several entries faulty and expect the message of the first check that fails,
    // so they pin down the order as well as the wording. An empty expected text means the entries
    // are accepted.
    void entriesAreCheckedInOrder_data()
    {
        QTest::addColumn<PaymentEntries>("entries");
        QTest::addColumn<bool>("usa");
        QTest::addColumn<QString>("error");
        // A holder name alone already makes this a card, so the card number is asked for and not
        // the bank fields.
        QTest::newRow("holder name alone") << card("", "", "", "Mara") << true << "Card number is required";
        QTest::newRow("no expiry") << card("4242 4242 4242 4242", "", "", "") << true << "Expiry date is required";
        QTest::newRow("no cvc") << card("4242424242424242", "12/30", "", "") << true << "CVC is required";
        // A holder name of blanks counts as missing.
        QTest::newRow("no holder") << card("4242424242424242", "12/30", "123", " ") << true << "Cardholder name is required";
        QTest::newRow("no slash") << card("4242424242424242", "1230", "123", "Mara") << true
                                  << "Invalid expiry date format. Use MM/YY";
        // The expiry must have exactly one slash. 12/3/0 is therefore a format error, whereas
        // 13/30 has the right shape and fails later, on its month.
        QTest::newRow("two slashes") << card("4242424242424242", "12/3/0", "123", "Mara") << true
                                     << "Invalid expiry date format. Use MM/YY";
        QTest::newRow("month 13") << card("4242424242424242", "13/30", "123", "Mara") << true << "Invalid expiry date";
        QTest::newRow("month 00") << card("4242424242424242", "00/30", "123", "Mara") << true << "Invalid expiry date";
        QTest::newRow("year not a number") << card("4242424242424242", "12/3x", "123", "Mara") << true << "Invalid expiry date";
        QTest::newRow("valid card") << card("4242 4242 4242 4242", "12/30", "123", "Mara") << true << "";
        QTest::newRow("no holder (bank)") << bank(" ", "021000021", "1") << true << "Account holder name is required";
        // Characters other than digits are dropped before the test for an empty number, so two
        // dashes are reported as missing and not as too short. The account number is empty too,
        // but the routing number is checked first.
        QTest::newRow("no routing") << bank("Mara", "--", "") << true << "Routing number is required";
        QTest::newRow("no account") << bank("Mara", "021000021", " ") << true << "Account number is required";
        QTest::newRow("short routing") << bank("Mara", "02100002", "1") << true << "Routing number must be 9 digits";
        // The dashes are removed before counting: 021-000-021 leaves nine digits and passes, while
        // 02100002 above has eight.
        QTest::newRow("routing with dashes") << bank("Mara", "021-000-021", "1") << true << "";
        // With usa set to false the SEPA fields are required instead of the routing and account
        // numbers.
        QTest::newRow("no iban") << bank("Mara", "", "", " ", "X", "B") << false << "IBAN is required";
        QTest::newRow("no bic") << bank("Mara", "", "", "DE89370400440532013000", "", "B") << false
                                << "BIC/SWIFT code is required";
        QTest::newRow("no bank name") << bank("Mara", "", "", "DE89370400440532013000", "X", "") << false
                                      << "Bank name is required";
        // The length is counted without spaces: DE89 3704 0044 05 has 4 + 4 + 4 + 2 = 14
        // characters and is refused. The next row has one more, in lower case, and is accepted, so
        // 15 is the lowest length that passes.
        QTest::newRow("14 characters") << bank("Mara", "", "", "DE89 3704 0044 05", "X", "B") << false << "Invalid IBAN format";
        QTest::newRow("15 characters") << bank("Mara", "", "", "de89 3704 0044 053", "x", "B") << false << "";
    }
    void entriesAreCheckedInOrder()
    {
        QFETCH(PaymentEntries, entries);
        QFETCH(bool, usa);
        QFETCH(QString, error);
        // check returns a variant holding either the error text or the finished PaymentRequest. A
        // request is mapped to an empty string, so that one column serves both outcomes.
        const auto checked = PaymentMethodSave::check(entries, usa);
        QCOMPARE(std::holds_alternative<QString>(checked) ? std::get<QString>(checked) : QString(), error);
    }

    void prefilledHolderDoesNotMakeACard()
    {
        PaymentEntries entries = bank("Demo Bakery GmbH", "021000021", "000123456789");
        // The holder name equals its prefill, so it is not counted as an entry by the merchant and
        // the bank fields decide. Without that comparison, a bank account saved from a prefilled
        // sheet would be refused for a missing card number.
        entries.cardholderName = entries.cardholderPrefill = u"Demo Bakery GmbH"_s;
        const auto checked = PaymentMethodSave::check(entries, true);
        QVERIFY(std::holds_alternative<PaymentRequest>(checked));
        QCOMPARE(std::get<PaymentRequest>(checked).fields.value("payment_system"_L1).toString(), u"USA"_s);
        entries.cardholderName = u"Mara Demo"_s;   // changed by the merchant: a card
        QCOMPARE(std::get<QString>(PaymentMethodSave::check(entries, true)), u"Card number is required"_s);
    }

    void cardSaveSendsThePaymentDataAndPrintsNoneOfIt()
    {
        backend->on("POST", "/api/stripe/create-customer-payment-method")
            .reply(200, QJsonObject{{"success", true}, {"customer_id", "cus_1"}, {"payment_method_id", "pm_9"}});
        backend->on("POST", "/api/ravevidi-groups/update-verification")
            .reply(200, QJsonObject{{"success", true}, {"verificationScore", 80}});
        auto page = loadedPage();
        backend->clearRequests();
        // The capture starts before check and save, so anything either of them prints is included
        // in the searches at the end.
        ConsoleCapture console;
        // 07/31 is split into month 7 and year 2031, both sent as numbers, and the spaces in the
        // card number are removed. The false argument does not show in the request: for a card,
        // payment_system is null.
        const auto checked = PaymentMethodSave::check(card("4242 4242 4242 4242", "07/31", "987", "Mara Demo"), false);
        run(PaymentMethodSave::save(*page, std::get<PaymentRequest>(checked)));

        const FakeRequest create = backend->requests("POST", u"/api/stripe/create-customer-payment-method"_s).value(0);
        QCOMPARE(create.header("Authorization"), "Bearer tok-123");
        const QJsonObject body = create.jsonObject();
        QCOMPARE(body.value("customerEmail"_L1).toString(), u"merchant@demo.test"_s);
        QCOMPARE(body.value("ravevidi_name"_L1).toString(), u"Demo Bakery"_s);
        const QJsonObject data = body.value("payment_data"_L1).toObject();
        // The payment data is sent twice, under payment_data and paymentData, and the two copies
        // must be equal.
        QCOMPARE(data, body.value("paymentData"_L1).toObject());
        QCOMPARE(data, parseObject(R"({"account_holder_name": null, "payment_system": null, "type": "card",
            "card_number": "4242424242424242", "exp_month": 7, "exp_year": 2031, "cvc": "987",
            "cardholder_name": "Mara Demo"})"));
        const QJsonObject verification =
            backend->requests("POST", u"/api/ravevidi-groups/update-verification"_s).value(0).jsonObject();
        // The customer id is the one from the provider call's answer, so the verification update
        // has to come after that call.
        QCOMPARE(verification, parseObject(R"({"verificationType": "card", "verificationData": {"stripeCustomerId": "cus_1"}})"));
        // The profile and the payment setup follow, then the banners in their order.
        QVERIFY(!backend->requests("GET", u"/api/users/profile"_s).isEmpty());
        QCOMPARE(noticeTexts(), (QStringList{u"Connecting to Stripe and saving payment details..."_s,
                                             u"Verification updated! New score: 80%"_s,
                                             u"Payment settings saved to Stripe successfully!"_s}));
        // The card number is searched for both as it is sent and as it was typed, since either
        // form could end up in a log line.
        for (const char *secret : {"4242424242424242", "4242 4242", "987"})
            QVERIFY2(!console.all().contains(QLatin1StringView(secret)), secret);
        // Shows that the save did print something, so the searches above did not pass merely
        // because the captured console was empty.
        QVERIFY(console.all().contains(u"✅"_s));
    }

    void bankSaveBodies_data()
    {
        QTest::addColumn<PaymentEntries>("entries");
        QTest::addColumn<bool>("usa");
        QTest::addColumn<QJsonObject>("data");
        // The holder is trimmed and the spaces in the routing number are removed. No type member
        // is sent for a bank account, unlike for a card.
        QTest::newRow("usa") << bank(" Mara ", "021 000 021", "000123456789") << true
                             << parseObject(R"({"account_holder_name": "Mara", "payment_system": "USA",
                                  "routing_number": "021000021", "account_number": "000123456789"})");
        // IBAN and BIC are put into upper case, the IBAN loses its spaces, and the holder and bank
        // name are trimmed. The body must equal this object exactly, so an extra or absent member
        // fails the row.
        QTest::newRow("sepa") << bank("Mara", "", "", "de89 3704 0044 0532 0130 00", "cobadeffxxx", " Commerzbank ") << false
                              << parseObject(R"({"account_holder_name": "Mara", "payment_system": "SEPA",
                                   "iban": "DE89370400440532013000", "bic": "COBADEFFXXX", "bank_name": "Commerzbank"})");
    }
    void bankSaveBodies()
    {
        QFETCH(PaymentEntries, entries);
        QFETCH(bool, usa);
        backend->on("POST", "/api/stripe/create-customer-payment-method")
            .reply(200, QJsonObject{{"success", true}, {"customer_id", "cus_1"}});
        backend->on("POST", "/api/ravevidi-groups/update-verification").reply(500, QJsonObject{});
        auto page = loadedPage();
        ConsoleCapture console;
        // std::get throws when check has returned an error text, so the entries in these rows must
        // be valid ones.
        run(PaymentMethodSave::save(*page, std::get<PaymentRequest>(PaymentMethodSave::check(entries, usa))));
        const QJsonObject body = backend->requests("POST", u"/api/stripe/create-customer-payment-method"_s).value(0).jsonObject();
        QTEST(body.value("payment_data"_L1).toObject(), "data");
        const QJsonObject verification =
            backend->requests("POST", u"/api/ravevidi-groups/update-verification"_s).value(0).jsonObject();
        QCOMPARE(verification.value("verificationType"_L1).toString(), u"bank_account"_s);
        QVERIFY(!verification.contains("username"_L1));   // the backend knows who from the token
        // A failed verification update is only printed; the save still succeeds.
        QCOMPARE(noticeTexts().last(), u"Payment settings saved to Stripe successfully!"_s);
        for (const char *secret : {"000123456789", "DE89370400440532013000", "021000021"})
            QVERIFY2(!console.all().contains(QLatin1StringView(secret)), secret);
    }

    // A bank failure adds its reason to the banner, while a card failure shows the general text
    // alone even when the answer says declined. The reason comes from error or message in the
    // answer, and a fixed text replaces it when neither can be read.
    void providerFailures_data()
    {
        QTest::addColumn<bool>("isCard");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("banner");
        QTest::newRow("card refused") << true << 200 << QByteArray(R"({"success": false, "error": "declined"})")
                                      << "Stripe integration failed";
        QTest::newRow("bank refused") << false << 200 << QByteArray(R"({"success": false, "error": "declined"})")
                                      << "Stripe integration failed: declined";
        QTest::newRow("bank refused without reason") << false << 200 << QByteArray(R"({"success": false})")
                                                     << "Stripe integration failed: Unknown Stripe error";
        QTest::newRow("bank 400 message") << false << 400 << QByteArray(R"({"message": "IBAN rejected"})")
                                          << "Stripe integration failed: IBAN rejected";
        // The answer is not JSON, so the fixed text is shown. The banner is compared as a whole,
        // which also shows that none of the HTML gets into it.
        QTest::newRow("bank 502 not JSON") << false << 502 << QByteArray("<html>gateway secret</html>")
                                           << "Stripe integration failed: Stripe API request failed";
    }
    void providerFailures()
    {
        QFETCH(bool, isCard);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        backend->on("POST", "/api/stripe/create-customer-payment-method").replyRaw(status, answer);
        auto page = loadedPage();
        const PaymentEntries entries = isCard ? card("4242424242424242", "12/30", "123", "Mara")
                                              : bank("Mara", "021000021", "000123456789");
        run(PaymentMethodSave::save(*page, std::get<PaymentRequest>(PaymentMethodSave::check(entries, true))));
        QTEST(noticeTexts().last(), "banner");
        // The verification update depends on a successful provider call, so none may be sent after
        // a failure.
        QVERIFY(backend->requests("POST", u"/api/ravevidi-groups/update-verification"_s).isEmpty());
    }

    void networkFailureAndMissingToken()
    {
        auto page = loadedPage();
        const PaymentRequest request =
            std::get<PaymentRequest>(PaymentMethodSave::check(bank("Mara", "021000021", "000123456789"), true));
        // The base URL is switched after the page has loaded, because loadedPage needs the backend
        // to answer. Nothing listens on the closed port, so the connection itself fails.
        ApiConfig::setBaseUrlForTesting(u"http://127.0.0.1:"_s + QString::number(FakeServer::closedPort()));
        run(PaymentMethodSave::save(*page, request));
        // Only the start is compared, since the text after the last colon is the detail of the
        // network error and may vary by system.
        QVERIFY(noticeTexts().last().startsWith(
            u"Stripe integration failed: Network error. Please check your connection and try again.: "_s));
        // The address works again before the token is removed, so the second failure can come only
        // from the missing token. The empty request list shows that it is noticed before anything
        // is sent.
        ApiConfig::setBaseUrlForTesting(backend->origin());
        fakes.secureStore->secrets.clear();
        backend->clearRequests();
        run(PaymentMethodSave::save(*page, request));
        QCOMPARE(noticeTexts().last(), u"Stripe integration failed: Authentication required"_s);
        QVERIFY(backend->requests().isEmpty());
    }

    void plainHttpToAnotherHostCarriesNoPaymentData()
    {
        auto page = loadedPage();
        // Plain HTTP off this machine: nothing is sent.
        ApiConfig::setBaseUrlForTesting(u"http://payments.example:"_s + QString::number(backend->port()));
        const PaymentRequest request =
            std::get<PaymentRequest>(PaymentMethodSave::check(card("4242424242424242", "12/30", "123", "Mara"), true));
        // Calls the provider step directly to examine its result instead of a banner. The port is
        // the backend's own, so the host is what sets this address apart from the working one.
        const PaymentMethodSave::StripeResult result = run(
            PaymentMethodSave::createStripeCustomerAndPaymentMethod(*page, request, QString(), QString()));
        QVERIFY(!result.success);
        QVERIFY(backend->requests("POST", u"/api/stripe/create-customer-payment-method"_s).isEmpty());
    }

    void identityFallbacks()
    {
        // The profile holds nothing but a user id with blanks around it, so no email or business
        // name is available and both have to be derived from the id.
        backend->on("GET", "/api/users/profile").reply(200, QJsonObject{{"success", true}, {"user", QJsonObject{{"userId", " shop7 "}}}});
        backend->on("POST", "/api/stripe/create-customer-payment-method").reply(200, QJsonObject{{"success", false}});
        auto page = loadedPage();
        const PaymentRequest request =
            std::get<PaymentRequest>(PaymentMethodSave::check(bank("Mara", "021000021", "1"), true));
        // An email argument of blanks counts as missing, just like the empty name. The call is
        // answered with a refusal, which does not matter here because only the body sent is
        // examined.
        run(PaymentMethodSave::createStripeCustomerAndPaymentMethod(*page, request, u"  "_s, QString()));
        const QJsonObject body = backend->requests("POST", u"/api/stripe/create-customer-payment-method"_s).value(0).jsonObject();
        // The trimmed id shop7 becomes the first part of a made-up email and also serves as the
        // name. These two members are read under other spellings than in the card test, which uses
        // customerEmail and ravevidi_name.
        QCOMPARE(body.value("customer_email"_L1).toString(), u"shop7@penvira.app"_s);
        QCOMPARE(body.value("ravevidiName"_L1).toString(), u"shop7"_s);
    }

    void routingNumbers_data()
    {
        QTest::addColumn<QString>("routing");
        QTest::addColumn<QString>("bank");
        // A full match in the table wins over a prefix: 021000089 gives Citibank, although
        // 021000099, which shares its first seven digits, falls through to the prefix for JPMorgan
        // Chase.
        QTest::newRow("table row") << "021000089" << "Citibank";
        QTest::newRow("table before prefix") << "121000358" << "Bank of America";
        QTest::newRow("prefix") << "021000099" << "JPMorgan Chase";
        QTest::newRow("prefix in order") << "121000399" << "Bank of America";
        QTest::newRow("last prefix") << "256074999" << "Navy Federal Credit Union";
        QTest::newRow("unknown") << "999999999" << "";
        QTest::newRow("too short") << "021" << "";
        // A number still being typed can match by prefix: seven digits are enough here, while the
        // three in the row above give no bank.
        QTest::newRow("partial prefix") << "0210000" << "JPMorgan Chase";
    }
    void routingNumbers()
    {
        QFETCH(QString, routing);
        QTEST(BankSuggestions::detectBankFromRoutingNumber(routing, BankSuggestions::RoutingTable::merchant), "bank");
    }

    // A suggestion may replace the bank name when the input is blank or still equals the last name
    // filled in. Text that differs from it, such as My Bank against Citibank, was typed by the
    // merchant and is kept.
    void autoFill_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("last");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("empty input") << "" << "" << true;
        QTest::newRow("blank input") << "  " << "Commerzbank" << true;
        QTest::newRow("from the profile") << "Commerzbank" << "Commerzbank" << true;
        QTest::newRow("auto-filled before") << "Citibank" << "Citibank" << true;
        QTest::newRow("typed by the merchant") << "My Bank" << "Citibank" << false;
    }
    void autoFill()
    {
        QFETCH(QString, current);
        QFETCH(QString, last);
        QFETCH(bool, replaced);
        // autoFill returns an optional: a value means the input is to be overwritten, and an empty
        // one means it is left alone.
        QCOMPARE(BankSuggestions::autoFill(current, last, u"Wells Fargo"_s).has_value(), replaced);
    }

    // The US form opens when the profile names no payment system or names exactly USA. Lower-case
    // usa opens the other form, in line with the loader, which reads the IBAN for that spelling.
    void formFollowsThePaymentSystem_data()
    {
        QTest::addColumn<QJsonObject>("profile");
        QTest::addColumn<bool>("us");
        QTest::newRow("none") << QJsonObject{} << true;
        QTest::newRow("USA") << QJsonObject{{"payment_system", "USA"}} << true;
        QTest::newRow("SEPA") << QJsonObject{{"payment_system", "SEPA"}} << false;
        QTest::newRow("lower case") << QJsonObject{{"payment_system", "usa"}} << false;
    }
    void formFollowsThePaymentSystem()
    {
        QFETCH(QJsonObject, profile);
        QTEST(AddPaymentMethod::opensUsForm(&profile), "us");
    }
};

// Unlike the guiless variant, QTEST_MAIN creates a GUI or widgets application when the test is
// built with those modules.
QTEST_MAIN(TestPaymentMethods)
#include "tst_payment_methods.moc"
