// The driver's money: the waiting-time credits, the payout history with each payout's invoice,
// the instant payout of the balance, and the payout bank account (stored and removed).
//
// The driver is always the one the bearer token names: an id or user name in the path, or the
// `username` or `userId` of a body, must be the token's (its account id, user name or e-mail),
// else 403; a payout in the path must be one of the token's driver's (else 404). The seed
// (`driverEarnings`, by account id) gives demo-driver paid and unpaid credits and payouts in
// each status; the balance is the account's `earnings.balance.available` and the bank account
// the profile's bank fields (driver_account_store.h). Account numbers and IBANs are stored as
// sent and never printed; the console prints paths only.
#include "dev_routes.h"
#include "dev_seed.h"
#include "driver_account_store.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// A driver without an entry gets an empty object here, so the handlers read empty lists from it
// and still answer with success rather than an error.
QJsonObject earningsEntryOf(const DevSeed &seed, const QJsonObject &account)
{
    return seed.object(u"driverEarnings"_s).value(Dev::accountIdText(account)).toObject();
}

// Replaces the whole entry of the account. Pass a changed copy of what earningsEntryOf returned,
// since a key left out of it is lost.
void storeEarningsEntry(DevSeed &seed, const QJsonObject &account, const QJsonObject &entry)
{
    seed.objectRef(u"driverEarnings"_s).insert(Dev::accountIdText(account), entry);
}

// The account id must match exactly, while user name and e-mail match in any letter case, after
// spaces around the identity are trimmed.
bool earningsNamesCaller(const QJsonObject &account, const QString &identity)
{
    const QString wanted = identity.trimmed();
    // The emptiness test comes first because a missing user name or e-mail reads as an empty
    // string, which a blank identity would otherwise equal.
    return !wanted.isEmpty()
        && (wanted == Dev::accountIdText(account)
            || wanted.compare(account.value("username"_L1).toString(), Qt::CaseInsensitive) == 0
            || wanted.compare(account.value("email"_L1).toString(), Qt::CaseInsensitive) == 0);
}

// The caller when it is the driver `identity` names; otherwise the answer to send instead.
struct EarningsCaller {
    // Set when the check passed. When it is empty, the handler must return the refusal and touch
    // nothing.
    std::optional<QJsonObject> account;
    FakeResponse refusal;
};

// The checks run in a fixed order: the token's own refusal, 400 for a blank identity, 403 for
// somebody else's, then 404 when the account is not a driver. So a non-driver who names himself
// gets 404, and one who names another account gets 403 whether or not that account exists.
EarningsCaller earningsCaller(const FakeRequest &request, const DevSeed &seed, const QString &identity)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return {std::nullopt, caller.refusal};
    if (identity.trimmed().isEmpty())
        return {std::nullopt, Dev::failure(400, u"A driver is required"_s)};
    if (!earningsNamesCaller(*caller.account, identity))
        return {std::nullopt, Dev::failure(403, u"Forbidden"_s)};
    if (caller.account->value("userType"_L1).toString() != "Driver"_L1)
        return {std::nullopt, Dev::failure(404, u"Driver not found"_s)};
    return {caller.account, {}};
}

FakeResponse driverWaitingCharges(const FakeRequest &request, DevSeed &seed)
{
    const EarningsCaller check = earningsCaller(request, seed, request.params.value(u"id"_s));
    if (!check.account)
        return check.refusal;
    const QJsonArray charges = earningsEntryOf(seed, *check.account).value("waitingCharges"_L1).toArray();
    // Sums paid and unpaid credits alike, because the charge's status is not looked at. A charge
    // without a numeric total_charges adds 0.
    double total = 0;
    for (const QJsonValue &charge : charges)
        total += charge.toObject().value("total_charges"_L1).toDouble();
    // Rounding to cents hides binary fractions in the sum: 0.1 + 0.2 gives 0.30000000000000004,
    // times 100 rounds to 30, and the answer is 0.3.
    return Dev::success({{u"charges"_s, charges}, {u"totalCredits"_s, std::round(total * 100) / 100}});
}

FakeResponse driverPayoutHistory(const FakeRequest &request, DevSeed &seed)
{
    const EarningsCaller check = earningsCaller(request, seed, request.params.value(u"name"_s));
    if (!check.account)
        return check.refusal;
    const QJsonArray payouts = earningsEntryOf(seed, *check.account).value("payouts"_L1).toArray();
    return Dev::success({{u"data"_s, QJsonObject{{u"payouts"_s, payouts}}}});
}

