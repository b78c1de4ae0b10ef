// The delivery stop's rules that need no screen: the buyer's QR address, the readers of the
// buyer-scan poll, the order check and the driver's acceptances, and what a completion's mark
// and check together decide.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

class DriverOrderRecord;
struct LatLng;

namespace DeliveryStopRules {

// A point as the stop reports send it: `lat`, `lng`.
QJsonObject pointJson(const LatLng &point);
// An order's id as it arrived (number or text); 0 for none.
QJsonValue idOrZero(const DriverOrderRecord *order);

// A code the QR and the sheet may carry: not empty, no placeholder ("Loading...", "Code not
// found") and no picture ("data:image...").
bool isUsableCode(const QString &code);

// The address the buyer's device opens: base URL + "/api/rovento/orders/" + id + "/buyer-scan/"
// + code, both as encoded path segments. Empty while the id or the code is unusable, so no
// placeholder ever reaches a QR.
QString buyerScanAddress(const QString &baseUrl, const QString &orderIdText, const QString &code);

// One answer of the buyer-scan poll. A time present but not readable still counts as a scan.
struct BuyerScan {
    bool checkedIn = false;
    bool checkedOut = false;
    std::optional<QDateTime> checkInAt;
    std::optional<QDateTime> checkOutAt;
};
// Status 200 with `success` true; nothing for any other answer.
std::optional<BuyerScan> buyerScanFrom(int httpStatus, const QByteArray &body);

// The order check after a mark: the order's normalised status, or why the check did not count.
struct VerifiedStatus {
    std::optional<QString> status;
    QString error;
};
VerifiedStatus verifiedStatusFrom(int httpStatus, const QByteArray &body);

// The status of the driver's acceptance of `orderIdText` (normalised; `unknownText` when it
// has none); nothing without a matching acceptance or for an answer that does not count.
std::optional<QString> acceptanceStatusFrom(int httpStatus, const QByteArray &body, const QString &orderIdText,
                                            const QString &unknownText);

// What the mark and the check decide: the delivery completes, or fails with `error`.
struct CompletionOutcome {
    bool completes = false;
    QString error;
};
// A successful mark completes whatever the check says (the backend took the delivery); a failed
// mark completes only when the check reads "delivered".
CompletionOutcome completionOutcome(bool markSucceeded, const VerifiedStatus &verified);

// The delivery at `index` is the trip's last of `deliveryCount`.
bool isFinalDelivery(int index, qsizetype deliveryCount);

} // namespace DeliveryStopRules
