/*
 * Turns an order record and the backend's answers into what the order details sheet and its tools
 * display or send. Answers pass strict gates first: a transport error, an unexpected status or a
 * `success` that is not the boolean true yields nothing or a failure text, so callers never work
 * with half an answer. Item rows are built in one pass, where the quantity is settled first
 * because the badge, the totals and the amount text all depend on it. Unit words are sorted into
 * families by the map's table, and the pounds setting then picks the conversion. The functions
 * keep no state of their own; they read only their arguments, the current language and the date
 * setting.
 */
#include "modules/rovento/orders/order_details_rules.h"

#include "core/json/json_fields.h"
#include "core/net/http_client.h"
#include "modules/rovento/map/load_units.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

using Family = LoadUnits::Family;

// Infinity equals its own floor and so counts as whole, while NaN differs from itself and counts
// as fractional. Code that casts to an integer afterwards therefore needs its own bound, as in
// quantityText and messageMoment.
bool hasFraction(double value)
{
    return std::floor(value) != value;
}

// Whole numbers without decimals, others with two.
QString wholeOrTwoDecimals(double value)
{
    // 3.0 reads "3" and 2.5 reads "2.50".
    return hasFraction(value) ? QString::number(value, 'f', 2) : QString::number(qint64(value));
}

bool isPieceWord(const QString &unit)
{
    // Compared as written: "Piece" is a unit of its own.
    return unit == "piece"_L1 || unit == "pcs"_L1;
}

// For these families amountTextOf prints the ordered quantity rather than the priced weight, and
// itemLineOf shows a unit price even for a quantity of one.
bool isVolumeWord(Family family)
{
    return family == Family::litre || family == Family::millilitre;
}

bool isPriceWeightWord(Family family)
{
    return family == Family::gram || family == Family::kilogram || family == Family::tonne;
}

// Pieces show a count, units without a stored weight show quantity and unit, and everything else
// shows the item's weight, converted when its unit disagrees with the user's setting.
QString badgeOf(const OrderItemRecord &item, double quantity, const QString &unit, bool pounds)
{
    const QString count = OrderDetailsRules::quantityText(quantity);
    // Three pieces read "3x", while one piece or a part of one shows the bare number, such as "1"
    // or "0.5".
    if (unit.isEmpty() || isPieceWord(unit))
        return quantity > 1 ? count + u'x' : count;
    const std::optional<QString> weightText = item.driverBadgeWeight();
    if (!weightText)
        return count + u' ' + unit;
    // A weight text that is no number counts as 0, so the badge still renders.
    const double weight = Json::asNumber(*weightText).value_or(0.0);
    const Family family = LoadUnits::familyOf(unit);
    // Each factor leads straight from the item's unit to the displayed one: 10 kg gives 22.0462,
    // shown as "22.05 lb"; 500 g gives "1.10 lb"; 2 t gives "4409 lb", without decimals.
    if (pounds && family == Family::kilogram)
        return QString::number(weight * 2.20462, 'f', 2) + u" lb"_s;
    if (pounds && family == Family::gram)
        return QString::number(weight * 0.00220462, 'f', 2) + u" lb"_s;
    if (pounds && family == Family::tonne)
        return QString::number(weight * 2204.62, 'f', 0) + u" lb"_s;
    // The opposite direction, for a metric user and an item weighed in pounds: 10 lb gives "4.54
    // kg".
    if (!pounds && family == Family::pound)
        return QString::number(weight * 0.453592, 'f', 2) + u" kg"_s;
    // No conversion applies here. From 10 upwards one decimal is enough ("12.3"); below that two
    // are kept ("2.50").
    return QString::number(weight, 'f', weight >= 10 ? 1 : 2) + u' ' + unit;
}

