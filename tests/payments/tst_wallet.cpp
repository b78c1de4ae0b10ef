// The wallet against the fake backend: its load and what the card lists, the document of a
// movement, the top-up sheet's amount field in both number formats and after a fixed amount,
// the top-up request with the chosen method, the shipping payments with 200, 402, a refusal
// and a double press, and the default for paying drivers with its failure.
#include "modules/ravevidi/payments/shipping_payments.h"
#include "modules/ravevidi/payments/wallet.h"
#include "modules/ravevidi/payments/wallet_top_up_state.h"
#include "payments/payments_fixture.h"
#include "support/console_capture.h"
#include "utils/number_formatters.h"

#include <QLineEdit>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Signed in by init() before each test; the requests checked below then carry the bearer token
// tok-123.
const QJsonObject merchant{{"username", "demo-merchant"}, {"email", "merchant@demo.test"}};

// Shared by loadFillsTheWalletOnlyOnSuccess and payShipping, which rely on the balance, the number
// of rows and their order. The rows are uneven on purpose: ids, descriptions and dates are missing
// in places, one date is no date, and reference_id comes once as a number and once as text.
QJsonObject walletReply()
{
    return parseObject(R"({"success": true, "wallet": {"balance": 250.5}, "transactions": [
        {"id": 6, "amount": 100, "type": "topup", "description": "Top-up", "created_at": "2024-06-14T23:30:00-02:00"},
        {"id": 5, "amount": -12.5, "type": "payment", "reference_type": "shipping_payment", "reference_id": 7103},
        {"id": 4, "amount": 0, "type": "refund", "created_at": "yesterday"},
        {"amount": -3, "type": "fee", "created_at": "2024-06-10"},
        {"id": 2, "amount": -8, "type": "payment", "reference_type": "shipping_payment", "reference_id": "7101"},
        {"id": 1, "amount": 50, "type": "topup"}]})");
}

} // namespace

// Qt Test runs init() and cleanup() around each test function and around each row of a _data
// table, so a row must not count on what an earlier row left behind. A function named like a test
// plus _data fills that test's table.
class TestWallet : public QObject, private PaymentsFixture {
    Q_OBJECT

private slots:
    void init() { setUp(merchant); }
    void cleanup()
    {
        backend.reset();
        // The flag outlives the test's own objects. typingAfterAPresetStartsANewAmount sets no
        // format and expects 0.07 with a point, so German format must not leak into it from an
        // earlier test.
        useGermanNumberFormat = false;
    }

    // One page goes through four answers in a row, and each step is checked against what the step
    // before left. The steps cannot be reordered: the refused and the unreadable answer show
    // something only because the first load already put 250.5 and six rows on the page.
    void loadFillsTheWalletOnlyOnSuccess()
    {
        // Calling on() again for the same route replaces this answer, which is how the test
        // changes the server's mind between loads.
        backend->on("GET", "/api/wallet").reply(200, walletReply());
        auto page = loadedPage();
        run(Wallet::load(*page));
        // value(0) yields an empty request if nothing was sent, so a missing request fails in the
        // comparison instead of reading past the end of the list.
        QCOMPARE(backend->requests("GET", u"/api/wallet"_s).value(0).header("Authorization"), "Bearer tok-123");
        QCOMPARE(page->_walletBalance, 250.5);
        QVERIFY(page->_walletLoaded);
        // Four of six, in the order received; all shipping payments for the invoices.
        QList<WalletTransactionRecord> recent = Wallet::recent(*page, 4);
        QCOMPARE(recent.size(), 4);
        // The second row has no description, so its title is made from the type: payment becomes
        // PAYMENT.
        QCOMPARE(recent[1].title(), u"PAYMENT"_s);
        QVERIFY(!recent[2].isIncoming());           // an amount of 0 is outgoing
        QVERIFY(!recent[3].id.has_value());         // no document without an id
        // The rows are those with ids 5 and 2. The latter is fifth in the reply, so it would be
        // missed if invoices were picked from the four recent rows.
        QCOMPARE(Wallet::shippingInvoices(*page).size(), 2);
        // The invoices keep the received order, so the last one is the row whose reference_id
        // arrived as text.
        QCOMPARE(Wallet::shippingInvoices(*page).last().referenceId, u"7101"_s);

        // Refused, or not JSON: nothing changes.
        backend->on("GET", "/api/wallet").reply(200, QJsonObject{{"success", false}, {"wallet", QJsonObject{{"balance", 1}}}});
        run(Wallet::load(*page));
        // A balance of 1 here would mean that the refused answer had been applied.
        QCOMPARE(page->_walletBalance, 250.5);
        backend->on("GET", "/api/wallet").replyRaw(200, "not json");
        // The capture has to exist before the load, since the error is written to the console
        // while the load runs.
        ConsoleCapture console;
        run(Wallet::load(*page));
        QCOMPARE(page->_walletTransactions.size(), 6);
        QVERIFY(console.all().contains(u"❌ Error loading wallet: "_s));
        // Without `wallet` the balance is 0 and the wallet counts as loaded.
        backend->on("GET", "/api/wallet").reply(200, QJsonObject{{"success", true}});
        run(Wallet::load(*page));
        QCOMPARE(page->_walletBalance, 0.0);
        QVERIFY(page->_walletTransactions.isEmpty());
    }

