/*
 * Fills the account page's earnings, earnings history and waiting charges from the backend. Each
 * loader reads the stored token, raises its own counter, tries a chain of paths through a
 * SessionFlow, and stores the answer in the page's state before emitting changed(). After a wait
 * it checks that the flow is not over and that no newer load has taken the counter, so a slow
 * early answer cannot replace a later one. They differ on failure: earnings falls back to the paid
 * orders, history is emptied, and the waiting charges stay.
 */
#include "modules/ravevidi/payments/earnings_loaders.h"

#include "core/console.h"
#include "modules/ravevidi/account/account_page_loaders.h"
#include "modules/ravevidi/account/ravevidi_account_page_state.h"
#include "modules/ravevidi/payments/earnings_load_counters.h"
#include "modules/ravevidi/payments/earnings_records.h"
#include "modules/ravevidi/payments/payment_session.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "shared/services/app_settings.h"

#include <QPointer>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

// The page state is the parent, so the counters are destroyed with it.
EarningsLoadCounters::EarningsLoadCounters(RavevidiAccountPageState &page)
    : QObject(&page)
{
}

namespace EarningsLoaders {

namespace {

// Empty without user data or a name, in which case pathChain() gives just the bare path.
QString merchantName(const RavevidiAccountPageState &page)
{
    return page._userData ? page._userData->text(u"username").value_or(QString()).trimmed() : QString();
}

QString inSymbol(double amount)
{
    return AppSettings::instance().currencySymbol() + QString::number(amount, 'f', 2);
}

// The paid orders' total, or nothing when the orders cannot be read.
QCoro::Task<std::optional<double>> paidOrdersTotal(SessionFlow &flow)
{
    const HttpResponse response = co_await flow.get(u"/api/ravevidi/orders"_s);
    // The caller gets the same empty result here as for a failed request, so it tests the flow
    // itself before it reports an error.
    if (flow.isOver())
        co_return std::nullopt;
    if (!response.errorText.isEmpty()) {
        consoleLine(u"❌ Orders fallback failed: "_s + response.errorText);
        co_return std::nullopt;
    }
    if (response.status != 200)
        co_return std::nullopt;
    const std::optional<QJsonObject> body = response.jsonObject();
    if (!body) {
        consoleLine(u"❌ Orders fallback failed: the answer is not a JSON object"_s);
        co_return std::nullopt;
    }
    co_return EarningsRecords::paidOrdersTotal(*body);
}

// Constructing these objects is what registers the loaders; nothing refers to them by name.
const AccountLoaderRegistration earnings(AccountLoaderOrder::earnings, u"earnings"_s, loadEarningsData);
const AccountLoaderRegistration historyLoader(AccountLoaderOrder::earningsHistory, u"earningsHistory"_s, loadEarningsHistory);
const AccountLoaderRegistration waiting(AccountLoaderOrder::waitingCharges, u"waitingCharges"_s,
                                        loadWaitingChargeDeductions);

} // namespace

// The order is the order of trying. Without a username there is one path; with one, earnings has
// two and the other chains three, the last with the name inside the path.
QStringList pathChain(Chain chain, const QString &username)
{
    const QString bare = chain == Chain::earnings ? u"/api/ravevidi/earnings"_s
        : chain == Chain::history                 ? u"/api/ravevidi/earnings-history"_s
                                                  : u"/api/ravevidi/waiting-charges"_s;
    QStringList paths{bare};
    if (username.isEmpty())
        return paths;
    // Encoded so that a character such as & in the name cannot start another parameter: "a&b"
    // becomes "a%26b".
    paths << bare + u"?username="_s + QString::fromLatin1(QUrl::toPercentEncoding(username));
    if (chain != Chain::earnings) {
        const QString leaf = chain == Chain::history ? u"/earnings-history"_s : u"/waiting-charges"_s;
        paths << u"/api/ravevidi/account/"_s + Http::segment(username) + leaf;
    }
    return paths;
}

QCoro::Task<void> loadEarningsData(RavevidiAccountPageState &page)
{
    QPointer<RavevidiAccountPageState> self(&page);
    consoleLine(u"💰 Loading earnings data..."_s);
    const std::optional<QString> token = co_await page._getStoredToken();
    if (!self)
        co_return;
    // Returns before the counter is raised, so a call without a token does not make a running load
    // outdated.
    if (!token) {
        consoleLine(u"❌ No auth token available"_s);
        co_return;
    }
    const int generation = ++page.part<EarningsLoadCounters>().earningsGeneration;
    // If this load took number 1 and a later one raised the counter to 2, 1 no longer matches and
    // this answer is dropped.
    const auto superseded = [&page, generation] {
        if (generation == page.part<EarningsLoadCounters>().earningsGeneration)
            return false;
        consoleLine(u"💰 Earnings answer dropped: a newer load is running"_s);
        return true;
    };

    SessionFlow flow(page, token);
    const std::optional<QJsonObject> answer =
        co_await flow.firstSuccess(pathChain(Chain::earnings, merchantName(page)), u"💰 Earnings"_s);
    // The flow is tested first because superseded() reads the page.
    if (flow.isOver() || superseded())
        co_return;
    if (answer) {
        EarningsRecords::EarningsSummary summary = EarningsRecords::earningsSummaryFrom(*answer);
        page._earningsData = std::move(summary.earningsData);
        page._groupEarnings = std::move(summary.groupEarnings);
        page._recentPayouts = std::move(summary.recentPayouts);
        emit page.changed();
        consoleLine(u"✅ Earnings loaded successfully"_s);
        consoleLine(u"💰 Total Earnings: "_s + inSymbol(page._earningsData.value("totalEarnings"_L1).toDouble()));
        consoleLine(u"💵 Available Balance: "_s + inSymbol(page._earningsData.value("availableBalance"_L1).toDouble()));
        co_return;
    }

    consoleLine(u"⚠️ Earnings endpoint did not return usable data, trying orders fallback..."_s);
    const std::optional<double> sales = co_await paidOrdersTotal(flow);
    // The orders request was another wait, so both tests are needed again.
    if (flow.isOver() || superseded())
        co_return;
    // The figures already shown stay, and the page gets an error notice instead.
    if (!sales) {
        emit page.notice(NotificationType::error, u"Earnings could not be loaded. Please refresh."_s);
        co_return;
    }
    // Sales are not money the backend has released: nothing of them shows as available, so
    // no payout is offered on their strength.
    page._earningsData = {
        {u"totalEarnings"_s, *sales},
        {u"availableBalance"_s, 0.0},
        {u"totalPayouts"_s, 0.0},
        {u"totalWaitingCharges"_s, 0.0},
        {u"lastUpdated"_s, Platform::clock().now().toString(Qt::ISODateWithMs)},
    };
    // The orders total brings no payouts with it, so the earlier list is not left beside the new
    // figures.
    page._recentPayouts.clear();
    emit page.changed();
    consoleLine(u"✅ Earnings fallback loaded from orders: "_s + inSymbol(*sales));
}

// Unlike the other two loaders this one goes on without a token and hands the empty value to the
// flow.
QCoro::Task<void> loadEarningsHistory(RavevidiAccountPageState &page)
{
    QPointer<RavevidiAccountPageState> self(&page);
    consoleLine(u"📈 Loading real earnings history from orders..."_s);
    const std::optional<QString> token = co_await page._getStoredToken();
    if (!self)
        co_return;
    const int generation = ++page.part<EarningsLoadCounters>().historyGeneration;
    SessionFlow flow(page, token);
    const std::optional<QJsonObject> answer =
        co_await flow.firstSuccess(pathChain(Chain::history, merchantName(page)), u"📈 Earnings history"_s);
    if (flow.isOver())
        co_return;
    if (generation != page.part<EarningsLoadCounters>().historyGeneration) {
        consoleLine(u"📈 Earnings history answer dropped: a newer load is running"_s);
        co_return;
    }
    if (answer) {
        page._earningsHistory = EarningsRecords::historyFrom(*answer);
        consoleLine(u"✅ Real earnings history loaded: "_s + QString::number(page._earningsHistory.size())
                    + u" transactions"_s);
    } else {
        // No answer empties the list, and changed() is emitted below in both cases so the page
        // shows it.
        page._earningsHistory.clear();
        consoleLine(u"📊 No real earnings history available, showing empty state"_s);
    }
    emit page.changed();
}

QCoro::Task<void> loadWaitingChargeDeductions(RavevidiAccountPageState &page)
{
    QPointer<RavevidiAccountPageState> self(&page);
    consoleLine(u"⏱️ Loading waiting charge deductions..."_s);
    const std::optional<QString> token = co_await page._getStoredToken();
    if (!self || !token)
        co_return;
    const int generation = ++page.part<EarningsLoadCounters>().waitingGeneration;
    SessionFlow flow(page, token);
    const std::optional<QJsonObject> answer = co_await flow.firstSuccess(
        pathChain(Chain::waitingCharges, merchantName(page)), u"⏱️ Waiting charges"_s);
    if (flow.isOver() || !answer)
        co_return;   // the deductions shown stay
    if (generation != page.part<EarningsLoadCounters>().waitingGeneration) {
        consoleLine(u"⏱️ Waiting charges answer dropped: a newer load is running"_s);
        co_return;
    }
    // A single charge that is not an object rejects the whole answer, so the previous list stays
    // and is not replaced by a partial one.
    std::optional<QList<QJsonObject>> charges = EarningsRecords::deductionsFrom(*answer);
    if (!charges) {
        consoleLine(u"❌ Error loading waiting charge deductions: a charge is not an object"_s);
        co_return;
    }
    page._waitingChargeDeductions = std::move(*charges);
    emit page.changed();
    consoleLine(u"✅ Waiting charges loaded: "_s + QString::number(page._waitingChargeDeductions.size())
                + u" deductions"_s);
}

} // namespace EarningsLoaders