// `measure` is the priced weight, or the quantity when there is none. Weight families print
// `measure`; volumes and pieces print `quantity`.
QString amountTextOf(Family family, double measure, double quantity, bool pounds)
{
    switch (family) {
    case Family::gram:
        // From 1000 g the amount moves to the larger unit: 1500 g reads "1.50 kg", or "3.31 lb"
        // with pounds on. Smaller amounts stay in grams under both settings.
        if (measure >= 1000)
            return pounds ? wholeOrTwoDecimals(measure / 1000 * 2.20462) + u" lb"_s
                          : wholeOrTwoDecimals(measure / 1000) + u" kg"_s;
        return wholeOrTwoDecimals(measure) + u" g"_s;
    case Family::kilogram:
        return pounds ? wholeOrTwoDecimals(measure * 2.20462) + u" lb"_s : wholeOrTwoDecimals(measure) + u" kg"_s;
    case Family::tonne:
        return wholeOrTwoDecimals(measure) + u" t"_s;
    case Family::litre:
        return wholeOrTwoDecimals(quantity) + u" L"_s;
    case Family::millilitre:
        return wholeOrTwoDecimals(quantity) + u" ml"_s;
    default:
        break;
    }
    // Counts are cut down to whole pieces, so 2.7 reads "2x". A quantity below one gives an empty
    // text, which hides the amount.
    if (quantity > 1)
        return QString::number(qint64(std::floor(quantity))) + u'x';
    return quantity == 1 ? u"1x"_s : QString();
}

// Kilograms arrive here only for metric users, because itemLineOf handles the per-pound case
// itself.
QString unitPriceSuffixOf(Family family)
{
    switch (family) {
    case Family::gram: return u"/g"_s;
    case Family::tonne: return u"/t"_s;
    case Family::kilogram: return u"/kg"_s;
    case Family::millilitre: return u"/ml"_s;
    case Family::litre: return u"/L"_s;
    default: return u"/ea"_s;
    }
}

} // namespace

