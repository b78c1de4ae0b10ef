/*
 * Loads a driver's waiting-time credits and payout history, downloads invoices, runs the instant
 * payout, and stores or removes the payout account. The requests are coroutines that take name or
 * id from the page's shared `_userData` or the preferences, fetch the stored token, call the
 * backend and then update the page or send a notice. Page and parts can vanish during a wait, so a
 * `QPointer` is tested after it before members are used. Saving an account changes the page's data
 * first and undoes that on failure, whereas removal waits for the backend's 200.
 */
#include "modules/rovento/earnings/driver_earnings.h"

#include "core/console.h"
#include "core/json/json_fields.h"
#include "core/net/http_client.h"
#include "modules/rovento/account/account_page_state.h"
#include "modules/rovento/earnings/earnings_answers.h"
#include "modules/rovento/earnings/earnings_rules.h"
#include "platform/clock.h"
#include "platform/pdf_files.h"
#include "platform/platform.h"
#include "platform/preference_store.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/services/backend_api.h"

#include <QJsonDocument>
#include <QScopeGuard>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Shared by the loader and both classes, so it counts across pages; `EarningsRunning` is what
// changes it.
int earningsLoadsInFlight = 0;

// Counts one running coroutine for as long as the object lives in its frame. Early `co_return`s
// are covered by the destructor, and copying is barred because a copy would subtract without
// having added.
class EarningsRunning {
public:
    EarningsRunning() { ++earningsLoadsInFlight; }
    ~EarningsRunning() { --earningsLoadsInFlight; }
    EarningsRunning(const EarningsRunning &) = delete;
    EarningsRunning &operator=(const EarningsRunning &) = delete;
};

constexpr auto instantPayoutTimeout = 30s;

// Why an answer did not count, for the console: the status or the connection's error, never
// the body.
QString earningsWhy(const HttpResponse &response)
{
    // The connection's error wins over the status, which says little when no proper answer came;
    // otherwise the result reads like "status 404".
    if (!response.errorText.isEmpty())
        return response.errorText;
    return u"status "_s + QString::number(response.status);
}

const QString payoutAccountKey = u"rovento_payout_account_verified"_s;

// A text field of an answer.
std::optional<QString> earningsAnswerText(const QJsonObject &answer, QStringView key)
{
    return Json::text(answer, {key});
}

QCoro::Task<void> registeredWaitingCredits(RoventoAccountPageState &page)
{
    return DriverEarnings::loadWaitingChargeCredits(page);
}

// Constructed during static initialisation, which registers the loader without a call from
// elsewhere in this code.
const DriverAccountLoaderRegistration waitingCreditsLoader(DriverAccountLoad::waitingChargeCredits,
                                                           registeredWaitingCredits);

} // namespace

namespace DriverEarnings {

int loadsInFlight()
{
    return earningsLoadsInFlight;
}

QCoro::Task<void> loadWaitingChargeCredits(RoventoAccountPageState &page)
{
    const EarningsRunning running;
    QPointer<RoventoAccountPageState> self(&page);
    const PreferenceStore &preferences = Platform::preferences();
    // The choice depends on whether `userId` exists, not on its text: a blank `userId` ends the
    // load below and `user_id` is not tried.
    const std::optional<QString> id = preferences.contains(u"userId"_s) ? preferences.string(u"userId"_s)
                                                                        : preferences.string(u"user_id"_s);
    if (!id || id->trimmed().isEmpty()) {
        consoleLine(u"⚠️ No driver id stored: waiting-time credits not loaded"_s);
        co_return;
    }
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    const HttpResponse response = co_await BackendApi::get(
        u"/api/rovento/driver/"_s + Http::segment(id->trimmed()) + u"/waiting-charges"_s, token);
    if (!self)
        co_return;
    // The body is parsed only after a clean 200, so no value here stands for a failed request, a
    // wrong status or an unreadable body alike; the log line below tells them apart.
    const std::optional<QList<QJsonObject>> credits =
        response.status == 200 && response.errorText.isEmpty() ? EarningsAnswers::waitingCharges(response.body)
                                                               : std::nullopt;
    if (!credits) {
        consoleLine(u"❌ Waiting-time credits not loaded: "_s
                    + (response.status == 200 ? u"unexpected answer "_s + BackendApi::bodyExcerpt(response.body)
                                              : earningsWhy(response)));
        co_return;
    }
    // The list is replaced as a whole, and only at this point, so every earlier return leaves the
    // credits already showing.
    self->_waitingChargeCredits = *credits;
    emit self->changed();
}

} // namespace DriverEarnings

