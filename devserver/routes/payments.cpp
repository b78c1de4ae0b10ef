// The merchant's payment methods, wallet and shipping payments. The merchant is always the one
// the bearer token names. Card and account numbers are never kept: a saved method holds the
// brand, the bank and the last four digits only. The wallet's balance is the one the order
// desk charges (`merchantWallets`).
#include "dev_routes.h"
#include "dev_seed.h"
#include "dev_session.h"

#include <QDateTime>
#include <QJsonArray>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Ten HTTP handlers, listed with their paths in the route group at the end, work on JSON records
// kept in DevSeed. Each one resolves the caller first and hands back the caller's refusal
// unchanged when there is none. Records in collections carry `merchantId` and are read through
// ownRecords, while wallets, profiles and defaults are objects keyed by the account id as text.
// The two handlers that move money, topUp and payShippingFromWallet, check everything first, then
// call setBalance and addTransaction together, so the balance and the list of movements stay in
// step.
constexpr double maxTopUp = 10000;

qint64 accountId(const QJsonObject &account)
{
    return account.value("id"_L1).toInteger();
}

// Ids may be stored as numbers or strings but arrive from a path as text, so both sides are
// compared as text: a stored 9001 becomes "9001" and matches the path's "9001". A value that is
// neither, such as null or a missing key, gives an empty string.
QString textOf(const QJsonValue &value)
{
    if (value.isDouble())
        return QString::number(value.toInteger());
    return value.toString();
}

// Rounds to whole cents, halves away from zero, so that repeated additions do not pile up binary
// fractions: 12.3456 becomes 1234.56, then 1235, then 12.35.
double rounded(double amount)
{
    return std::round(amount * 100.0) / 100.0;
}

// The caller's records of a collection, without the owner key.
QJsonArray ownRecords(const DevSeed &seed, const QString &collection, const QJsonObject &account)
{
    QJsonArray list;
    for (const QJsonValue &entry : seed.collection(collection)) {
        QJsonObject record = entry.toObject();
        // take() reads the owner and strips it in one step. `record` is a copy, so the stored
        // entry keeps its `merchantId`, which later lookups depend on.
        if (record.take(u"merchantId"_s).toInteger() == accountId(account))
            list.append(record);
    }
    return list;
}

// A merchant without a stored wallet reads as 0, because each missing level falls back to an empty
// object or to zero.
double balanceOf(const DevSeed &seed, const QJsonObject &account)
{
    return seed.object(u"merchantWallets"_s).value(Dev::accountIdText(account)).toObject().value("balance"_L1).toDouble();
}

void setBalance(DevSeed &seed, const QJsonObject &account, double balance)
{
    QJsonObject &wallets = seed.objectRef(u"merchantWallets"_s);
    // The wallet is taken out as a copy, changed and inserted again; without the second insert the
    // new balance would be lost. Starting from the stored wallet keeps its other keys.
    QJsonObject wallet = wallets.value(Dev::accountIdText(account)).toObject();
    wallet.insert(u"balance"_s, rounded(balance));
    wallets.insert(Dev::accountIdText(account), wallet);
}