namespace OrderDetailsRules {

std::optional<QJsonObject> freshOrderOf(const HttpResponse &response)
{
    if (!response.errorText.isEmpty() || response.status != 200)
        return std::nullopt;
    const std::optional<QJsonObject> body = response.jsonObject();
    // The comparison is with the JSON boolean, so a missing key, 1 or "true" all count as failure.
    if (!body || body->value(u"success") != QJsonValue(true))
        return std::nullopt;
    const QJsonValue order = body->value(u"order");
    if (!order.isObject())
        return std::nullopt;
    return order.toObject();
}

int applyFreshOrder(DriverOrderRecord &order, const QJsonObject &fresh)
{
    int written = 0;
    // Only these keys are ever taken from the answer; every other field of the local order stays
    // as it was.
    for (const QString &key : {u"status"_s, u"securityCode"_s, u"qrCode"_s, u"requires_cleaning_certificate"_s,
                              u"cleaning_certificate_url"_s}) {
        const QJsonValue value = fresh.value(key);
        // Absent and null are skipped alike, but false and an empty text are real values and
        // overwrite the local one. A certificate requirement can therefore be switched off by a
        // refresh.
        if (value.isUndefined() || value.isNull())
            continue;
        order.setField(key, value);
        ++written;
    }
    return written;
}

// Only "delivered" must match exactly; the other tests look for a part of the text and are
// case-sensitive, so the caller has to pass the normalised status. With both "picked" and "ready"
// in it, a status gets the picked-up icon.
StatusIcon statusIconOf(const QString &normalizedStatus)
{
    if (normalizedStatus == "delivered"_L1)
        return StatusIcon::delivered;
    if (normalizedStatus.contains("picked"_L1))
        return StatusIcon::pickedUp;
    if (normalizedStatus.contains("accepted"_L1) || normalizedStatus.contains("ready"_L1))
        return StatusIcon::waiting;
    return StatusIcon::other;
}

QString qrTextOf(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    // QJsonDocument takes an object or an array as its root, so the two need separate branches,
    // and plain values go through Json::asText instead.
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return Json::asText(value).value_or(QString());
}

// Each part stays unset unless the order has its key, and CodeCard::shown() relies on that to hide
// an empty card. The QR text needs exactly the picked-up status, so a delivered order no longer
// carries it.
CodeCard codeCardOf(const DriverOrderRecord &order)
{
    CodeCard card;
    if (order.has(u"driverName"))
        card.driverName = order.textOf(u"driverName");
    if (order.has(u"securityCode"))
        card.securityCode = order.textOf(u"securityCode");
    // The one status normaliser decides, so "ROVENTO_PICKED_UP" shows the code too.
    if (order.has(u"qrCode") && order.status() == "picked_up"_L1)
        card.qrText = qrTextOf(order.value(u"qrCode"));
    return card;
}

QString quantityText(double quantity)
{
    // The bound keeps the cast within the range of qint64 and also stops infinity, which
    // hasFraction takes for whole.
    if (!hasFraction(quantity) && std::abs(quantity) < 1e15)
        return QString::number(qint64(quantity));
    return QString::number(quantity, 'g', QLocale::FloatingPointShortest);
}

// The quantity has to be settled before the badge, the measure and the amount text, since all
// three read line.quantity.
ItemLine itemLineOf(const OrderItemRecord &item, bool pounds)
{
    ItemLine line;
    line.name = item.driverName().value_or(u"Unknown Item"_s);
    if (const std::optional<QString> quantity = item.driverQuantity()) {
        const std::optional<double> parsed = Json::asNumber(*quantity);
        // A quantity that is unreadable or not finite becomes 1, the same value ItemLine starts
        // with when the item has no quantity.
        line.quantity = parsed && std::isfinite(*parsed) ? *parsed : 1.0;
    }
    const QString unit = item.driverUnit().value_or(QString());
    line.badge = badgeOf(item, line.quantity, unit, pounds);
    line.category = item.driverCategory().value_or(QString());
    line.description = item.driverDescription().value_or(QString());
    line.image = item.driverImage().value_or(QString()).trimmed();

    const double unitPrice = item.driverUnitPrice().value_or(0.0);
    const double priceWeight = item.driverPriceWeight().value_or(0.0);
    // A positive priced weight replaces the quantity instead of multiplying it: a unit price of 3,
    // a priced weight of 2.5 and a quantity of 4 give a computed total of 7.5.
    const double measure = priceWeight > 0 ? priceWeight : line.quantity;
    // A total stored with the item takes precedence over the computed one, so the row agrees with
    // what was recorded even if unit price and measure would give another sum.
    if (Json::value(item.fields, {u"totalPrice", u"total", u"lineTotal", u"subtotal"}))
        line.lineTotalUsd = item.driverLineTotal().value_or(0.0);
    else
        line.lineTotalUsd = unitPrice * measure;

    // One table of unit words for the badge and the price column (the map's), so "tons" is a
    // ton in both.
    const Family family = LoadUnits::familyOf(unit);
    line.amountText = amountTextOf(family, measure, line.quantity, pounds);
    // A single item without a weight or volume unit leaves unitPriceUsd unset, and the row then
    // has no unit price line.
    if (isPriceWeightWord(family) || isVolumeWord(family) || line.quantity > 1) {
        if (family == Family::kilogram && pounds) {
            // A price per kilogram is divided where a weight is multiplied: 4.40924 per kg becomes
            // 2.00 per lb. The line total was computed before this and does not change.
            line.unitPriceUsd = unitPrice / 2.20462;
            line.unitPriceSuffix = u"/lb"_s;
        } else {
            line.unitPriceUsd = unitPrice;
            line.unitPriceSuffix = unitPriceSuffixOf(family);
        }
    }
    return line;
}

QString deliveryLineOf(const DriverOrderRecord &order)
{
    QStringList parts;
    for (QStringView key : {u"product_delivery_time", u"product_shipping_provider"}) {
        // Missing parts are left out before joining, so the separator appears only when both are
        // there.
        if (order.has(key))
            parts << order.textOf(key);
    }
    return parts.join(u" • "_s);
}

// An uploaded certificate wins over the requirement, so a required one stops being reported as
// required once it is there.
CertificateState certificateStateOf(const DriverOrderRecord &order)
{
    if (order.hasCleaningCertificate())
        return CertificateState::uploaded;
    return order.requiresCleaningCertificate() ? CertificateState::required : CertificateState::optional;
}

QString certificateFileName(const QString &orderIdText)
{
    QString kept;
    for (const QChar c : orderIdText) {
        // The ranges are spelled out in ASCII because QChar's own letter test would also accept
        // other scripts. Dots and slashes drop out: "../A 12" gives "cleaning_cert_A12.jpg". Ids
        // that differ only in dropped characters share a name.
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-')
            kept += c;
    }
    return u"cleaning_cert_"_s + kept + u".jpg"_s;
}

CertificateReply certificateReplyOf(const HttpResponse &response, const QString &sentScope)
{
    CertificateReply reply;
    // A transport error is passed on in its own words, before the body is looked at.
    if (!response.errorText.isEmpty()) {
        reply.failure = response.errorText;
        return reply;
    }
    const std::optional<QJsonObject> body = response.jsonObject();
    // The body is tested before the status, so an error page that is not JSON gets this text
    // whatever its status.
    if (!body) {
        reply.failure = u"the answer is not JSON"_s;
        return reply;
    }
    if (response.status != 200 || body->value(u"success") != QJsonValue(true)) {
        // toString() gives an empty text for a missing or non-text message, which then becomes
        // "Upload failed". Long messages are cut to 200 characters to keep the banner short.
        const QString message = body->value(u"message").toString();
        reply.failure = u"Exception: "_s + (message.isEmpty() ? u"Upload failed"_s : message.left(200));
        return reply;
    }
    // Only an address the backend answered counts as uploaded.
    const QJsonValue url = body->value(u"certificateUrl");
    if (!url.isString() || url.toString().isEmpty()) {
        reply.failure = u"Exception: the answer names no stored picture"_s;
        return reply;
    }
    const QJsonValue scope = body->value(u"cleaningScope");
    reply.ok = true;
    reply.url = url.toString();
    reply.scope = scope.isString() ? scope.toString() : sentScope;
    return reply;
}

QString scopeLabelOf(const DriverOrderRecord &order)
{
    if (const std::optional<QString> section = order.cleanedSection())
        return localizedText(u"sectionColon", u"Section:"_s) + u' ' + *section;
    return localizedText(u"entireTruck", u"Entire Truck"_s);
}

// Both statuses are compared exactly, so the argument must already be normalised; any other text
// keeps the give-away in the list.
QList<IssueKind> issueKindsFor(const QString &normalizedStatus)
{
    if (normalizedStatus == "picked_up"_L1 || normalizedStatus == "delivered"_L1)
        return {IssueKind::moneyNotReceived, IssueKind::truckAccident};
    return {IssueKind::moneyNotReceived, IssueKind::truckAccident, IssueKind::giveOrderAway};
}

QString issueEnglishTitle(IssueKind kind)
{
    // Without a default branch, compilers can warn when a new IssueKind is not handled here. The
    // return after the switch covers values outside the enum.
    switch (kind) {
    case IssueKind::moneyNotReceived: return u"Did Not Receive Money"_s;
    case IssueKind::truckAccident: return u"Truck Accident"_s;
    case IssueKind::giveOrderAway: return u"Give Order Away"_s;
    }
    return {};
}

QString issueTitle(IssueKind kind)
{
    switch (kind) {
    case IssueKind::moneyNotReceived: return localizedText(u"didNotReceiveMoney", issueEnglishTitle(kind));
    case IssueKind::truckAccident: return localizedText(u"truckAccident", issueEnglishTitle(kind));
    case IssueKind::giveOrderAway: return localizedText(u"giveOrderAway", issueEnglishTitle(kind));
    }
    return {};
}

// This text follows the driver's language, and issueReportBody sends it that way; only the issue
// type is the same in every language.
QString issueDescription(IssueKind kind)
{
    switch (kind) {
    case IssueKind::moneyNotReceived:
        return localizedText(u"paymentNotReceivedFromCustomer", u"Payment was not received from customer"_s);
    case IssueKind::truckAccident:
        return localizedText(u"vehicleInvolvedInAccident", u"Vehicle was involved in an accident"_s);
    case IssueKind::giveOrderAway:
        return localizedText(u"transferOrderToAnotherDriver", u"Transfer this order to another driver"_s);
    }
    return {};
}

QString reportTimestamp(const QDateTime &localNow)
{
    return localNow.toLocalTime().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
}

QJsonObject issueReportBody(const QJsonValue &orderId, const QString &driverId, IssueKind kind, const QDateTime &localNow)
{
    // The backend files reports by the kind's English title, whatever the driver's language.
    return {{u"orderId"_s, orderId},
            {u"driverId"_s, driverId},
            {u"issueType"_s, issueEnglishTitle(kind)},
            {u"issueDescription"_s, issueDescription(kind)},
            {u"timestamp"_s, reportTimestamp(localNow)}};
}

QJsonObject accidentReportBody(const QJsonValue &orderId, const QString &driverId, const std::optional<PositionFix> &fix,
                               const QDateTime &localNow)
{
    // Both coordinate keys are always sent. Without a fix they are null rather than 0, because 0/0
    // would name a real place.
    return {{u"orderId"_s, orderId},
            {u"driverId"_s, driverId},
            {u"latitude"_s, fix ? QJsonValue(fix->latitude) : QJsonValue(QJsonValue::Null)},
            {u"longitude"_s, fix ? QJsonValue(fix->longitude) : QJsonValue(QJsonValue::Null)},
            {u"emergency"_s, true},
            {u"timestamp"_s, reportTimestamp(localNow)}};
}

bool isOwnMessage(const MessageRecord &message)
{
    return message.senderType == "driver"_L1;
}

std::optional<QDateTime> messageMoment(const QJsonValue &value)
{
    if (value.isString()) {
        // The form with milliseconds is tried first, then the plain one. Text without a zone is
        // read as local time. Digits inside a text are not taken for epoch milliseconds; only a
        // JSON number is.
        QDateTime moment = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
        if (!moment.isValid())
            moment = QDateTime::fromString(value.toString(), Qt::ISODate);
        if (!moment.isValid())
            return std::nullopt;
        return moment;
    }
    if (value.isDouble()) {
        const double ms = value.toDouble();
        // Whole milliseconds within the years QDateTime holds.
        if (!std::isfinite(ms) || hasFraction(ms) || std::abs(ms) > 8.64e15)
            return std::nullopt;
        return QDateTime::fromMSecsSinceEpoch(qint64(ms));
    }
    return std::nullopt;
}

QString formatMessageTime(const QJsonValue &value, const QDateTime &now)
{
    const std::optional<QDateTime> moment = messageMoment(value);
    if (!moment)
        return {};
    // secsTo compares points in time, so differing zones do not matter. A moment ahead of `now`,
    // as with clocks that disagree, gives a negative number and reads as "Just now".
    const qint64 seconds = moment->secsTo(now);
    if (seconds < 60)
        return localizedText(u"justNow", u"Just now"_s);
    // Each step divides whole numbers and drops the rest: 7199 seconds are 119 minutes and read
    // "1h ago", not two hours. From the seventh day on, the date is shown.
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return QString::number(minutes) + u"m ago"_s;
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return QString::number(hours) + u"h ago"_s;
    const qint64 days = hours / 24;
    if (days < 7)
        return QString::number(days) + u"d ago"_s;
    // A zoned time is shown on the driver's own calendar.
    return AppSettings::instance().formatDate(moment->toLocalTime());
}

std::optional<QList<MessageRecord>> orderMessagesOf(const HttpResponse &response)
{
    if (!response.errorText.isEmpty() || response.status != 200)
        return std::nullopt;
    const std::optional<QJsonObject> body = response.jsonObject();
    if (!body || body->value(u"success") != QJsonValue(true))
        return std::nullopt;
    const QJsonValue messages = body->value(u"messages");
    if (!messages.isArray())
        return std::nullopt;
    const QJsonArray list = messages.toArray();
    // One element that is no object rejects the whole list, so a chat is never shown with silent
    // gaps. An empty list passes.
    for (const QJsonValue &entry : list) {
        if (!entry.isObject())
            return std::nullopt;
    }
    return MessageRecord::listFromJson(list);
}

} // namespace OrderDetailsRules
