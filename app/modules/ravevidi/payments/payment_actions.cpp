/*
 * Carries out the payment steps that need the backend: reading the group members' earnings, saving
 * the payout schedule, asking for an instant payout and fetching a payout's invoice. Each
 * coroutine sends its request through a `SessionFlow` and ends quietly once the flow is over. They
 * report in different ways: the schedule shows its own banners, the payout and the invoice return
 * an `Outcome` whose message is left to the caller, and the member earnings come back as a list
 * that is empty on failure. `payoutRefusal` is a separate check that `requestInstantPayout` does
 * not run itself.
 */
#include "modules/ravevidi/payments/payment_actions.h"

#include "config/api_config.h"
#include "core/console.h"
#include "core/json/json_fields.h"
#include "modules/ravevidi/account/ravevidi_account_page_state.h"
#include "modules/ravevidi/account/ravevidi_verification.h"
#include "modules/ravevidi/payments/earnings_records.h"
#include "modules/ravevidi/payments/payment_rules.h"
#include "modules/ravevidi/payments/payment_session.h"
#include "modules/ravevidi/records/ravevidi_group_record.h"
#include "platform/clock.h"
#include "platform/pdf_files.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace PaymentActions {

namespace {

// Counted after runs of white space have been reduced to single spaces.
constexpr qsizetype longestMessage = 200;

// Errors are also written to the console; successes only become a banner.
void announce(RavevidiAccountPageState &page, NotificationType type, const QString &message)
{
    if (type == NotificationType::error)
        consoleLine(u"❌ "_s + message);
    emit page.notice(type, message);
}

// {"schedule": <value>, "minimumAmount": 10.0}, the minimum written as a decimal.
QByteArray scheduleBody(const QString &schedule)
{
    // Qt writes only whole documents here, so the text is wrapped in an array and the brackets are
    // cut off: ["daily"] becomes "daily" with its quotes. That way Qt does the escaping of quotes
    // and control characters.
    const QByteArray quoted = QJsonDocument(QJsonArray{schedule}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    // The body is put together by hand because Qt's JSON writer would shorten 10.0 to 10.
    return "{\"schedule\":" + quoted + ",\"minimumAmount\":10.0}";
}

// The amount a payout answer says was transferred.
std::optional<double> transferredAmount(const QJsonObject &reply)
{
    const QJsonObject payout = reply.value("payout"_L1).toObject();
    // The nested `payout` is asked before the answer itself. With {"amount": 50, "payout":
    // {"net_amount": 48.5}} the result is 48.5.
    for (const QJsonObject &from : {payout, reply}) {
        if (const std::optional<double> amount = Json::number(from, {u"net_amount", u"netAmount", u"amount"}))
            return amount;
    }
    return std::nullopt;
}

} // namespace

// Passes on the backend's own reason only when it is a short plain text; a missing, empty,
// overlong or marked-up one gives the fallback.
QString replyMessage(const QJsonObject &reply, QStringView key, const QString &fallback)
{
    const QJsonValue value = reply.value(key);
    if (!value.isString())
        return fallback;
    const QString text = value.toString().simplified();
    // Markup is a page the backend's proxy sent, not a reason written for the merchant.
    if (text.isEmpty() || text.size() > longestMessage || text.contains(u'<') || text.contains(u'>'))
        return fallback;
    return text;
}

// Every failure ends in an empty list and no banner, so the caller cannot tell it from a group
// without earnings.
QCoro::Task<QList<QJsonObject>> loadGroupMemberEarnings(RavevidiAccountPageState &page)
{
    QPointer<RavevidiAccountPageState> self(&page);
    if (!RavevidiGroups::isCurrentGroupAdmin(page._currentGroup))
        co_return {};
    const std::optional<QString> token = co_await page._getStoredToken();
    if (!self || !token)
        co_return {};
    // Read after the wait for the token, so the id belongs to the group that is current now, not
    // to the one at the start of the call.
    const std::optional<QString> groupId = RavevidiGroups::groupId(page._currentGroup);
    if (!groupId)
        co_return {};
    SessionFlow flow(page, token);
    const HttpResponse response =
        co_await flow.get(u"/api/ravevidi/group/"_s + Http::segment(*groupId) + u"/member-earnings"_s);
    if (flow.isOver() || response.status != 200 || !response.errorText.isEmpty())
        co_return {};
    const std::optional<QJsonObject> body = response.jsonObject();
    const std::optional<QList<QJsonObject>> members = body ? EarningsRecords::memberEarningsFrom(*body) : std::nullopt;
    if (!members) {
        // Logs only answers that cannot be read: no JSON object, or a success without a proper
        // list. An answer that plainly reports no success is passed over silently.
        if (!body || body->value("success"_L1) == QJsonValue(true))
            consoleLine(u"❌ Error loading group member earnings: the answer cannot be read"_s);
        co_return {};
    }
    co_return *members;
}

// "weekly" gives "Weekly payout activated!" in English; a schedule other than daily or weekly is
// announced under the general title.
QString activatedMessage(const QString &schedule)
{
    const QString title = schedule == "daily"_L1 ? localizedText(u"dailyPayout", u"Daily payout"_s)
        : schedule == "weekly"_L1                ? localizedText(u"weeklyPayout", u"Weekly payout"_s)
                                                 : localizedText(u"payoutSchedule", u"Payout Schedule"_s);
    return title + u" "_s + localizedText(u"activated", u"activated!"_s);
}

// The backend is updated first and the profile's copy second, and success is announced only after
// both. The schedule is taken by value because it is still needed after several waits.
QCoro::Task<void> savePayoutSchedule(RavevidiAccountPageState &page, QString schedule)
{
    QPointer<RavevidiAccountPageState> self(&page);
    consoleLine(u"💾 Saving payout schedule: "_s + schedule);
    const std::optional<QString> token = co_await page._getStoredToken();
    if (!self)
        co_return;
    if (!token) {
        announce(page, NotificationType::error, localizedText(u"authRequired", u"Authentication required"_s));
        co_return;
    }
    SessionFlow flow(page, token);
    const HttpResponse response =
        co_await flow.request("POST", u"/ravevidi_groups/update-payout-schedule"_s, scheduleBody(schedule));
    if (flow.isOver())
        co_return;
    consoleLine(u"📡 Payout schedule response: "_s + answerText(response));
    const QString refused = localizedText(u"failedPayout", u"Failed to update payout schedule"_s);
    const QString failedPrefix = localizedText(u"failedToSavePayoutSchedule", u"Failed to save payout schedule"_s) + u": "_s;
    // Asked before the status, since a request that failed on the way has its reason in
    // `errorText`.
    if (!response.errorText.isEmpty()) {
        announce(page, NotificationType::error, failedPrefix + response.errorText);
        co_return;
    }
    // The body is not searched for a reason here; a reason from the backend is shown only for an
    // answer with status 200.
    if (response.status != 200) {
        announce(page, NotificationType::error, refused);
        co_return;
    }
    const std::optional<QJsonObject> reply = response.jsonObject();
    if (!reply) {
        announce(page, NotificationType::error, failedPrefix + u"the answer is not JSON"_s);
        co_return;
    }
    if (reply->value("success"_L1) != QJsonValue(true)) {
        announce(page, NotificationType::error, replyMessage(*reply, u"error", refused));
        co_return;
    }
    // The profile keeps its own copy of the schedule; a failed copy has shown its own banner.
    ProfileFields fields{{u"payout_schedule"_s, schedule}};
    // The backend has already accepted the schedule at this point. If the copy fails, the new
    // schedule stays in force there and only the success banner is missing.
    const ProfileUpdateOutcome copied = co_await page._updateUserData(std::move(fields), false);
    if (!self || !copied.ok)
        co_return;
    announce(page, NotificationType::success, activatedMessage(schedule));
}

// Gives the reason why no payout can be asked for, or nothing when it may go ahead. The bank
// account is checked first, so a merchant who lacks both an account and a balance is told about
// the account.
std::optional<QString> payoutRefusal(const RavevidiAccountPageState &page)
{
    if (!RavevidiVerification::hasConnectedPaymentSetup(page.userMap()))
        return localizedText(u"addBankAccountFirst", u"Please add a bank account first before requesting a payout"_s);
    if (PaymentRules::payoutBalance(page._earningsData) <= 0.0)
        return localizedText(u"noBalanceAvailable", u"No balance available for payout"_s);
    return std::nullopt;
}

QCoro::Task<Outcome> requestInstantPayout(RavevidiAccountPageState &page, std::optional<QString> token)
{
    SessionFlow flow(page, std::move(token));
    const HttpResponse response = co_await flow.request("POST", u"/api/ravevidi/instant-payout"_s);
    // The third field marks the outcome as stopped: there is no message, and the caller should
    // show none.
    if (flow.isOver())
        co_return Outcome{false, {}, true};
    consoleLine(u"📡 Instant payout response: "_s + answerText(response));
    const QString refused = localizedText(u"failedInstantPayout", u"Failed to process instant payout"_s);
    const QString failedPrefix = localizedText(u"failedToProcessInstantPayout", u"Failed to process instant payout"_s) + u": "_s;
    if (!response.errorText.isEmpty())
        co_return Outcome{false, failedPrefix + response.errorText};
    // Parsed before the status is looked at, so a refusal sent with an error status can still show
    // the backend's `message`.
    const std::optional<QJsonObject> reply = response.jsonObject();
    if (!reply)
        co_return Outcome{false, failedPrefix + u"the answer is not JSON"_s};
    if (response.status != 200 || reply->value("success"_L1) != QJsonValue(true))
        co_return Outcome{false, replyMessage(*reply, u"message", refused)};
    QString message = u"✅ "_s + localizedText(u"instantPayoutCompleted", u"Instant payout completed!"_s);
    // The amount is optional: without one the message ends after "Instant payout completed!", with
    // one the formatted sum and "transferred." follow.
    if (const std::optional<double> amount = transferredAmount(*reply))
        message += u" "_s + AppSettings::instance().formatCurrency(*amount) + u" "_s
            + localizedText(u"transferred", u"transferred"_s) + u"."_s;
    co_return Outcome{true, message};
}

QString invoiceName(const QString &id, qint64 msecs)
{
    // Folder separators would cut the name short; the rest is filtered by the PDF layer.
    QString plainId = id;
    // An id "a/b" at time 5 gives "payout_invoice_ab_5" before the PDF layer filters it. Only the
    // id is cut to 40 characters, so the time at the end survives and keeps repeated downloads of
    // one payout apart.
    plainId.remove(u'/').remove(u'\\');
    return PdfFiles::safeFileName(u"payout_invoice_"_s + plainId.left(40) + u"_"_s + QString::number(msecs))
        .chopped(4);
}

// Fetches, checks, saves and opens the invoice in that order, and each step that fails ends with
// its own message. Token and id are taken by value so they last through the wait.
QCoro::Task<Outcome> fetchPayoutInvoice(RavevidiAccountPageState &page, std::optional<QString> token, QString id)
{
    SessionFlow flow(page, std::move(token));
    HttpRequest request;
    request.url = QUrl(ApiConfig::baseUrl() + u"/api/ravevidi/payout/"_s + Http::segment(id) + u"/invoice"_s);
    const HttpResponse response = co_await flow.send(std::move(request));
    if (flow.isOver())
        co_return Outcome{false, {}, true};
    consoleLine(u"🧾 Payout invoice response: "_s + answerText(response));
    const QString failedPrefix = localizedText(u"errorDownloadingInvoice", u"Error downloading invoice"_s) + u": "_s;
    if (!response.errorText.isEmpty())
        co_return Outcome{false, failedPrefix + response.errorText};
    // The status is part of the message, as in "Failed to download invoice: 404".
    if (response.status != 200)
        co_return Outcome{false, localizedText(u"failedToDownloadInvoice", u"Failed to download invoice"_s) + u": "_s
                                     + QString::number(response.status)};
    // A status of 200 does not prove the content, so the bytes are checked before anything is
    // written to disk or handed to a viewer.
    if (!PdfFiles::isPdf(response.body))
        co_return Outcome{false, failedPrefix + u"the file is not a PDF"_s};
    const std::optional<QString> path =
        PdfFiles::saveToTemporary(response.body, invoiceName(id, Platform::clock().now().toMSecsSinceEpoch()));
    if (!path)
        co_return Outcome{false, failedPrefix + u"the file could not be saved"_s};
    // Whether a viewer came up is the desktop's business.
    PdfFiles::open(*path);
    // The empty message is intended: the opened file is the sign of success, and the caller shows
    // no notice.
    co_return Outcome{true, {}};
}

} // namespace PaymentActions