// The path carries a payout id and no driver, so this handler takes the caller straight from the
// token. The search covers that account's own payouts, which makes another driver's payout look
// the same as one that does not exist.
FakeResponse driverPayoutInvoice(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    const QString id = request.params.value(u"id"_s);
    // The anchored pattern has to match the whole id, not just a piece of it. It is static so that
    // it is built once and not for each request.
    static const QRegularExpression idPattern(QRegularExpression::anchoredPattern(u"[A-Za-z0-9_-]{1,64}"_s));
    if (!idPattern.match(id).hasMatch())
        return Dev::failure(400, u"Invalid payout id"_s);
    for (const QJsonValue &value : earningsEntryOf(seed, *caller.account).value("payouts"_L1).toArray()) {
        const QJsonObject payout = value.toObject();
        if (Dev::idText(payout.value("id"_L1)) != id)
            continue;
        const QByteArray pdf = Dev::onePagePdf(
            {u"Penvira driver payout invoice"_s, u"Payout "_s + id,
             u"Driver: "_s + caller.account->value("username"_L1).toString(),
             u"Amount: $"_s + QString::number(payout.value("amount"_L1).toDouble(), 'f', 2),
             u"Status: "_s + payout.value("status"_L1).toString(), u"Date: "_s + payout.value("created_at"_L1).toString()});
        return FakeResponse::raw(200, pdf, "application/pdf");
    }
    return Dev::failure(404, u"Payout not found"_s);
}

// The stored payout account: the profile's bank fields (what the driver's profile shows).
bool earningsHasBankAccount(const DevSeed &seed, const QJsonObject &account)
{
    const QJsonObject profile = DriverAccountStore::profileFieldsOf(seed, account);
    return !profile.value("iban"_L1).toString().trimmed().isEmpty()
        || !profile.value("account_number"_L1).toString().trimmed().isEmpty();
}

// Pays out the full balance in two steps on two stores: the account's available balance goes to
// zero, then a completed payout of that amount is added to the driver's earnings entry. All
// refusals come before the first write, so a refused payout changes nothing.
FakeResponse driverInstantPayout(const FakeRequest &request, DevSeed &seed)
{
    const EarningsCaller check = earningsCaller(request, seed, request.jsonObject().value("username"_L1).toString());
    if (!check.account)
        return check.refusal;
    if (!earningsHasBankAccount(seed, *check.account))
        return FakeResponse::json(400, QJsonObject{{u"success"_s, false}, {u"error"_s, u"No bank account connected"_s}});
    // The JSON objects are copies, so the new balance has to be inserted back level by level,
    // balance into earnings into entry, before the entry is stored. Leaving out one level would
    // lose the change.
    QJsonObject entry = DriverAccountStore::entryOf(seed, *check.account);
    QJsonObject earnings = entry.value("earnings"_L1).toObject();
    QJsonObject balance = earnings.value("balance"_L1).toObject();
    const double available = balance.value("available"_L1).toDouble();
    // Written as a negated comparison so that zero, a negative amount and a value that is not a
    // number are all refused. A missing balance reads as 0 and ends here too.
    if (!(available > 0))
        return FakeResponse::json(400, QJsonObject{{u"success"_s, false}, {u"error"_s, u"No balance available for payout"_s}});
    // The amount was read into `available` above, and the payout record below still needs it after
    // the balance is cleared.
    balance.insert(u"available"_s, 0.0);
    earnings.insert(u"balance"_s, balance);
    entry.insert(u"earnings"_s, earnings);
    DriverAccountStore::storeEntry(seed, *check.account, entry);

    QJsonObject money = earningsEntryOf(seed, *check.account);
    QJsonArray payouts = money.value("payouts"_L1).toArray();
    // Without a stored counter numbering starts at 9001: the first payout becomes po_9001 and 9002
    // is stored for the next one.
    const qint64 next = money.value("nextPayoutNumber"_L1).toInteger(9001);
    const QString id = u"po_"_s + QString::number(next);
    const QJsonObject payout{{u"id"_s, id},
                             {u"amount"_s, available},
                             {u"status"_s, u"completed"_s},
                             {u"total_deliveries"_s, 0},
                             {u"created_at"_s, Dev::isoUtc(QDateTime::currentDateTimeUtc())}};
    // Added at the front, so the payout history, which returns the stored order, shows the latest
    // instant payout first.
    payouts.prepend(payout);
    money.insert(u"payouts"_s, payouts);
    money.insert(u"nextPayoutNumber"_s, next + 1);
    storeEarningsEntry(seed, *check.account, money);
    return Dev::success({{u"payout"_s, payout}, {u"message"_s, u"Instant payout completed"_s}});
}

