/*
 * Turns raw HTTP answers into small typed results and decides from them how a delivery ends;
 * nothing is stored between calls. The body readers check the HTTP status before they parse, and
 * report an answer that does not count as nothing or as an error text. `verifiedStatusFrom`
 * produces the value that `completionOutcome` weighs against the result of the mark.
 */
#include "modules/rovento/navigation/delivery_stop_rules.h"

#include "core/net/http_client.h"
#include "modules/rovento/navigation/navigation_rules.h"
#include "modules/rovento/records/driver_order_record.h"
#include "platform/geo.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::Literals::StringLiterals;

namespace DeliveryStopRules {

namespace {

QJsonObject deliveryAnswerObject(const QByteArray &body)
{
    // A body that is not JSON, or whose top level is not an object, gives an empty object. Its
    // lookups are then undefined, so callers need no parse check of their own.
    return QJsonDocument::fromJson(body).object();
}

bool deliveryAnswerSucceeded(const QJsonObject &answer)
{
    // The comparison includes the type: the text "true" or the number 1 is not a success.
    return answer.value("success"_L1) == QJsonValue(true);
}

// Present and not null counts as a scan; its time only when it reads as one.
bool deliveryScanSeen(const QJsonValue &value, std::optional<QDateTime> *time)
{
    // `time` is left untouched here, so the field of a scan that has not happened stays empty.
    if (value.isUndefined() || value.isNull())
        return false;
    *time = NavigationRules::savedDateTime(value);
    return true;
}

} // namespace

QJsonObject pointJson(const LatLng &point)
{
    return {{u"lat"_s, point.latitude}, {u"lng"_s, point.longitude}};
}

QJsonValue idOrZero(const DriverOrderRecord *order)
{
    // A missing order becomes a null value, so it takes the same path to 0 as an order without an
    // id.
    const QJsonValue id = order ? order->idValue() : QJsonValue();
    return id.isUndefined() || id.isNull() ? QJsonValue(0) : id;
}

bool isUsableCode(const QString &code)
{
    // Blanks around a code do not hide a placeholder, but case counts: "loading..." would pass as
    // a code.
    const QString trimmed = code.trimmed();
    return !trimmed.isEmpty() && trimmed != "Loading..."_L1 && trimmed != "Code not found"_L1
           && !trimmed.startsWith("data:image"_L1);
}

QString buyerScanAddress(const QString &baseUrl, const QString &orderIdText, const QString &code)
{
    if (orderIdText.isEmpty() || !isUsableCode(code))
        return {};
    QString base = baseUrl;
    // The path added below starts with a slash, so all trailing ones go first: "base//" becomes
    // "base".
    while (base.endsWith(u'/'))
        base.chop(1);
    return base + u"/api/rovento/orders/"_s + Http::segment(orderIdText) + u"/buyer-scan/"_s + Http::segment(code);
}

std::optional<BuyerScan> buyerScanFrom(int httpStatus, const QByteArray &body)
{
    if (httpStatus != 200)
        return std::nullopt;
    const QJsonObject answer = deliveryAnswerObject(body);
    if (!deliveryAnswerSucceeded(answer))
        return std::nullopt;
    BuyerScan scan;
    // The two scans are read independently, so a check-out can be reported without a check-in.
    scan.checkedIn = deliveryScanSeen(answer.value("buyer_check_in_at"_L1), &scan.checkInAt);
    scan.checkedOut = deliveryScanSeen(answer.value("buyer_check_out_at"_L1), &scan.checkOutAt);
    return scan;
}

VerifiedStatus verifiedStatusFrom(int httpStatus, const QByteArray &body)
{
    if (httpStatus != 200)
        return {std::nullopt, u"Failed to check order status: "_s + QString::number(httpStatus)};
    const QJsonObject answer = deliveryAnswerObject(body);
    const QJsonValue order = answer.value("order"_L1);
    if (!deliveryAnswerSucceeded(answer) || !order.isObject())
        return {std::nullopt, u"Invalid response format"_s};
    // A status that is missing or not text is normalised as an empty string; it does not make the
    // answer invalid.
    const QJsonValue status = order.toObject().value("status"_L1);
    return {DriverStatus::normalized(status.isString() ? status.toString() : QString()), {}};
}

std::optional<QString> acceptanceStatusFrom(int httpStatus, const QByteArray &body, const QString &orderIdText,
                                            const QString &unknownText)
{
    // An empty id is refused up front, as it would otherwise match an acceptance whose own id text
    // is empty.
    if (httpStatus != 200 || orderIdText.isEmpty())
        return std::nullopt;
    const std::optional<DriverOrderList> acceptances = DriverOrderReplies::acceptancesFromJsonBytes(body);
    if (!acceptances)
        return std::nullopt;
    // The first match decides, even if its status is empty; later acceptances with the same id are
    // not looked at. Null entries are skipped.
    for (const DriverOrderRef &acceptance : *acceptances) {
        if (acceptance && acceptance->idText() == orderIdText)
            return acceptance->status().isEmpty() ? unknownText : acceptance->status();
    }
    return std::nullopt;
}

CompletionOutcome completionOutcome(bool markSucceeded, const VerifiedStatus &verified)
{
    if (markSucceeded)
        return {true, {}};
    // The mark has failed from here on. If the check did not count either, its own error is shown,
    // since it tells why nothing could be confirmed.
    if (!verified.status)
        return {false, verified.error};
    // The comparison is case-sensitive and relies on the status having been normalised by
    // `verifiedStatusFrom`.
    if (*verified.status == "delivered"_L1)
        return {true, {}};
    return {false, u"Failed to mark order as delivered"_s};
}

bool isFinalDelivery(int index, qsizetype deliveryCount)
{
    // `index` counts from 0: of 3 deliveries, index 2 is the last, as 3 >= 3. An index past the
    // end, or a count of 0, also reads as final.
    return index + 1 >= deliveryCount;
}

} // namespace DeliveryStopRules
