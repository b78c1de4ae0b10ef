// The merchant's money: the earnings summary with the recent payouts and the business group's
// summary, the earnings history, the waiting charges deducted for drivers' waiting time, the
// group members' earnings for the group's admin, the payout schedule, the instant payout and
// the invoice PDF of a payout. Everything is the caller's own (`Dev::caller`); a `username` in
// the query or an account path that names anyone else is refused.
#include "dev_routes.h"
#include "dev_seed.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTimeZone>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Answers a merchant's money requests out of one ledger object per account, kept in the seed under
// this key and looked up by the account id as text. The GET handlers for figures and lists pass
// `refusal` first, then copy the ledger and return a slice of it. The two POST handlers work on a
// copy as well and must hand it back through `storeLedger`, or their change is lost.
// `instantPayout` moves the balance into the ledger's `payouts`, the same list that the summary
// shows and `payoutInvoice` searches.
const QString earningsKey = u"merchantEarnings"_s;

QString callerKey(const Dev::Caller &caller)
{
    return Dev::idText(caller.account->value("id"_L1));
}

// Gives a copy, and an empty object for an account without a ledger, so the handlers answer such a
// merchant with empty lists and figures instead of an error.
QJsonObject ledgerOf(const DevSeed &seed, const Dev::Caller &caller)
{
    return seed.object(earningsKey).value(callerKey(caller)).toObject();
}

// Replaces the whole ledger, so pass one that came from `ledgerOf` and still holds the keys that
// were not touched.
void storeLedger(DevSeed &seed, const Dev::Caller &caller, const QJsonObject &ledger)
{
    seed.objectRef(earningsKey).insert(callerKey(caller), ledger);
}

// The name a request gives for the merchant (query or account path) names the caller, or
// none is given.
bool namesTheCaller(const FakeRequest &request, const Dev::Caller &caller)
{
    const QString own = caller.account->value("username"_L1).toString();
    // Both places are checked, and one wrong name is enough to refuse. An empty value counts as
    // not given, and case is ignored, so "Anna" passes for the account "anna".
    for (const QString &named : {request.query.queryItemValue(u"username"_s, QUrl::FullyDecoded), request.params.value(u"name"_s)}) {
        if (!named.isEmpty() && named.compare(own, Qt::CaseInsensitive) != 0)
            return false;
    }
    return true;
}

// The caller, or the answer that refuses the request.
std::optional<FakeResponse> refusal(const FakeRequest &request, const DevSeed &seed, Dev::Caller &caller)
{
    // Fills the handler's `caller` as a side effect; the handler may use it once this function has
    // returned nullopt.
    caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    if (!namesTheCaller(request, caller))
        return Dev::failure(403, u"You can only see your own earnings"_s);
    return std::nullopt;
}

// Rounds to two decimals, halves away from zero, so that stored amounts carry no fractions of a
// cent: 3.7575 becomes 3.76.
double cents(double value)
{
    return std::round(value * 100.0) / 100.0;
}

// The platform's margin on a payout of `balance`.
double feeRate(double balance)
{
    // The top tier starts above 500000, while the lower ones include their bound: exactly 500000
    // pays 1 %, exactly 150000 also 1 %, and 149999 pays 1.25 %. The rate applies to the whole
    // balance, not just to the part above a bound.
    if (balance > 500000.0)
        return 0.005;
    if (balance >= 150000.0)
        return 0.01;
    if (balance >= 100000.0)
        return 0.0125;
    return 0.015;
}

// The caller's group, when the caller is one of its members.
std::optional<QJsonObject> groupWithMember(const DevSeed &seed, const QString &groupId, const QString &member)
{
    // An unknown group and a group without this member both end in nullopt, so `memberEarnings`
    // answers 404 for either and does not tell an outsider that the group exists.
    for (const QJsonValue &entry : seed.collection(u"merchantGroups"_s)) {
        const QJsonObject group = entry.toObject();
        if (Dev::idText(group.value("id"_L1)) != groupId)
            continue;
        for (const QJsonValue &m : group.value("members"_L1).toArray()) {
            if (Dev::idText(m.toObject().value("userId"_L1)) == member)
                return group;
        }
    }
    return std::nullopt;
}

QString roleIn(const QJsonObject &group, const QString &member)
{
    // The role is trimmed and lower-cased here because `memberEarnings` compares it with
    // lower-case literals; " Owner" in the seed still counts as owner. A non-member gets an empty
    // role, which matches neither.
    for (const QJsonValue &m : group.value("members"_L1).toArray()) {
        if (Dev::idText(m.toObject().value("userId"_L1)) == member)
            return m.toObject().value("role"_L1).toString().trimmed().toLower();
    }
    return {};
}

