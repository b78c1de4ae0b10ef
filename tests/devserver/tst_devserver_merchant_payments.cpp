// The development server's payment methods, wallet and shipping payments, driven by the
// payment code of the account page as the application uses it: the seeded methods (an empty
// id and a wire account among them), the profile's own bank account of demo-legacy and its
// removal, saving a card and a bank account, the wallet with its six movements and their
// documents, top-ups, the two pending shipping payments, and the default for paying drivers.
#include "core/net/http_client.h"
#include "modules/ravevidi/account/ravevidi_account_page_state.h"
#include "modules/ravevidi/payments/payment_method_save.h"
#include "modules/ravevidi/payments/saved_payment_methods.h"
#include "modules/ravevidi/payments/shipping_payments.h"
#include "modules/ravevidi/payments/wallet.h"
#include "modules/ravevidi/payments/wallet_top_up_state.h"
#include "support/dev_server_fixture.h"

#include <QtTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Spins the event loop until the task is done and hands back its value, so a test can call
// coroutine code line by line. It sets no time limit of its own.
template<typename T>
T await(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// Flattens each record to id and type, for example "31:card", so that one comparison of string
// lists checks the number of methods, their order, their ids and their types together.
QStringList idsOf(const QList<PaymentMethodRecord> &methods)
{
    QStringList ids;
    for (const PaymentMethodRecord &method : methods)
        ids.append(method.id + u':' + method.type);
    return ids;
}

} // namespace

class TestDevServerMerchantPayments : public QObject {
    Q_OBJECT

private:
    DevServerFixture dev;

    // Creates the account page's state with an empty list of account loaders and waits for its
    // profile load to end. The profile is that of the user signed in at this moment, so a test
    // that wants another user signs in before calling this.
    std::unique_ptr<RavevidiAccountPageState> loadedState()
    {
        auto state = std::make_unique<RavevidiAccountPageState>(QList<AccountLoader>{}, nullptr);
        // QVERIFY leaves the enclosing function with a plain return, which a function returning a
        // pointer cannot do, hence the lambda. A wait that runs out is recorded as a failure, but
        // the state is still returned and the calling test goes on.
        [&] { QVERIFY(waitUntil([&] { return !state->isProfileLoadRunning(); })); }();
        return state;
    }

private slots:
    // Qt Test calls this before each test function and cleanup() after it. If the server does not
    // start, the test function is not run. The tests that need another account sign in again on
    // top of this one.
    void init()
    {
        QVERIFY2(dev.start({.resetApiConfig = true}), qPrintable(dev.errorString()));
        dev.signIn(u"demo-merchant"_s);
    }
    void cleanup() { dev.stop(); }

    void seededMethodsAndTheirDeletion()
    {
        auto state = loadedState();
        const QList<PaymentMethodRecord> methods = await(SavedPaymentMethods::load(*state));
        QCOMPARE(idsOf(methods), (QStringList{u"31:card"_s, u"32:sepa_debit"_s, u"pm_wire_demo:wire"_s}));
        QCOMPARE(SavedPaymentMethods::bankAccounts(methods).first().bankName, u"Commerzbank"_s);
        QCOMPARE(methods.first().last4, u"4242"_s);
        // The local list is a copy that a removal does not shorten, so first() is the card with id
        // 31 in both calls. The second call therefore asks for a method that no longer exists and
        // must report failure.
        QVERIFY(await(SavedPaymentMethods::remove(*state, methods.first())).ok);
        QVERIFY(!await(SavedPaymentMethods::remove(*state, methods.first())).ok);   // gone
        QCOMPARE(idsOf(await(SavedPaymentMethods::load(*state))), (QStringList{u"32:sepa_debit"_s, u"pm_wire_demo:wire"_s}));
    }

    // This bank account is listed under the id legacy_ach but comes from the profile's own fields.
    // Its removal has to clear those fields, or the next load would build the same entry again.
    void profileAccountIsReallyRemoved()
    {
        dev.signIn(u"demo-legacy"_s);
        auto state = loadedState();
        const QList<PaymentMethodRecord> methods = await(SavedPaymentMethods::load(*state));
        QCOMPARE(idsOf(methods), QStringList{u"legacy_ach:us_bank_account"_s});
        QCOMPARE(SavedPaymentMethods::bankDisplayName(methods.first()), u"JPMORGAN CHASE"_s);
        // The masked form shows the last four digits alone, behind four dots.
        QCOMPARE(SavedPaymentMethods::maskedBankNumber(methods.first()), u"•••• 6789"_s);
        QVERIFY(await(SavedPaymentMethods::remove(*state, methods.first())).ok);
        QVERIFY(await(SavedPaymentMethods::load(*state)).isEmpty());
        // An empty list could also come from hiding the entry, so the profile's field is checked
        // as well.
        QVERIFY(state->userMap()->value("account_number"_L1).toString().isEmpty());
    }