// The profile keys that make up a bank account, shared by storing and removing. A bank field that
// storePayoutAccount writes must be listed here, or removal would leave it behind.
const QStringList bankProfileKeys{u"iban"_s,           u"swift_bic"_s,    u"account_holder_name"_s, u"routing_number"_s,
                                  u"account_number"_s, u"account_type"_s, u"bank_type"_s,           u"bank_name"_s};

FakeResponse storePayoutAccount(const FakeRequest &request, DevSeed &seed)
{
    const QJsonObject body = request.jsonObject();
    const EarningsCaller check = earningsCaller(request, seed, Dev::idText(body.value("userId"_L1)));
    if (!check.account)
        return check.refusal;
    const QJsonObject stripe = body.value("stripeData"_L1).toObject();
    // Exactly "US" selects account and routing number. Another country, another spelling or no
    // country at all takes the IBAN path.
    const bool us = stripe.value("country"_L1).toString() == "US"_L1;
    // Values that are not strings read as empty, so an account number sent as a JSON number counts
    // as missing and is refused below.
    const auto field = [&stripe](QLatin1StringView key) { return stripe.value(key).toString().trimmed(); };
    if (field("accountHolder"_L1).isEmpty())
        return Dev::failure(400, u"An account holder is required"_s);
    if (us ? (field("accountNumber"_L1).isEmpty() || field("routingNumber"_L1).isEmpty()) : field("iban"_L1).isEmpty())
        return Dev::failure(400, u"The bank account is incomplete"_s);
    QJsonObject fields;
    // Starts with null for each bank key and then fills those of the chosen kind. A driver who
    // changes from a US account to an IBAN thus loses the old account and routing numbers instead
    // of keeping both.
    for (const QString &key : bankProfileKeys)
        fields.insert(key, QJsonValue());
    fields.insert(u"account_holder_name"_s, field("accountHolder"_L1));
    fields.insert(u"bank_name"_s, field("bankName"_L1));
    if (us) {
        fields.insert(u"account_number"_s, field("accountNumber"_L1));
        fields.insert(u"routing_number"_s, field("routingNumber"_L1));
        fields.insert(u"account_type"_s, field("accountType"_L1));
        fields.insert(u"bank_type"_s, u"ACH"_s);
    } else {
        // IBANs are often typed in groups, so inner spaces are dropped: "AB12 3456" is stored as
        // "AB123456".
        fields.insert(u"iban"_s, QString(field("iban"_L1)).remove(u' '));
        fields.insert(u"swift_bic"_s, field("bic"_L1));
        fields.insert(u"bank_type"_s, u"iban"_s);
    }
    DriverAccountStore::updateProfileFields(seed, *check.account, fields);
    return Dev::success({{u"stripeAccountId"_s, u"ba_dev_"_s + Dev::accountIdText(*check.account)},
                         {u"stripeStatus"_s, u"active"_s}});
}

FakeResponse removePayoutAccount(const FakeRequest &request, DevSeed &seed)
{
    const EarningsCaller check = earningsCaller(request, seed, Dev::idText(request.jsonObject().value("userId"_L1)));
    if (!check.account)
        return check.refusal;
    // Once the fields are cleared this test fails, so a second removal gets 404, and an instant
    // payout is refused until an account is stored again.
    if (!earningsHasBankAccount(seed, *check.account))
        return Dev::failure(404, u"No payment method stored"_s);
    QJsonObject cleared;
    for (const QString &key : bankProfileKeys)
        cleared.insert(key, QJsonValue());
    DriverAccountStore::updateProfileFields(seed, *check.account, cleared);
    return Dev::success({{u"message"_s, u"Payment method removed"_s}});
}

// The names after the colons are the keys the handlers read from request.params, so a change here
// must be made in the handler as well. Storing and removing the payout account share one path and
// differ by method.
const DevRouteGroup driverEarningsRoutes(u"driver_earnings"_s, [] {
    return QList<DevRoute>{
        {"GET", u"/api/rovento/driver/:id/waiting-charges"_s, driverWaitingCharges},
        {"GET", u"/api/rovento/payout-history/:name"_s, driverPayoutHistory},
        {"GET", u"/api/rovento/payout/:id/invoice"_s, driverPayoutInvoice},
        {"POST", u"/api/rovento/payout/instant"_s, driverInstantPayout},
        {"PATCH", u"/api/driver/stripe-payment"_s, storePayoutAccount},
        {"DELETE", u"/api/driver/stripe-payment"_s, removePayoutAccount},
    };
});

} // namespace
