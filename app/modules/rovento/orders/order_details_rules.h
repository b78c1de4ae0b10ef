// The rules of the order details sheet and of the tools it opens (certificates, reports, the
// order chat), as pure functions over the shared order record: what the refresh copies, which
// parts of the code card show, the item rows' quantity badge and price column, the certificate
// states, the issue kinds and the report bodies, and how a chat message's time reads.
#pragma once

#include "modules/rovento/records/driver_order_record.h"
#include "platform/location.h"
#include "shared/messages/message_record.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

struct HttpResponse;

namespace OrderDetailsRules {

// --- the refresh before the sheet opens ----------------------------------------------------------

// The `order` of a fresh `GET /api/rovento/orders/{id}`: status 200, `success` true and an
// object under `order`; nothing otherwise.
std::optional<QJsonObject> freshOrderOf(const HttpResponse &response);
// Copies status, code, QR and the certificate keys the fresh order holds (not null) into
// `order`: a key the answer leaves out keeps its local value, so a code already shown is not
// erased by an answer that omits it. The number of keys written.
int applyFreshOrder(DriverOrderRecord &order, const QJsonObject &fresh);

// --- status and code card ------------------------------------------------------------------------

enum class StatusIcon { delivered, pickedUp, waiting, other };
// On the normalised status, first match: "delivered"; "picked"; "accepted" or "ready"; else.
StatusIcon statusIconOf(const QString &normalizedStatus);

struct CodeCard {
    std::optional<QString> driverName;
    std::optional<QString> securityCode;
    std::optional<QString> qrText;   // only once the goods are picked up
    bool shown() const { return driverName || securityCode || qrText; }
};
CodeCard codeCardOf(const DriverOrderRecord &order);
// A text as it stands; any other value as compact JSON text.
QString qrTextOf(const QJsonValue &value);

// --- the item rows -------------------------------------------------------------------------------

struct ItemLine {
    QString name;                 // "Unknown Item" without one
    double quantity = 1;
    QString badge;                // the quantity chip
    QString category;
    QString description;
    QString image;                // empty: none
    double lineTotalUsd = 0;
    QString amountText;           // empty: not shown
    std::optional<double> unitPriceUsd;   // the unit price line, when shown
    QString unitPriceSuffix;              // "/kg", "/lb", "/ea", ...
};
// One row of `_buildOrderItemsList`; `pounds`: the user's weight unit is pounds.
ItemLine itemLineOf(const OrderItemRecord &item, bool pounds);
// The quantity as a whole number without a fractional part, else its shortest decimal form.
QString quantityText(double quantity);
// The order's delivery line under every item ("2-3 days • DHL"); empty when neither is given.
QString deliveryLineOf(const DriverOrderRecord &order);

// --- cleaning certificates -----------------------------------------------------------------------

enum class CertificateState { uploaded, required, optional };
CertificateState certificateStateOf(const DriverOrderRecord &order);
// "cleaning_cert_" + the id's letters, digits, "_" and "-" + ".jpg": nothing of an id can make
// the name a path.
QString certificateFileName(const QString &orderIdText);
// How an upload's answer reads: accepted with the stored picture's address (status 200,
// `success` true and a non-empty `certificateUrl`), else the failure as the banner shows it
// after "…: " ("Exception: " and the answer's message, else "Upload failed").
struct CertificateReply {
    bool ok = false;
    QString url;
    QString scope;     // the answer's `cleaningScope`, else the scope sent
    QString failure;
};
CertificateReply certificateReplyOf(const HttpResponse &response, const QString &sentScope);
// The card's scope label: the entire truck, or "Section: " and the cleaned section.
QString scopeLabelOf(const DriverOrderRecord &order);

// --- reports -------------------------------------------------------------------------------------

enum class IssueKind { moneyNotReceived, truckAccident, giveOrderAway };
// The kinds the report sheet lists, in order: without the give-away once the goods are picked
// up or delivered.
QList<IssueKind> issueKindsFor(const QString &normalizedStatus);
QString issueTitle(IssueKind kind);         // in the user's language
QString issueEnglishTitle(IssueKind kind);  // what the backend files the report under
QString issueDescription(IssueKind kind);
// Local time, ISO 8601 with milliseconds, no zone designator.
QString reportTimestamp(const QDateTime &localNow);
QJsonObject issueReportBody(const QJsonValue &orderId, const QString &driverId, IssueKind kind, const QDateTime &localNow);
QJsonObject accidentReportBody(const QJsonValue &orderId, const QString &driverId, const std::optional<PositionFix> &fix,
                               const QDateTime &localNow);

// --- the order chat ------------------------------------------------------------------------------

// The driver wrote it: `sender_type` "driver".
bool isOwnMessage(const MessageRecord &message);
// The moment of `value` (ISO text, with or without a zone, or epoch milliseconds); nothing for
// anything else.
std::optional<QDateTime> messageMoment(const QJsonValue &value);
// "Just now", "5m ago", "3h ago", "2d ago", else the date in the user's format; empty when
// `value` is no time.
QString formatMessageTime(const QJsonValue &value, const QDateTime &now);
// The messages of `GET /api/messages/order/{id}`: status 200, `success` true and a list under
// `messages` all of whose elements are objects; nothing otherwise.
std::optional<QList<MessageRecord>> orderMessagesOf(const HttpResponse &response);

} // namespace OrderDetailsRules