    // Runs four saves on one account: a card that is accepted, a card that is declined, a bank
    // account, and a second bank account. The stored methods are looked at once, at the end, so
    // the result reflects what each save kept, replaced or left out.
    void savingACardAndABankAccount()
    {
        dev.signIn(u"demo-static"_s);
        auto state = loadedState();
        QStringList notices;
        connect(state.get(), &RavevidiAccountPageState::notice, this,
                [&](NotificationType, const QString &message) { notices.append(message); });
        PaymentEntries card;
        card.cardNumber = u"5555 5555 5555 4444"_s;
        card.expiry = u"09/29"_s;
        card.cvc = u"321"_s;
        card.cardholderName = u"Stella Demo"_s;
        // check() returns a variant, and std::get throws std::bad_variant_access if it does not
        // hold a PaymentRequest. Entries turned down by the check thus end the test here, before
        // anything is sent.
        QCoro::waitFor(PaymentMethodSave::save(*state, std::get<PaymentRequest>(PaymentMethodSave::check(card, true))));
        QCOMPARE(notices.last(), u"Payment settings saved to Stripe successfully!"_s);
        // The notice about the score arrives before the closing one, so it is searched for in the
        // list and not expected at the end. The account has no payment setup until this save.
        QVERIFY(notices.contains(u"Verification updated! New score: 100%"_s));
        QVERIFY(state->_hasPaymentSetup);
        // Expiry, code and holder stay as they were, so the number alone makes the difference. It
        // still passes check(); the refusal comes during the save and shows up as the last notice.
        card.cardNumber = u"4000 0000 0000 0002"_s;   // declined by the provider
        QCoro::waitFor(PaymentMethodSave::save(*state, std::get<PaymentRequest>(PaymentMethodSave::check(card, true))));
        QCOMPARE(notices.last(), u"Stripe integration failed"_s);

        // The two bank accounts use different forms: this one a routing and an account number, the
        // next one an IBAN with a BIC. Replacement has to work across both.
        PaymentEntries first;
        first.accountHolder = u"Static Code Goods"_s;
        first.routingNumber = u"021000021"_s;
        first.accountNumber = u"000111222333"_s;
        QCoro::waitFor(PaymentMethodSave::save(*state, std::get<PaymentRequest>(PaymentMethodSave::check(first, true))));
        PaymentEntries second;
        second.accountHolder = u"Static Code Goods"_s;
        second.iban = u"DE89370400440532013000"_s;
        second.bic = u"COBADEFFXXX"_s;
        second.bankName = u"Commerzbank"_s;
        QCoro::waitFor(PaymentMethodSave::save(*state, std::get<PaymentRequest>(PaymentMethodSave::check(second, false))));
        const QList<PaymentMethodRecord> methods = await(SavedPaymentMethods::load(*state));
        // One bank account only: the second replaced the first; no number is kept whole.
        QCOMPARE(SavedPaymentMethods::cards(methods).size(), 1);
        // One card means that the declined one was not stored. The brand was never entered; it
        // belongs to the number starting with 5555.
        QCOMPARE(SavedPaymentMethods::cards(methods).first().brand, u"mastercard"_s);
        QCOMPARE(SavedPaymentMethods::bankAccounts(methods).size(), 1);
        // These are the last four digits of the IBAN. Had the first account stayed, they would be
        // 2333.
        QCOMPARE(SavedPaymentMethods::bankAccounts(methods).first().last4, u"3000"_s);
        // The whole collection is searched as JSON text, so a full number would be found in
        // whichever field it had been written to.
        const QByteArray stored = QJsonDocument(dev.seed().collection(u"paymentMethods"_s)).toJson();
        QVERIFY(!stored.contains("5555555555554444"));
        QVERIFY(!stored.contains("DE89370400440532013000"));
    }

    // Sends one request object three times and changes one thing each time: a body naming another
    // user gives 403, the same call without a username gives 200 for the token's own user, and
    // without a token it gives 401.
    void verificationIsTheCallersOwn()
    {
        HttpRequest request;
        request.method = "POST";
        request.url = QUrl(dev.origin() + u"/api/ravevidi-groups/update-verification"_s);
        request.bearerToken = dev.tokenOf(u"demo-merchant"_s);
        request.json = QJsonObject{{"username", "demo-static"}, {"verificationType", "card"}};
        QCOMPARE(QCoro::waitFor(Http::send(request)).status, 403);
        request.json = QJsonObject{{"verificationType", "card"}};
        QCOMPARE(QCoro::waitFor(Http::send(request)).status, 200);
        // The body is the one that has just been accepted, so the 401 can only be due to the
        // token.
        request.bearerToken.clear();
        QCOMPARE(QCoro::waitFor(Http::send(request)).status, 401);
    }