FakeResponse earnings(const FakeRequest &request, DevSeed &seed)
{
    Dev::Caller caller;
    if (const std::optional<FakeResponse> refused = refusal(request, seed, caller))
        return *refused;
    const QJsonObject ledger = ledgerOf(seed, caller);
    QJsonObject answer{{u"earnings"_s, ledger.value("earnings"_L1).toObject()},
                       {u"recentPayouts"_s, ledger.value("payouts"_L1).toArray()}};
    // The key is left out, not sent as null, when the ledger has no group figures.
    if (ledger.contains("groupEarnings"_L1))
        answer.insert(u"groupEarnings"_s, ledger.value("groupEarnings"_L1));
    return Dev::success(answer);
}

FakeResponse history(const FakeRequest &request, DevSeed &seed)
{
    Dev::Caller caller;
    if (const std::optional<FakeResponse> refused = refusal(request, seed, caller))
        return *refused;
    return Dev::success({{u"transactions"_s, ledgerOf(seed, caller).value("history"_L1).toArray()}});
}

FakeResponse waitingCharges(const FakeRequest &request, DevSeed &seed)
{
    Dev::Caller caller;
    if (const std::optional<FakeResponse> refused = refusal(request, seed, caller))
        return *refused;
    return Dev::success({{u"charges"_s, ledgerOf(seed, caller).value("waitingCharges"_L1).toArray()}});
}

// For the group's owner or admin only.
FakeResponse memberEarnings(const FakeRequest &request, DevSeed &seed)
{
    Dev::Caller caller;
    if (const std::optional<FakeResponse> refused = refusal(request, seed, caller))
        return *refused;
    const QString groupId = request.params.value(u"id"_s);
    const std::optional<QJsonObject> group = groupWithMember(seed, groupId, callerKey(caller));
    if (!group)
        return Dev::failure(404, u"Group not found"_s);
    // Membership is already settled by `groupWithMember`, so what is left to decide is the role: a
    // plain member gets 403 where an outsider got 404.
    const QString role = roleIn(*group, callerKey(caller));
    if (role != "owner"_L1 && role != "admin"_L1)
        return Dev::failure(403, u"Only the group's admin sees its members' earnings"_s);
    return Dev::success(
        {{u"memberEarnings"_s, seed.object(u"groupMemberEarnings"_s).value(groupId).toArray()}});
}

FakeResponse payoutSchedule(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    const QJsonObject body = request.jsonObject();
    const QString schedule = body.value("schedule"_L1).toString();
    static const QStringList known{u"daily"_s, u"weekly"_s, u"monthly"_s, u"manual"_s};
    // The comparison is exact, so "Weekly" or a missing schedule is refused.
    if (!known.contains(schedule))
        return FakeResponse::json(400, QJsonObject{{u"success"_s, false}, {u"error"_s, u"Unknown payout schedule"_s}});
    // The amount must be a JSON number: "50" as a string and a missing value are refused like
    // 9.99, while exactly 10 passes.
    if (!body.value("minimumAmount"_L1).isDouble() || body.value("minimumAmount"_L1).toDouble() < 10.0)
        return FakeResponse::json(400, QJsonObject{{u"success"_s, false}, {u"error"_s, u"The minimum payout is 10"_s}});
    QJsonObject ledger = ledgerOf(seed, caller);
    ledger.insert(u"payoutSchedule"_s, schedule);
    storeLedger(seed, caller, ledger);
    return Dev::success({{u"schedule"_s, schedule}});
}