// --- payouts ------------------------------------------------------------------------------------

DriverPayouts::DriverPayouts(RoventoAccountPageState &page)
    : QObject(&page), m_page(&page)
{
}

QString DriverPayouts::_getNextPayoutDate() const
{
    const QDate next = EarningsRules::nextPayoutDate(Platform::clock().now().toLocalTime().date());
    // Only the day matters. Noon lies far enough from midnight that an hour's clock change cannot
    // move it to a neighbouring date.
    return AppSettings::instance().formatDate(QDateTime(next, QTime(12, 0)));
}

QCoro::Task<QList<QJsonObject>> DriverPayouts::_loadPayoutHistory()
{
    const EarningsRunning running;
    QPointer<DriverPayouts> self(this);
    if (!m_page)
        co_return QList<QJsonObject>{};
    // `_userData` may still be null, which gives an empty name here. The name is copied before the
    // first wait, so a later change of the data does not affect the request.
    const QString name = m_page->_userData ? m_page->_userData->textOr(u"username") : QString();
    if (name.trimmed().isEmpty()) {
        // An empty segment would name no driver: nothing to ask for.
        consoleLine(u"⚠️ No user name: no payout history"_s);
        co_return QList<QJsonObject>{};
    }
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self || !m_page)
        co_return QList<QJsonObject>{};
    const HttpResponse response =
        co_await BackendApi::get(u"/api/rovento/payout-history/"_s + Http::segment(name), token);
    // The page is not tested this time because nothing below uses it; the result goes back to the
    // caller.
    if (!self)
        co_return QList<QJsonObject>{};
    const std::optional<QList<QJsonObject>> payouts =
        response.status == 200 && response.errorText.isEmpty() ? EarningsAnswers::payoutHistory(response.body)
                                                               : std::nullopt;
    if (!payouts) {
        consoleLine(u"❌ Payout history not loaded: "_s + earningsWhy(response));
        co_return QList<QJsonObject>{};
    }
    co_return *payouts;
}

QCoro::Task<void> DriverPayouts::_downloadPayoutInvoice(QJsonObject payout)
{
    const EarningsRunning running;
    QPointer<DriverPayouts> self(this);
    // Captures the bare `this`, so it may be called only where the object is known to exist:
    // before the first wait, or after `self` has been tested. A missing page merely drops the
    // notice.
    const auto say = [this](NotificationType type, const QString &message) {
        if (m_page)
            emit m_page->notice(type, message);
    };
    const std::optional<QString> id = EarningsRules::payoutId(payout);
    if (!id) {
        say(NotificationType::error, localizedText(u"payoutIdNotFound", u"Payout ID not found"_s));
        co_return;
    }
    if (!EarningsRules::isInvoiceIdAllowed(*id)) {
        // Such an id would reach a request path and a file name: refused before either.
        consoleLine(u"❌ Payout id refused for an invoice"_s);
        say(NotificationType::error, localizedText(u"failedToDownloadInvoice", u"Failed to download invoice"_s));
        co_return;
    }
    say(NotificationType::info, localizedText(u"downloadingInvoice", u"Downloading invoice..."_s));
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    const HttpResponse response =
        co_await BackendApi::get(u"/api/rovento/payout/"_s + Http::segment(*id) + u"/invoice"_s, token);
    if (!self || !m_page)
        co_return;
    if (!response.errorText.isEmpty()) {
        say(NotificationType::error, localizedText(u"error", u"Error"_s) + u": "_s + response.errorText);
        co_return;
    }
    // A 200 alone is not enough: an empty body or one that is not a PDF, such as an error page,
    // must not be saved under the invoice's name.
    if (response.status != 200 || response.body.isEmpty() || !PdfFiles::isPdf(response.body)) {
        consoleLine(u"❌ Invoice not downloaded: "_s
                    + (response.status == 200 ? u"no PDF in the answer"_s : earningsWhy(response)));
        say(NotificationType::error, localizedText(u"failedToDownloadInvoice", u"Failed to download invoice"_s));
        co_return;
    }
    const QString fileName = EarningsRules::invoiceFileName(*id);
    const std::optional<QString> path = PdfFiles::saveToDocuments(response.body, fileName);
    if (!path) {
        say(NotificationType::error,
            localizedText(u"error", u"Error"_s) + u": "_s + u"the invoice could not be saved"_s);
        co_return;
    }
    say(NotificationType::success, localizedText(u"invoiceDownloaded", u"Invoice downloaded"_s));
    // By now the file is stored, so a viewer that does not open is reported as information with
    // the file name, not as a failed download.
    if (!PdfFiles::open(*path))
        say(NotificationType::info, localizedText(u"savedTo", u"Saved to"_s) + u": "_s + fileName);
}