// Fills in the owner, id and UTC time itself, so callers pass only what describes the movement.
// The amount is signed: topUp passes a positive one, payShippingFromWallet a negative one.
void addTransaction(DevSeed &seed, const QJsonObject &account, QJsonObject transaction)
{
    QJsonArray &transactions = seed.collection(u"walletTransactions"_s);
    // The next id is one above the highest stored for any merchant, and at least 9001. With 9001
    // and 9004 stored the new one is 9005, so ids stay unique across merchants and not just within
    // one list.
    qint64 next = 9001;
    for (const QJsonValue &entry : transactions)
        next = std::max(next, entry.toObject().value("id"_L1).toInteger() + 1);
    transaction.insert(u"merchantId"_s, accountId(account));
    transaction.insert(u"id"_s, next);
    transaction.insert(u"created_at"_s, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    // Prepending puts the newest movement first, and the wallet route returns the list in stored
    // order.
    transactions.prepend(transaction);
}

bool ownsMethod(const DevSeed &seed, const QJsonObject &account, const QString &id)
{
    // An empty id is refused outright, since textOf also turns a missing or non-text id into an
    // empty string and two such values would otherwise match.
    for (const QJsonValue &method : ownRecords(seed, u"paymentMethods"_s, account))
        if (!id.isEmpty() && textOf(method.toObject().value("id"_L1)) == id)
            return true;
    return false;
}

// Covers several spellings of the two kinds of bank account. createMethod writes only `sepa_debit`
// and `us_bank_account`, but must also recognise the others when it replaces an account already
// stored.
bool isBankType(const QString &type)
{
    return type == "sepa"_L1 || type == "sepa_debit"_L1 || type == "ach"_L1 || type == "us_bank_account"_L1;
}

// A new number for each saved method.
qint64 nextMethodNumber(DevSeed &seed)
{
    QJsonObject &counters = seed.objectRef(u"paymentCounters"_s);
    // The counter starts from 1000 when nothing is stored, so the first number is 1001. It is kept
    // apart from the list so that deleting a method never frees its number for a later one.
    const qint64 next = counters.value("methods"_L1).toInteger(1000) + 1;
    counters.insert(u"methods"_s, next);
    return next;
}

// The profile keys that together describe the older bank account. deleteMethod removes them all at
// once, so no part of the account is left behind.
const QStringList profileBankKeys{u"payment_system"_s, u"routing_number"_s, u"account_number"_s,
                                  u"iban"_s,           u"bic"_s,            u"bank_name"_s};

// Handles two kinds of id: the fixed `legacy_` ids stand for bank details inside the merchant's
// profile, and any other id is looked up in `paymentMethods`. The first answers with a message,
// the second with an empty 204.
FakeResponse deleteMethod(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    const QString id = request.params.value(u"id"_s);
    // The bank account older versions kept in the profile.
    if (id == "legacy_ach"_L1 || id == "legacy_sepa"_L1) {
        QJsonObject &profiles = seed.objectRef(u"merchantProfiles"_s);
        QJsonObject profile = profiles.value(Dev::accountIdText(*caller.account)).toObject();
        const bool usa = profile.value("payment_system"_L1).toString() == "USA"_L1;
        // The id must fit the profile's payment system: `legacy_ach` needs "USA" and an account
        // number, `legacy_sepa` needs any other system and an IBAN. A mismatch is a 404 and leaves
        // the profile untouched.
        const bool held = usa ? id == "legacy_ach"_L1 && profile.contains("account_number"_L1)
                              : id == "legacy_sepa"_L1 && profile.contains("iban"_L1);
        if (!held)
            return Dev::failure(404, u"Payment method not found"_s);
        for (const QString &key : profileBankKeys)
            profile.remove(key);
        profiles.insert(Dev::accountIdText(*caller.account), profile);
        return Dev::success({{u"message"_s, u"Bank account removed"_s}});
    }
    QJsonArray &methods = seed.collection(u"paymentMethods"_s);
    for (qsizetype i = 0; i < methods.size(); ++i) {
        const QJsonObject method = methods.at(i).toObject();
        // The owner is checked along with the id, so another merchant's method gives the same 404
        // as one that does not exist. Returning straight after removeAt means the shifted indexes
        // are not used again.
        if (method.value("merchantId"_L1).toInteger() == accountId(*caller.account) && textOf(method.value("id"_L1)) == id) {
            methods.removeAt(i);
            return FakeResponse{204, {}, {}};
        }
    }
    return Dev::failure(404, u"Payment method not found"_s);
}

// Judges by the leading digits alone: 4 is visa, 5 mastercard, 34 or 37 amex. Any other start,
// such as 36 or 6, gets the generic "card".
QString brandOf(const QString &number)
{
    if (number.startsWith(u'4'))
        return u"visa"_s;
    if (number.startsWith(u'5'))
        return u"mastercard"_s;
    if (number.startsWith(u"34"_s) || number.startsWith(u"37"_s))
        return u"amex"_s;
    return u"card"_s;
}

bool allDigits(const QString &text, qsizetype minimum, qsizetype maximum)
{
    if (text.size() < minimum || text.size() > maximum)
        return false;
    // Compares with '0' to '9' directly because QChar::isDigit would also accept digits of other
    // scripts.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Builds the record in one of two branches, card or bank, then gives it an id and stores it. Every
// refusal returns before the seed is changed, so a failed attempt uses up no number and leaves an
// existing bank account in place.
FakeResponse createMethod(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    const QJsonObject data = request.jsonObject().value("payment_data"_L1).toObject();
    QJsonObject method{{u"merchantId"_s, accountId(*caller.account)}};
    if (data.value("type"_L1) == "card"_L1) {
        const QString number = data.value("card_number"_L1).toString();
        const int month = data.value("exp_month"_L1).toInt();
        // toInt gives 0 for a missing or non-numeric month, so the range test refuses that too.
        if (!allDigits(number, 12, 19) || month < 1 || month > 12 || !allDigits(data.value("cvc"_L1).toString(), 3, 4))
            return Dev::failure(400, u"Invalid card details"_s);
        // The test card that the provider declines.
        if (number == "4000000000000002"_L1)
            return FakeResponse::json(200, QJsonObject{{u"success"_s, false}, {u"error"_s, u"Your card was declined."_s}});
        method.insert(u"type"_s, u"card"_s);
        method.insert(u"brand"_s, brandOf(number));
        method.insert(u"last4"_s, number.right(4));
        method.insert(u"account_holder_name"_s, data.value("cardholder_name"_L1).toString());
        method.insert(u"label"_s, brandOf(number).toUpper());
    } else {
        // Anything whose type is not "card" lands here, including a missing type, and is then
        // sorted by `payment_system`.
        const QString system = data.value("payment_system"_L1).toString();
        QString number;
        if (system == "USA"_L1) {
            number = data.value("account_number"_L1).toString();
            if (!allDigits(data.value("routing_number"_L1).toString(), 9, 9) || number.isEmpty())
                return Dev::failure(400, u"Invalid bank account"_s);
            method.insert(u"type"_s, u"us_bank_account"_s);
        } else if (system == "SEPA"_L1) {
            number = data.value("iban"_L1).toString();
            // Only the length is checked, 15 to 34 characters; the country code and check digits
            // are not.
            if (number.size() < 15 || number.size() > 34)
                return Dev::failure(400, u"Invalid IBAN"_s);
            method.insert(u"type"_s, u"sepa_debit"_s);
            method.insert(u"bank_name"_s, data.value("bank_name"_L1).toString());
            method.insert(u"bic"_s, data.value("bic"_L1).toString());
        } else {
            return Dev::failure(400, u"payment_system must be USA or SEPA"_s);
        }
        method.insert(u"account_holder_name"_s, data.value("account_holder_name"_L1).toString());
        method.insert(u"last4"_s, number.right(4));
        method.insert(u"label"_s, system == "USA"_L1 ? u"ACH"_s : u"SEPA Direct Debit"_s);
        // Only one bank account: the new one replaces the old.
        QJsonArray &methods = seed.collection(u"paymentMethods"_s);
        // Runs backwards because removeAt shifts the later entries down; going forwards would skip
        // the one after each removal. Saved cards are not bank types and stay.
        for (qsizetype i = methods.size() - 1; i >= 0; --i) {
            const QJsonObject old = methods.at(i).toObject();
            if (old.value("merchantId"_L1).toInteger() == accountId(*caller.account) && isBankType(old.value("type"_L1).toString()))
                methods.removeAt(i);
        }
    }
    method.insert(u"detail"_s, u"•••• "_s + method.value("last4"_L1).toString());
    const QString methodId = u"pm_"_s + QString::number(nextMethodNumber(seed));
    method.insert(u"id"_s, methodId);
    seed.collection(u"paymentMethods"_s).append(method);
    // The customer id is derived from the account id, so saving a second method writes the same
    // value again.
    const QString customer = u"cus_dev_"_s + Dev::accountIdText(*caller.account);
    QJsonObject &profiles = seed.objectRef(u"merchantProfiles"_s);
    QJsonObject profile = profiles.value(Dev::accountIdText(*caller.account)).toObject();
    profile.insert(u"stripeCustomerId"_s, customer);
    profiles.insert(Dev::accountIdText(*caller.account), profile);
    return Dev::success({{u"customer_id"_s, customer}, {u"payment_method_id"_s, methodId}});
}

// Checks the request and answers a fixed score of 100; nothing is written to the seed.
FakeResponse updateVerification(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    const QJsonObject body = request.jsonObject();
    // The merchant is the token's: a body naming someone else is refused.
    const QJsonValue named = body.value("username"_L1);
    // A missing or null `username` is accepted, as the token already settles who is meant.
    if (!named.isUndefined() && !named.isNull() && named.toString() != caller.account->value("username"_L1).toString())
        return Dev::failure(403, u"You can only update your own verification"_s);
    const QString type = body.value("verificationType"_L1).toString();
    if (type != "card"_L1 && type != "bank_account"_L1)
        return Dev::failure(400, u"verificationType must be card or bank_account"_s);
    return Dev::success({{u"verificationScore"_s, 100}});
}

FakeResponse wallet(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    return Dev::success({{u"wallet"_s, QJsonObject{{u"balance"_s, balanceOf(seed, *caller.account)}, {u"currency"_s, u"USD"_s}}},
                         {u"transactions"_s, ownRecords(seed, u"walletTransactions"_s, *caller.account)}});
}

// A one-page PDF naming the movement.
QByteArray receiptPdf(const QJsonObject &transaction)
{
    QString line = u"Penvira Wallet - "_s + (transaction.value("type"_L1) == "topup"_L1 ? u"Invoice"_s : u"Confirmation"_s)
                   + u" #"_s + textOf(transaction.value("id"_L1)) + u" - USD "_s
                   + QString::number(transaction.value("amount"_L1).toDouble(), 'f', 2);
    // Parentheses delimit a PDF string and the backslash escapes within it, so all three are
    // swapped for harmless characters before the text goes between "(" and ")".
    line.replace(u'(', u'[').replace(u')', u']').replace(u'\\', u'/');
    const QByteArray stream = "BT /F1 14 Tf 72 720 Td (" + line.toLatin1() + ") Tj ET";
    // The order matters: an object's number is its index plus one, and references such as "5 0 R"
    // rely on it. Moving an entry means changing those references.
    QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is written, since the cross-reference table needs
        // the byte at which "1 0 obj" and its followers begin.
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // The table counts one entry more than there are objects, as entry 0 is the reserved free one:
    // five objects give "0 6" here and /Size 6 in the trailer.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
           + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

FakeResponse receipt(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    const QString id = request.params.value(u"id"_s);
    // Searches only the caller's own movements, so the id of another merchant's transaction is
    // answered with 404.
    for (const QJsonValue &entry : ownRecords(seed, u"walletTransactions"_s, *caller.account))
        if (textOf(entry.toObject().value("id"_L1)) == id)
            return FakeResponse::raw(200, receiptPdf(entry.toObject()), "application/pdf");
    return Dev::failure(404, u"Transaction not found"_s);
}

FakeResponse topUp(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    const QJsonObject body = request.jsonObject();
    const QJsonValue amountValue = body.value("amount"_L1);
    const double amount = amountValue.toDouble();
    if (!amountValue.isDouble() || !(amount > 0) || amount > maxTopUp)
        return Dev::failure(400, u"amount must be a number between 0 and 10000"_s);
    const QJsonArray methods = ownRecords(seed, u"paymentMethods"_s, *caller.account);
    if (methods.isEmpty())
        return FakeResponse::json(402, QJsonObject{{u"success"_s, false},
                                                   {u"error"_s, u"no_payment_method"_s},
                                                   {u"message"_s, u"No payment method on file"_s}});
    const QJsonValue chosen = body.value("payment_method_id"_L1);
    // Naming a method is optional, as one on file is enough. A null is not the same as leaving it
    // out: it becomes an empty id, which ownsMethod refuses.
    if (!chosen.isUndefined() && !ownsMethod(seed, *caller.account, textOf(chosen)))
        return Dev::failure(400, u"Unknown payment method"_s);
    const double balance = rounded(balanceOf(seed, *caller.account) + amount);
    setBalance(seed, *caller.account, balance);
    addTransaction(seed, *caller.account,
                   {{u"amount"_s, rounded(amount)}, {u"type"_s, u"topup"_s}, {u"description"_s, u"Wallet top-up"_s}});
    return Dev::success({{u"balance"_s, balance}, {u"amount"_s, rounded(amount)}});
}

FakeResponse pendingShipping(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    return Dev::success({{u"pending_payments"_s, ownRecords(seed, u"pendingShippingPayments"_s, *caller.account)}});
}

// Pays the first pending entry that matches both merchant and order. Removing that entry is what
// stops a second charge: repeating the call finds nothing and gets 404, unless another entry for
// the order is pending.
FakeResponse payShippingFromWallet(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    const QString orderId = request.params.value(u"orderId"_s);
    QJsonArray &pending = seed.collection(u"pendingShippingPayments"_s);
    for (qsizetype i = 0; i < pending.size(); ++i) {
        const QJsonObject entry = pending.at(i).toObject();
        if (entry.value("merchantId"_L1).toInteger() != accountId(*caller.account) || textOf(entry.value("order_id"_L1)) != orderId)
            continue;
        const double cost = entry.value("shipping_cost"_L1).toDouble();
        const double balance = balanceOf(seed, *caller.account);
        // The tiny allowance keeps floating-point noise from refusing an exact match: a balance of
        // 0.3 covers a cost of 0.1 + 0.2, which is stored as slightly more than 0.3.
        if (balance + 1e-9 < cost)
            return FakeResponse::json(402, QJsonObject{{u"success"_s, false}, {u"error"_s, u"Insufficient wallet balance"_s}});
        setBalance(seed, *caller.account, balance - cost);
        pending.removeAt(i);
        addTransaction(seed, *caller.account,
                       {{u"amount"_s, -rounded(cost)},
                        {u"type"_s, u"payment"_s},
                        {u"description"_s, u"Shipping Order #"_s + orderId},
                        {u"reference_type"_s, u"shipping_payment"_s},
                        {u"reference_id"_s, orderId}});
        return Dev::success({{u"balance"_s, rounded(balance - cost)}});
    }
    return Dev::failure(404, u"No pending shipping payment for this order"_s);
}

FakeResponse defaults(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    const QJsonValue stored = seed.object(u"walletDefaults"_s).value(Dev::accountIdText(*caller.account));
    // Until a choice has been saved there is no string under the account's key, and "wallet" is
    // reported.
    return Dev::success({{u"default_payment_shipping"_s, stored.isString() ? stored : QJsonValue(u"wallet"_s)}});
}

FakeResponse saveDefaults(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    // A missing or non-text value becomes an empty string and so fails the check below before
    // anything is stored.
    const QString value = request.jsonObject().value("default_payment_shipping"_L1).toString();
    if (value != "wallet"_L1 && value != "card"_L1)
        return Dev::failure(400, u"default_payment_shipping must be wallet or card"_s);
    seed.objectRef(u"walletDefaults"_s).insert(Dev::accountIdText(*caller.account), value);
    return Dev::success({{u"default_payment_shipping"_s, value}});
}

// The parameter names in the paths must match what the handlers read from `request.params`: `id`
// in deleteMethod and receipt, `orderId` in payShippingFromWallet.
const DevRouteGroup payments(u"payments"_s, [] {
    return QList<DevRoute>{
        {"DELETE", u"/api/stripe/bank-account/:id"_s, deleteMethod},
        {"POST", u"/api/stripe/create-customer-payment-method"_s, createMethod},
        {"POST", u"/api/ravevidi-groups/update-verification"_s, updateVerification},
        {"GET", u"/api/wallet"_s, wallet},
        {"GET", u"/api/wallet/receipt/:id"_s, receipt},
        {"POST", u"/api/wallet/topup-checkout"_s, topUp},
        {"GET", u"/api/wallet/pending-shipping"_s, pendingShipping},
        {"POST", u"/api/wallet/pay-shipping/:orderId"_s, payShippingFromWallet},
        {"GET", u"/api/wallet/defaults"_s, defaults},
        {"PUT", u"/api/wallet/defaults"_s, saveDefaults},
    };
});

} // namespace