    // Follows the balance through a top-up: 250 at the start, 100 added by the preset, 350
    // afterwards. Documents and a refused top-up are checked along the way.
    void walletTopUpAndDocuments()
    {
        auto state = loadedState();
        QCoro::waitFor(Wallet::load(*state));
        QCOMPARE(state->_walletBalance, 250.0);
        QCOMPARE(state->_walletTransactions.size(), 6);
        QCOMPARE(Wallet::shippingInvoices(*state).size(), 2);
        const Wallet::Document document = await(Wallet::fetchDocument(*state, u"9006"_s));
        QVERIFY2(document.ok, qPrintable(document.error));
        // A PDF file begins with this signature, so an error page delivered with a good status
        // would not pass.
        QVERIFY(document.pdf.startsWith("%PDF-"));
        QCOMPARE(await(Wallet::fetchDocument(*state, u"1"_s)).error, u"Failed to download document: 404"_s);

        WalletTopUpState topUp(*state);
        // The top-up state loads the saved methods by itself. Paying has to wait for them, because
        // without a card payNow() answers with the request to add one, as the last check of this
        // test shows.
        QVERIFY(waitUntil([&] { return topUp.methodsLoaded; }));
        topUp.choosePreset(100);
        const std::optional<WalletTopUpState::Result> result = await(topUp.payNow());
        // payNow() returns an optional, so its presence is tested before the success flag is read.
        QVERIFY(result && result->success);
        QCOMPARE(state->_walletBalance, 350.0);
        QCOMPARE(WalletTransactionRecord::fromJson(state->_walletTransactions.first()).type, u"topup"_s);

        dev.signIn(u"demo-static"_s);   // no saved method
        auto other = loadedState();
        WalletTopUpState refused(*other);
        refused.setAmountText(u"10.00"_s);
        QCOMPARE(await(refused.payNow())->message, u"Please add a card first (Payment Settings → Cards → Add Card)"_s);
    }

    // Pays the first of two pending shipments from the wallet, tries the second with what is left,
    // and then changes the default method for such payments.
    void shippingPaymentsAndTheDefault()
    {
        auto state = loadedState();
        QCoro::waitFor(ShippingPayments::loadPending(*state));
        const QList<PendingShippingPaymentRecord> pending = ShippingPayments::pending(*state);
        QCOMPARE(pending.size(), 2);
        ShippingPaymentsPart &part = state->part<ShippingPaymentsPart>();
        const auto paid = await(part.pay(pending[0].orderId, pending[0].shippingCost));
        QCOMPARE(int(paid.kind), int(ShippingPayments::PayOutcome::Kind::paid));
        // 250.00 less a shipping cost of 14.90. The same payment adds a third shipping invoice and
        // takes one entry off the pending list.
        QCOMPARE(state->_walletBalance, 235.1);
        QCOMPARE(Wallet::shippingInvoices(*state).size(), 3);
        QCOMPARE(state->_pendingShippingPayments.size(), 1);
        // The local list is a copy, so index 1 still means the second shipment although the
        // state's own list has shrunk. The underscore is there because short is a C++ keyword.
        const auto short_ = await(part.pay(pending[1].orderId, pending[1].shippingCost));
        QCOMPARE(int(short_.kind), int(ShippingPayments::PayOutcome::Kind::insufficientBalance));

        QCoro::waitFor(ShippingPayments::loadDefaults(*state));
        QCOMPARE(state->_defaultPaymentShipping, u"wallet"_s);
        QCOMPARE(state->_savedPaymentMethods.size(), 3);
        // An empty optional means that the default was saved; a value means that it was refused.
        QVERIFY(!await(part.saveDefault(u"card"_s)).has_value());
        // The field is emptied first, so the value found after the next load must have come from
        // the server and not from the earlier call.
        state->_defaultPaymentShipping.clear();
        QCoro::waitFor(ShippingPayments::loadDefaults(*state));
        QCOMPARE(state->_defaultPaymentShipping, u"card"_s);
        QVERIFY(await(part.saveDefault(u"cash"_s)).has_value());
        // A refused choice must leave the earlier default in place.
        QCOMPARE(state->_defaultPaymentShipping, u"card"_s);
    }
};

// The test class with its Q_OBJECT macro is declared in this source file, so the code generated by
// moc has to be included below it.
QTEST_MAIN(TestDevServerMerchantPayments)
#include "tst_devserver_merchant_payments.moc"