QCoro::Task<void> DriverPayouts::_processDriverInstantPayout()
{
    QPointer<DriverPayouts> self(this);
    if (!m_page)
        co_return;
    // One payout from the first check to its notice: a second press sends nothing.
    SingleFlight::Ticket ticket = m_money.begin(instantPayoutKey());
    // No ticket means a payout with this key is already running; the second call ends without a
    // notice.
    if (!ticket)
        co_return;
    RoventoAccountPageState *page = m_page;
    const auto say = [this](NotificationType type, const QString &message) {
        if (m_page)
            emit m_page->notice(type, message);
    };
    const DriverAccountDataRecord *data = page->_userData.get();
    // `data` is a bare pointer into the page's record and is read only before the first wait. The
    // name and the balance are copies and stay valid after it.
    const QString name = data ? data->textOr(u"username") : QString();
    if (name.trimmed().isEmpty()) {
        say(NotificationType::error, localizedText(u"authRequired", u"Authentication required"_s));
        co_return;
    }
    if (!EarningsRules::hasPayoutAccount(data)) {
        say(NotificationType::error, localizedText(u"addBankAccountFirst",
                                                   u"Please add a bank account first before requesting a payout"_s));
        co_return;
    }
    const double balance = EarningsRules::payoutBalance(data);
    // Written as a negation so that NaN is refused along with zero and negative amounts; `balance
    // <= 0` would let NaN through.
    if (!(balance > 0)) {
        say(NotificationType::error, localizedText(u"noBalanceAvailable", u"No balance available for payout"_s));
        co_return;
    }
    // Stays false when no confirmation callback is set, so the payout then stops below instead of
    // running unasked.
    bool confirmed = false;
    if (confirmPayout)
        confirmed = co_await confirmPayout(balance);
    if (!self || !m_page || !confirmed)
        co_return;

    if (showProcessing)
        showProcessing();
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self || !m_page)
        co_return;
    // Built before the wait: GCC cannot keep a braced list alive across one.
    Json::Ordered body{{u"username"_s, name}};
    const HttpResponse response = co_await BackendApi::send(QByteArrayLiteral("POST"), u"/api/rovento/payout/instant"_s, token,
                                                            std::move(body),
                                                            Platform::clock().scaled(instantPayoutTimeout));
    if (!self)
        co_return;
    // Closed ahead of the outcome checks, so the processing sheet is gone before any notice about
    // success or failure appears.
    if (closeProcessing)
        closeProcessing();
    if (!m_page)
        co_return;
    // The status is left out on purpose of this test: a refusal such as 400 with {"error": "x"}
    // must get through to the end of the method, where "x" is shown. An answer that is no JSON
    // object stops here, whatever its status.
    const std::optional<QJsonObject> answer = response.errorText.isEmpty() ? response.jsonObject() : std::nullopt;
    if (!answer) {
        QString why = response.errorText;
        if (why.isEmpty())
            why = u"the answer is not JSON"_s;
        consoleLine(u"❌ Instant payout: "_s + why);
        say(NotificationType::error, localizedText(u"error", u"Error"_s) + u": "_s + why);
        // Whether the payout went through before the time-out is not known: the balance is
        // loaded again, so what shows is the backend's.
        if (response.timedOut) {
            // The ticket is still held during this reload, so a new payout cannot start until the
            // balance has been fetched again after the unclear outcome.
            co_await m_page->_refreshAllData();
            if (self)
                emit payoutCompleted();
        }
        co_return;
    }
    // Compares with the JSON boolean, so a missing `success`, the text "true" or the number 1 does
    // not count as paid and falls through to the refusal.
    if (response.status == 200 && answer->value("success"_L1) == QJsonValue(true)) {
        // Given back before the reload: the payout itself is settled, and `isPayoutRunning()`
        // should not stay true while the page's data is fetched.
        ticket.release();
        // Raised before `payoutCompleted()`, so a listener that reads `payoutsDone()` sees the new
        // count.
        ++m_payoutsDone;
        say(NotificationType::success,
            u"✅ "_s + localizedText(u"instantPayoutCompleted", u"Instant payout completed!"_s) + u' '
                + AppSettings::instance().formatCurrency(balance) + u' '
                + localizedText(u"transferred", u"transferred"_s) + u'.');
        co_await m_page->_refreshAllData();
        if (self)
            emit payoutCompleted();
        co_return;
    }
    QString error = earningsAnswerText(*answer, u"error").value_or(QString());
    // Covers both a missing `error` field and an empty one, so the notice is not blank.
    if (error.isEmpty())
        error = localizedText(u"Payout failed. Please try again.", u"Payout failed. Please try again."_s);
    consoleLine(u"❌ Instant payout refused: "_s + earningsWhy(response));
    say(NotificationType::error, error);
}