    void datesAreTakenAsWritten_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("utc") << "2024-06-14T09:12:00.000Z" << "14.06.2024";
        // 23:30 at two hours behind UTC is 01:30 UTC on the next day, hence the 15th and not the
        // 14th.
        QTest::newRow("offset gives the utc day") << "2024-06-14T23:30:00-02:00" << "15.06.2024";
        // With no zone the time is not shifted, so the day stays the 14th even this close to
        // midnight.
        QTest::newRow("no zone") << "2024-06-14T23:30:00" << "14.06.2024";
        QTest::newRow("date alone") << "2024-06-10" << "10.06.2024";
        // Text that cannot be read as a date gives an empty string, not the raw text.
        QTest::newRow("no date") << "yesterday" << "";
        QTest::newRow("empty") << "" << "";
    }
    void datesAreTakenAsWritten()
    {
        QFETCH(QString, text);
        QTEST(Wallet::shortDate(text), "shown");
    }

    // An empty error column marks the row that must succeed. The id is optional because a movement
    // may come without one.
    void documentDownload_data()
    {
        QTest::addColumn<std::optional<QString>>("id");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        // The space in the id is there to show where it is percent-encoded and where it is kept.
        QTest::newRow("pdf") << std::optional<QString>(u"9 6"_s) << 200 << QByteArray("%PDF-1.4 receipt") << "";
        QTest::newRow("404") << std::optional<QString>(u"9"_s) << 404 << QByteArray("{}") << "Failed to download document: 404";
        QTest::newRow("not a pdf") << std::optional<QString>(u"9"_s) << 200 << QByteArray("<html>")
                                   << "Error downloading document: the answer is not a PDF";
        QTest::newRow("no id") << std::optional<QString>() << 200 << QByteArray() << "Transaction ID not found";
    }
    void documentDownload()
    {
        QFETCH(std::optional<QString>, id);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        // Each row is served as application/pdf, so the row with an HTML body can be told apart by
        // its content alone.
        backend->on("GET", "/api/wallet/receipt/:id").replyRaw(status, body, "application/pdf");
        auto page = loadedPage();
        // Loading the page may send requests of its own. They are dropped here so that value(0) is
        // the document request and an empty list means that nothing was asked for.
        backend->clearRequests();
        const Wallet::Document document = run(Wallet::fetchDocument(*page, id));
        QCOMPARE(document.error, error);
        QCOMPARE(document.ok, error.isEmpty());
        // Without an id the call must fail before it reaches the network, so there is no request
        // left to inspect.
        if (!id) {
            QVERIFY(backend->requests().isEmpty());
            return;
        }
        const FakeRequest sent = backend->requests().value(0);
        QCOMPARE(sent.header("Authorization"), "Bearer tok-123");
        if (document.ok) {
            // The path carries the encoded id, 9%206, while the file name below keeps the plain
            // space.
            QCOMPARE(sent.rawPath, "/api/wallet/receipt/9%206");
            QCOMPARE(document.pdf, body);
            // Just the start of the name is compared; what follows the second underscore is left
            // open.
            QVERIFY(document.fileName.startsWith(u"wallet_document_9 6_"_s));
        }
    }

    // Digits enter from the right as cents: 1, 2, 5, 0 show 0.01, 0.12, 1.25, 12.50. The shown
    // column holds the field's text after each key, so it needs one entry per typed character,
    // dropped ones included.
    void amountFieldCountsCents_data()
    {
        QTest::addColumn<bool>("german");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<double>("sent");
        QTest::newRow("1,234.56") << false << "1250" << QStringList{"0.01", "0.12", "1.25", "12.50"} << 12.5;
        QTest::newRow("1.234,56") << true << "1250" << QStringList{"0,01", "0,12", "1,25", "12,50"} << 12.5;
        QTest::newRow("grouping, US") << false << "125000" << QStringList{"0.01", "0.12", "1.25", "12.50", "125.00", "1,250.00"} << 1250.0;
        QTest::newRow("grouping, German") << true << "125000" << QStringList{"0,01", "0,12", "1,25", "12,50", "125,00", "1.250,00"} << 1250.0;
        // The letter leaves 0.01 as it was, and the 2 then makes 0.12, so three keys give three
        // entries.
        QTest::newRow("letters vanish") << false << "1a2" << QStringList{"0.01", "0.01", "0.12"} << 0.12;
    }
    void amountFieldCountsCents()
    {
        QFETCH(bool, german);
        QFETCH(QString, typed);
        QFETCH(QStringList, shown);
        QFETCH(double, sent);
        AppSettings::instance().setRoventoNumberFormat(german ? u"1.234,56"_s : u"1,234.56"_s);
        auto page = loadedPage();
        WalletTopUpState state(*page);
        QLineEdit field;
        // The formatter does two jobs: it rewrites the field and keeps state.amountText in step.
        // The test sets no amount on the state itself, so the checks after the loop depend on
        // both.
        installInputFormatters(&field, {state.amountFormatter()});
        QStringList seen;
        for (QChar c : typed) {
            QTest::keyClick(&field, c.toLatin1());
            seen.append(field.text());
        }
        QCOMPARE(seen, shown);
        QCOMPARE(state.amountText, shown.last());
        QCOMPARE(state.amount(), std::optional<double>(sent));
        QTest::keyClick(&field, Qt::Key_Backspace);
        // Backspace drops the last digit and the rest move right: 12.50 becomes 1.25, and 1.25 *
        // 100 equals floor(12.5 * 10) = 125. For 0.12 the result is 0.01, and floor(1.2) = 1
        // matches it.
        QCOMPARE(state.amount().value_or(0) * 100, std::floor(sent * 10));   // the digits read again
    }

    void typingAfterAPresetStartsANewAmount()
    {
        auto page = loadedPage();
        WalletTopUpState state(*page);
        QLineEdit field;
        installInputFormatters(&field, {state.amountFormatter()});
        // This leaves 9.99 in the field, so digits surviving the preset would show up in the later
        // checks.
        QTest::keyClicks(&field, "999");
        state.choosePreset(250);
        // choosePreset() changes the state alone, so the text is copied into the field by hand.
        // The copy must stay 250 and not be reformatted as cents to 2.50.
        field.setText(state.amountText);
        QCOMPARE(field.text(), u"250"_s);
        QCOMPARE(state.amount(), std::optional<double>(250));
        // Appending to the preset would give 25.07. The key has to replace it and start again at
        // 0.07.
        QTest::keyClick(&field, '7');
        QCOMPARE(field.text(), u"0.07"_s);
        state.choosePreset(50);
        field.setText(state.amountText);
        // Backspace on an untouched preset clears the whole field; removing one digit of 50 would
        // leave 0.05.
        QTest::keyClick(&field, Qt::Key_Backspace);
        QCOMPARE(field.text(), QString());
        QCOMPARE(WalletTopUpState::presetLabel(250), u"$250"_s);
    }

    void topUpSendsTheMethodShownAsSelected()
    {
        backend->on("GET", "/api/ravevidi/payment-methods")
            .reply(200, parseObject(R"({"methods": [{"id": "pm_a", "type": "card"}, {"id": "pm_b", "type": "sepa_debit"}]})"));
        backend->on("POST", "/api/wallet/topup-checkout")
            .reply(200, QJsonObject{{"success", true}, {"balance", 262.5}, {"amount", 12.5}});
        backend->on("GET", "/api/wallet").reply(200, QJsonObject{{"success", true}, {"wallet", QJsonObject{{"balance", 262.5}}}});
        auto page = loadedPage();
        WalletTopUpState state(*page);
        // The state fetches the methods by itself and the answer comes later. The check on the
        // selected method has to wait for it.
        QVERIFY(waitUntil([&] { return state.methodsLoaded; }));
        QCOMPARE(state.effectiveMethodId(), std::optional<QString>(u"pm_a"_s));   // the first tile shows as selected
        state.setAmountText(u"12.50"_s);
        std::optional<WalletTopUpState::Result> result = run(state.payNow());
        QVERIFY(result && result->success);
        QCOMPARE(result->message, u"+$12.50 aufgeladen · Neuer Saldo: $262.50"_s);
        QCOMPARE(backend->requests("POST", u"/api/wallet/topup-checkout"_s).last().jsonObject(),
                 parseObject(R"({"amount": 12.5, "payment_method_id": "pm_a"})"));
        QCOMPARE(page->_walletBalance, 262.5);
        // The payment is followed by exactly one reload of the wallet.
        QCOMPARE(backend->requests("GET", u"/api/wallet"_s).size(), 1);

        state.selectMethod(u"pm_b"_s);
        // The amount is written the German way although the message above used a decimal point. It
        // must be read as 1250, not as 1.25.
        state.setAmountText(u"1.250,00"_s);
        run(state.payNow());
        // Two top-ups have been sent by now, so last() is the one with the chosen method.
        QCOMPARE(backend->requests("POST", u"/api/wallet/topup-checkout"_s).last().jsonObject(),
                 parseObject(R"({"amount": 1250, "payment_method_id": "pm_b"})"));
    }

    // The rows follow the order in which a banner text is found: the amount check, the known
    // no_payment_method code, the server's message, its error, then a fixed text. An empty answer
    // marks the rows that must stop before a request is sent.
    void topUpRefusals_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("banner");
        QTest::newRow("empty") << "" << 200 << QByteArray() << "Please enter a valid amount";
        QTest::newRow("zero") << "0.00" << 200 << QByteArray() << "Please enter a valid amount";
        QTest::newRow("no method") << "5.00" << 402 << QByteArray(R"({"success": false, "error": "no_payment_method"})")
                                   << "Please add a card first (Payment Settings → Cards → Add Card)";
        // Status 402 alone does not mean a missing card. With another error code the server's
        // message is shown, and it wins over the error.
        QTest::newRow("other 402") << "5.00" << 402 << QByteArray(R"({"success": false, "error": "limit", "message": "Over the limit"})")
                                   << "Over the limit";
        QTest::newRow("error only") << "5.00" << 500 << QByteArray(R"({"error": "stripe_down"})") << "stripe_down";
        QTest::newRow("nothing said") << "5.00" << 200 << QByteArray(R"({"success": false})") << "Failed to create payment";
        // The banner names the problem without quoting the body, so the server's HTML does not
        // reach the user.
        QTest::newRow("not json") << "5.00" << 502 << QByteArray("<html>secret</html>") << "Error: the answer is not JSON";
    }
    void topUpRefusals()
    {
        QFETCH(QString, amount);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        backend->on("POST", "/api/wallet/topup-checkout").replyRaw(status, answer);
        auto page = loadedPage();
        WalletTopUpState state(*page);
        state.setAmountText(amount);
        const std::optional<WalletTopUpState::Result> result = run(state.payNow());
        // A refusal is still a result with a message. An empty optional stands for a second press,
        // as topUpCannotBeSentTwice shows.
        QVERIFY(result && !result->success);
        QTEST(result->message, "banner");
        // payNow() does nothing while isLoading is set, so a flag left on after a refusal would
        // block the next attempt.
        QVERIFY(!state.isLoading);
        QCOMPARE(backend->requests("POST", u"/api/wallet/topup-checkout"_s).size(), answer.isEmpty() ? 0 : 1);
    }

    void topUpCannotBeSentTwice()
    {
        // The delay keeps the first top-up open long enough for the second press to meet it.
        backend->on("POST", "/api/wallet/topup-checkout").delay(200ms).reply(200, QJsonObject{{"success", true}, {"balance", 5}});
        auto page = loadedPage();
        WalletTopUpState state(*page);
        state.setAmountText(u"5.00"_s);
        // The task runs up to its first wait as soon as it is called, so isLoading is already set
        // on the next line. The task is kept and finished further down.
        auto first = state.payNow();
        QVERIFY(state.isLoading);
        QVERIFY(!run(state.payNow()).has_value());
        QVERIFY(run(std::move(first)).has_value());
        QCOMPARE(backend->requests("POST", u"/api/wallet/topup-checkout"_s).size(), 1);
    }

    void pendingPaymentsLoad()
    {
        // The two entries differ in form: order_id as number and as text, one without a product
        // name, the other without a cost.
        backend->on("GET", "/api/wallet/pending-shipping").reply(200, parseObject(R"({"success": true, "pending_payments": [
            {"order_id": 7108, "shipping_cost": 14.9, "incoterm": "DAP", "date": "2024-06-15T08:00:00Z"},
            {"order_id": "7109", "product_name": "Cake"}]})"));
        auto page = loadedPage();
        run(ShippingPayments::loadPending(*page));
        const QList<PendingShippingPaymentRecord> pending = ShippingPayments::pending(*page);
        QCOMPARE(pending.size(), 2);
        // With no product name the title is built from the order number.
        QCOMPARE(pending[0].productName, u"Order #7108"_s);
        QCOMPARE(pending[0].shippingCost, 14.9);
        QCOMPARE(pending[1].shippingCost, 0.0);
        backend->on("GET", "/api/wallet/pending-shipping").reply(200, QJsonObject{{"success", false}});
        run(ShippingPayments::loadPending(*page));
        // The refused answer must leave the two entries of the first load in place.
        QCOMPARE(page->_pendingShippingPayments.size(), 2);
    }

    // The left column counts the pending entries that remain of the three the test puts on the
    // page.
    void payShipping_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<int>("left");
        // 235.6 is the starting 250.5 less the 14.9 paid.
        QTest::newRow("paid") << 200 << QByteArray(R"({"success": true, "balance": 235.6})") << int(ShippingPayments::PayOutcome::Kind::paid)
                              << "Shipping payment authorized for Order #7108 · $14.90 deducted" << 1;
        // This outcome has its own text, which replaces the server's error; the refused row below
        // shows the server's words instead.
        QTest::newRow("insufficient") << 402 << QByteArray(R"({"success": false, "error": "Insufficient"})")
                                      << int(ShippingPayments::PayOutcome::Kind::insufficientBalance)
                                      << "Insufficient wallet balance. Please top up first." << 3;
        QTest::newRow("refused") << 409 << QByteArray(R"({"success": false, "error": "Already paid"})")
                                 << int(ShippingPayments::PayOutcome::Kind::refused) << "Already paid" << 3;
        // The success flag decides, not the status: a 200 without it is a refusal and takes
        // nothing off the list.
        QTest::newRow("200 without success") << 200 << QByteArray(R"({"success": false})")
                                             << int(ShippingPayments::PayOutcome::Kind::refused) << "Payment failed" << 3;
        QTest::newRow("not json") << 500 << QByteArray("<html>") << int(ShippingPayments::PayOutcome::Kind::failed)
                                  << "Error: the answer is not JSON" << 3;
    }
    void payShipping()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(int, kind);
        backend->on("POST", "/api/wallet/pay-shipping/:id").replyRaw(status, answer);
        // The reload answers 250.5 while the payment answered 235.6. The final balance therefore
        // shows that the reload was applied after the payment's own figure.
        backend->on("GET", "/api/wallet").reply(200, walletReply());
        auto page = loadedPage();
        page->_walletBalance = 250.5;
        // Two entries of the paid order go together.
        page->_pendingShippingPayments = {QJsonObject{{"order_id", 7108}}, QJsonObject{{"order_id", "7108"}},
                                          QJsonObject{{"order_id", 7109}}};
        ShippingPaymentsPart &part = page->part<ShippingPaymentsPart>();
        const ShippingPayments::PayOutcome outcome = run(part.pay(u"7108"_s, 14.9));
        QCOMPARE(int(outcome.kind), kind);
        QTEST(outcome.message, "banner");
        QTEST(int(page->_pendingShippingPayments.size()), "left");
        const FakeRequest sent = backend->requests("POST", u"/api/wallet/pay-shipping/7108"_s).value(0);
        // The order is named in the path and no amount is sent; the 14.9 given to pay() turns up
        // in the banner.
        QCOMPARE(sent.body, QByteArray());
        QCOMPARE(sent.header("Authorization"), "Bearer tok-123");
        const bool paid = kind == int(ShippingPayments::PayOutcome::Kind::paid);
        QCOMPARE(backend->requests("GET", u"/api/wallet"_s).size(), paid ? 1 : 0);
        QCOMPARE(page->_walletBalance, 250.5);   // paid: reloaded from the wallet afterwards
        // The mark must be gone after a failure as well as a success, or the order could not be
        // tried again.
        QVERIFY(!part.isPaying(u"7108"_s));
    }

    void payingTwiceSendsOnce()
    {
        backend->on("POST", "/api/wallet/pay-shipping/:id").delay(200ms).reply(200, QJsonObject{{"success", true}});
        auto page = loadedPage();
        ShippingPaymentsPart &part = page->part<ShippingPaymentsPart>();
        auto first = part.pay(u"7108"_s, 3);
        QVERIFY(part.isPaying(u"7108"_s));
        // The second press ends at once with its own outcome, so it can be told from a refusal by
        // the server. The first payment is still open at this point and is finished on the next
        // line.
        QCOMPARE(int(run(part.pay(u"7108"_s, 3)).kind), int(ShippingPayments::PayOutcome::Kind::alreadyRunning));
        QCOMPARE(int(run(std::move(first)).kind), int(ShippingPayments::PayOutcome::Kind::paid));
        QCOMPARE(backend->requests("POST", u"/api/wallet/pay-shipping/7108"_s).size(), 1);
    }

    void defaultsLoad_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("methods");
        QTest::newRow("card") << 200 << QByteArray(R"({"default_payment_shipping": "card"})") << "card" << 1;
        QTest::newRow("missing") << 200 << QByteArray(R"({})") << "wallet" << 1;
        // A value that is not text is turned into text, so the number 7 arrives as "7".
        QTest::newRow("other value") << 200 << QByteArray(R"({"default_payment_shipping": 7})") << "7" << 1;
        QTest::newRow("500 keeps the default") << 500 << QByteArray(R"({})") << "unchanged" << 1;
        // An unreadable answer for the defaults also keeps the saved methods off the page,
        // although their own route answers properly. A 500 does not have that effect.
        QTest::newRow("not json changes nothing") << 200 << QByteArray("oops") << "unchanged" << 0;
    }
    void defaultsLoad()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, expected);
        backend->on("GET", "/api/wallet/defaults").replyRaw(status, answer);
        backend->on("GET", "/api/ravevidi/payment-methods")
            .reply(200, parseObject(R"({"methods": [{"id": "32", "type": "sepa_debit", "bank_name": "Commerzbank", "last4": "3000"}]})"));
        auto page = loadedPage();
        // This text differs from the server's values and from the fallback wallet, so a default
        // that was kept can be told from one that was reset.
        page->_defaultPaymentShipping = u"unchanged"_s;
        run(ShippingPayments::loadDefaults(*page));
        QCOMPARE(page->_defaultPaymentShipping, expected);
        QTEST(int(page->_savedPaymentMethods.size()), "methods");
    }

    void driverOptionTexts()
    {
        auto page = loadedPage();
        // Nothing is saved and the wallet has not been loaded yet; the later checks add one of
        // these at a time.
        QCOMPARE(ShippingPayments::walletSubtitle(*page), u"Bank account required as fallback"_s);
        QCOMPARE(ShippingPayments::savedMethodSubtitle({}), u"No payment method on file"_s);
        PaymentMethodRecord sepa;
        sepa.type = u"sepa_debit"_s;
        sepa.bankName = u" Commerzbank "_s;
        sepa.last4 = u"3000"_s;
        // The spaces around the bank name are trimmed; the double spaces belong to the separator.
        QCOMPARE(ShippingPayments::savedMethodSubtitle({sepa}), u"Commerzbank  ·  •••• 3000  ·  SEPA"_s);
        sepa.type = u"us_bank_account"_s;
        sepa.bankName.clear();
        // An empty bank name drops out together with its separator, so the line starts with the
        // card digits' dots.
        QCOMPARE(ShippingPayments::savedMethodSubtitle({sepa}), u"•••• 3000  ·  ACH"_s);
        QCOMPARE(ShippingPayments::kindLabel(u"wire"_s), u"WIRE"_s);
        page->_savedPaymentMethods = {sepa.toJson()};
        QCOMPARE(ShippingPayments::walletSubtitle(*page), u"Remainder charged from bank"_s);
        // The balance appears in the subtitle once the wallet counts as loaded; before that the
        // text does without a figure.
        page->_walletLoaded = true;
        page->_walletBalance = 12;
        QCOMPARE(ShippingPayments::walletSubtitle(*page), u"Balance: $12.00  ·  remainder from bank"_s);
    }

    void defaultIsShownOnlyOnceSaved()
    {
        // The delay leaves time to look at the page between the request and its confirmation.
        backend->on("PUT", "/api/wallet/defaults").delay(100ms).reply(200, QJsonObject{{"success", true}});
        auto page = loadedPage();
        ShippingPaymentsPart &part = page->part<ShippingPaymentsPart>();
        auto saving = part.saveDefault(u"card"_s);
        QCOMPARE(part.savingDefault(), u"card"_s);
        QCOMPARE(page->_defaultPaymentShipping, u"wallet"_s);   // not yet confirmed
        // An empty optional means the default was saved; a text would be the failure.
        QVERIFY(!run(std::move(saving)).has_value());
        QCOMPARE(page->_defaultPaymentShipping, u"card"_s);
        QCOMPARE(backend->requests("PUT", u"/api/wallet/defaults"_s).value(0).jsonObject(),
                 parseObject(R"({"default_payment_shipping": "card"})"));

        backend->on("PUT", "/api/wallet/defaults").reply(500, QJsonObject{});
        ConsoleCapture console;
        const std::optional<QString> failure = run(part.saveDefault(u"wallet"_s));
        QVERIFY(failure && failure->contains(u"500"_s));
        // The failed save leaves the last confirmed choice, card, in place.
        QCOMPARE(page->_defaultPaymentShipping, u"card"_s);
        QVERIFY(part.savingDefault().isEmpty());
        QVERIFY(console.all().contains(u"❌ Error saving shipping payment default: "_s));
    }
};

// The tests type into a QLineEdit, so they need the full application object that QTEST_MAIN
// creates and not a guiless one.
QTEST_MAIN(TestWallet)
#include "tst_wallet.moc"
