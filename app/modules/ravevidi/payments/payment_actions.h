// The requests behind the payment settings sheet's actions, apart from any view: the group
// members' earnings, saving the payout schedule, the instant payout and fetching a payout's
// invoice. Each runs under a `SessionFlow`; the banners they give go out through the page
// state's `notice`.
#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

class RavevidiAccountPageState;

namespace PaymentActions {

// The earnings of each member of the page's current group, for its admin; an empty list for
// anyone else, without a token or group id, and on any failure (nothing is shown for it).
QCoro::Task<QList<QJsonObject>> loadGroupMemberEarnings(RavevidiAccountPageState &page);

// Sends `schedule` to the business-group service with the minimum of 10 US dollars and, once
// it is accepted, puts it into the profile; "… activated!" shows only when both succeeded.
QCoro::Task<void> savePayoutSchedule(RavevidiAccountPageState &page, QString schedule);
// "Daily payout activated!", "Weekly payout activated!", else "Payout Schedule activated!".
QString activatedMessage(const QString &schedule);
// The profile allows a payout: none when it does, else the banner saying why not.
std::optional<QString> payoutRefusal(const RavevidiAccountPageState &page);

// The outcome of a payout or an invoice request.
struct Outcome {
    bool ok = false;
    QString message;              // the banner: the backend's confirmation or why it failed
    bool stopped = false;         // the page went or the session ended: nothing is shown
};
// `POST /api/ravevidi/instant-payout`; the banner names the amount the backend transferred.
QCoro::Task<Outcome> requestInstantPayout(RavevidiAccountPageState &page, std::optional<QString> token);

// The invoice of the payout `id`: written into the application's temporary folder and opened
// in the desktop's viewer (once); refused when the answer is no PDF.
QCoro::Task<Outcome> fetchPayoutInvoice(RavevidiAccountPageState &page, std::optional<QString> token, QString id);
// "payout_invoice_<id>_<msecs>": only letters, digits, "_" and "-" reach the file name.
QString invoiceName(const QString &id, qint64 msecs);

// The text of the answer's `key` when it is a short plain line; `fallback` otherwise. Banners
// never show what else a reply holds.
QString replyMessage(const QJsonObject &reply, QStringView key, const QString &fallback);

} // namespace PaymentActions