// Pays the whole available balance out, less the margin of its tier, to the bank account.
FakeResponse instantPayout(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    // One of the two is enough, and a value of blanks counts as missing.
    if (caller.account->value("iban"_L1).toString().trimmed().isEmpty()
        && caller.account->value("account_number"_L1).toString().trimmed().isEmpty())
        return Dev::failure(400, u"Add a bank account first"_s);
    QJsonObject ledger = ledgerOf(seed, caller);
    QJsonObject figures = ledger.value("earnings"_L1).toObject();
    const double balance = figures.value("availableBalance"_L1).toDouble();
    // A ledger without the figure reads as 0 and ends here too, so no payout of nothing is
    // recorded.
    if (!(balance > 0.0))
        return Dev::failure(400, u"No balance available for payout"_s);
    // The fee is rounded first and the net is taken from the rounded fee, so the two add up to the
    // balance. For 250.50 the rate is 1.5 %: the fee is 3.7575, rounded to 3.76, and the net is
    // 246.74.
    const double fee = cents(balance * feeRate(balance));
    const double net = cents(balance - fee);
    QJsonArray payouts = ledger.value("payouts"_L1).toArray();
    // The id is worked out from the existing payouts, so it has to be taken before the new one
    // joins the list.
    const qint64 id = DevSeed::nextId(payouts);
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    const QJsonObject payout{{u"id"_s, id},          {u"amount"_s, net},         {u"fee"_s, fee},
                             {u"payout_date"_s, now}, {u"created_at"_s, now},      {u"status"_s, u"completed"_s},
                             {u"stripe_transfer_id"_s, u"tr_dev_"_s + QString::number(id)}};
    // Newest first, the order in which `earnings` returns the list as `recentPayouts`.
    payouts.prepend(payout);
    figures.insert(u"availableBalance"_s, 0.0);
    // The total grows by the net amount; the fee is not part of it. With 1000 paid out before, the
    // payout of 250.50 gives 1246.74.
    figures.insert(u"totalPaidOut"_s, cents(figures.value("totalPaidOut"_L1).toDouble() + net));
    figures.insert(u"lastUpdated"_s, now);
    ledger.insert(u"earnings"_s, figures);
    ledger.insert(u"payouts"_s, payouts);
    storeLedger(seed, caller, ledger);
    // `net_amount` goes to the answer alone; the stored payout has the same figure under `amount`.
    QJsonObject shown = payout;
    shown.insert(u"net_amount"_s, net);
    return Dev::success({{u"payout"_s, shown}, {u"message"_s, u"Payout started"_s}});
}

FakeResponse payoutInvoice(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    const QString id = request.params.value(u"id"_s);
    // The search covers the caller's own payouts, so the id of another merchant's payout is looked
    // up in the wrong list on purpose and cannot open that merchant's invoice.
    const QJsonArray payouts = ledgerOf(seed, caller).value("payouts"_L1).toArray();
    const qsizetype at = DevSeed::indexOf(payouts, id);
    if (at < 0)
        return Dev::failure(404, u"Payout not found"_s);
    const QJsonObject payout = payouts.at(at).toObject();
    const QString business = caller.account->value("companyName"_L1).toString();
    // Without a company name the username stands in. The date line keeps the first ten characters
    // of the ISO timestamp, which are the day: 2025-03-04T09:30:00.000Z prints as 2025-03-04.
    const QByteArray pdf = Dev::onePagePdf({u"Penvira payout invoice"_s, u"Payout "_s + id,
                                       u"Business: "_s + (business.isEmpty() ? caller.account->value("username"_L1).toString() : business),
                                       u"Date: "_s + payout.value("payout_date"_L1).toString().left(10),
                                       u"Amount: USD "_s + QString::number(payout.value("amount"_L1).toDouble(), 'f', 2),
                                       u"Platform fee: USD "_s + QString::number(payout.value("fee"_L1).toDouble(), 'f', 2)});
    FakeResponse answer = FakeResponse::raw(200, pdf, "application/pdf");
    answer.headers.append({"Content-Disposition", "inline; filename=\"payout_invoice_" + id.toLatin1() + ".pdf\""});
    return answer;
}

// The history and the waiting charges are each served under two paths by one handler. In the
// `:name` form the path parameter has to keep that name, because `namesTheCaller` reads it to
// refuse other accounts.
const DevRouteGroup merchantEarnings(u"merchant_earnings"_s, [] {
    return QList<DevRoute>{
        {"GET", u"/api/ravevidi/earnings"_s, earnings},
        {"GET", u"/api/ravevidi/earnings-history"_s, history},
        {"GET", u"/api/ravevidi/account/:name/earnings-history"_s, history},
        {"GET", u"/api/ravevidi/waiting-charges"_s, waitingCharges},
        {"GET", u"/api/ravevidi/account/:name/waiting-charges"_s, waitingCharges},
        {"GET", u"/api/ravevidi/group/:id/member-earnings"_s, memberEarnings},
        {"POST", u"/ravevidi_groups/update-payout-schedule"_s, payoutSchedule},
        {"POST", u"/api/ravevidi/instant-payout"_s, instantPayout},
        {"GET", u"/api/ravevidi/payout/:id/invoice"_s, payoutInvoice},
    };
});

} // namespace