// --- the payout account --------------------------------------------------------------------------

DriverPayoutAccount::DriverPayoutAccount(RoventoAccountPageState &page)
    : QObject(&page), m_page(&page)
{
}

bool DriverPayoutAccount::_hasPaymentInfo() const
{
    return m_page && EarningsRules::hasPayoutAccount(m_page->_userData.get());
}

// Shows the new account at once and stores it afterwards. The old value must be read before the
// insert, since it is what a failed store puts back. The returned task is not awaited; the
// coroutine runs on by itself and reports through notices.
void DriverPayoutAccount::saveFromSheet(const QJsonObject &account)
{
    if (!m_page || !m_page->_userData)
        return;
    const QJsonValue previous = m_page->_userData->value(u"paymentInfo");
    m_page->_userData->insert(u"paymentInfo"_s, account);
    emit m_page->changed();
    _updateStripePaymentInDatabase(account, previous);
}

QCoro::Task<void> DriverPayoutAccount::_updateStripePaymentInDatabase(QJsonObject account, QJsonValue previous)
{
    QPointer<DriverPayoutAccount> self(this);
    if (!m_page || !m_page->_userData)
        co_return;
    const EarningsRunning running;
    // A count rather than a flag, because a second save can start while the first still waits;
    // `isStoring()` turns false when the last one ends.
    ++m_storing;
    // Runs on every way out, including those where the object has gone during a wait, hence the
    // test of `self` before the count is touched.
    const auto done = qScopeGuard([self] {
        if (self)
            --self->m_storing;
    });
    // Holds on to the record the save began with. If the page puts another one in `_userData`
    // during a wait, undoing or completing the save still applies to the right record.
    const DriverAccountData data = m_page->_userData;
    const auto say = [this](NotificationType type, const QString &message) {
        if (m_page)
            emit m_page->notice(type, message);
    };
    // A failed store puts back what was known before, so the card never shows an account the
    // backend does not hold.
    const auto restore = [this, data, previous, account] {
        // Example: B is being stored when C is saved. If B then fails, the record holds C, which
        // differs from B, so C is left alone.
        if (data->value(u"paymentInfo") != QJsonValue(account))
            return;   // replaced again meanwhile
        // No account was known before, so the key is removed; inserting an undefined or null value
        // would not express that plainly.
        if (previous.isUndefined() || previous.isNull())
            data->remove(u"paymentInfo"_s);
        else
            data->insert(u"paymentInfo"_s, previous);
        if (m_page)
            emit m_page->changed();
    };
    const std::optional<QString> identity = EarningsRules::payoutIdentity(data.get());
    if (!identity) {
        restore();
        say(NotificationType::error, u"User ID not found. Please reload the page."_s);
        co_return;
    }
    const QString usaLabel = localizedText(u"usaLabel", u"USA"_s);
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self || !m_page)
        co_return;
    const HttpResponse response = co_await BackendApi::send(QByteArrayLiteral("PATCH"), u"/api/driver/stripe-payment"_s, token,
                                                            EarningsRules::storeBody(*identity, account, usaLabel));
    if (!self || !m_page)
        co_return;
    if (!response.errorText.isEmpty()) {
        restore();
        say(NotificationType::error,
            localizedText(u"errorConnectingToStripe", u"Error connecting to Stripe"_s) + u": "_s + response.errorText);
        co_return;
    }
    if (response.status != 200) {
        consoleLine(u"❌ Payout account not stored: "_s + earningsWhy(response));
        restore();
        say(NotificationType::error,
            localizedText(u"errorConnectingPaymentInfo", u"Error connecting payment information"_s));
        co_return;
    }
    const std::optional<QJsonObject> answer = response.jsonObject();
    if (!answer) {
        restore();
        say(NotificationType::error, localizedText(u"errorConnectingToStripe", u"Error connecting to Stripe"_s)
                                         + u": "_s + u"the answer is not JSON"_s);
        co_return;
    }
    // Set on any 200 with a JSON object, even when the answer brings no `stripeAccountId`.
    Platform::preferences().setBoolean(payoutAccountKey, true);
    if (const std::optional<QString> stripeId = earningsAnswerText(*answer, u"stripeAccountId")) {
        // Same test as in `restore`: if another account was saved during the wait, this answer's
        // Stripe id belongs to the older one and must not be attached to the newer.
        if (data->value(u"paymentInfo") == QJsonValue(account)) {
            QJsonObject stored = account;
            stored.insert(u"stripeAccountId"_s, *stripeId);
            stored.insert(u"stripeStatus"_s, earningsAnswerText(*answer, u"stripeStatus")
                                                 .value_or(localizedText(u"active", u"Active"_s)));
            data->insert(u"paymentInfo"_s, stored);
            emit m_page->changed();
        }
    }
    say(NotificationType::success,
        localizedText(u"paymentConnectedViaStripe", u"Payment information connected via Stripe!"_s));
}

QCoro::Task<void> DriverPayoutAccount::_deletePaymentMethod()
{
    QPointer<DriverPayoutAccount> self(this);
    if (!m_page || !m_page->_userData)
        co_return;
    const EarningsRunning running;
    // Nothing in the record changes until the backend confirms, so the failure paths below have
    // nothing to put back.
    const DriverAccountData data = m_page->_userData;
    const auto say = [this](NotificationType type, const QString &message) {
        if (m_page)
            emit m_page->notice(type, message);
    };
    const std::optional<QString> identity = EarningsRules::payoutIdentity(data.get());
    if (!identity) {
        say(NotificationType::error, localizedText(u"userIdNotFound", u"User ID not found"_s));
        co_return;
    }
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self || !m_page)
        co_return;
    Json::Ordered body{{u"userId"_s, *identity}};
    const HttpResponse response =
        co_await BackendApi::send(QByteArrayLiteral("DELETE"), u"/api/driver/stripe-payment"_s, token, std::move(body));
    if (!self || !m_page)
        co_return;
    if (!response.errorText.isEmpty()) {
        say(NotificationType::error, localizedText(u"errorRemovingPaymentMethod", u"Error removing payment method"_s)
                                         + u": "_s + response.errorText);
        co_return;
    }
    if (response.status != 200) {
        consoleLine(u"❌ Payout account not removed: "_s + earningsWhy(response));
        say(NotificationType::error, localizedText(u"failedToRemovePaymentMethod", u"Failed to remove payment method"_s));
        co_return;
    }
    data->remove(u"paymentInfo"_s);
    // The profile's copy of the account is gone at the backend too.
    if (data->value(u"bankDetails").isObject()) {
        QJsonObject bank = data->map(u"bankDetails");
        // `map()` yields a separate object, so blanking its values needs the insert afterwards to
        // take effect. The keys stay: {"iban": "x", "bic": "y"} becomes the same two keys with
        // empty texts.
        for (auto it = bank.begin(); it != bank.end(); ++it)
            it.value() = QString();
        data->insert(u"bankDetails"_s, bank);
    }
    // Counterpart of the true written after a successful store; it is reached only after a 200, so
    // a failed removal keeps the preference.
    Platform::preferences().setBoolean(payoutAccountKey, false);
    emit m_page->changed();
    say(NotificationType::success, u"Payment method removed successfully!"_s);
}
