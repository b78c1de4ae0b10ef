/*
 * Turns loosely typed JSON answers about delivery requests into records, card texts, map points
 * and join results, and also picks the driver's identity and formats money. A list answer enters
 * at requestsAnswerFrom, which peels text-encoded JSON off the list and normalizes each row. The
 * card functions then read those rows and convert again, so they cope with values that
 * normalization left as they came. The helpers in the anonymous namespace settle what counts as
 * present, whole, real or text. No state is kept between calls: preferences are passed in, and the
 * distance format comes from the app settings.
 */
#include "modules/rovento/orders/request_rules.h"

#include "core/json/json_fields.h"
#include "platform/preference_store.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace DriverRequestRules {

namespace {

// Null counts as absent, as everywhere in the records.
bool requestKeyPresent(const QJsonObject &row, QStringView key)
{
    const auto it = row.constFind(key);
    return it != row.constEnd() && !it->isNull() && !it->isUndefined();
}

// The text form of a value, as the backend would have written it had it sent text.
QString requestTextOf(const QJsonValue &value)
{
    // Nested objects and arrays are written as compact JSON, so a field of unexpected shape still
    // yields text. A value with no text form ends as an empty string.
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return Json::asText(value).value_or(QString());
}

// Accepts a JSON number or trimmed text: 12.0 gives 12 and " 42 " gives 42. The text "12.0" gives
// nothing, because toLongLong takes no decimal point.
std::optional<qint64> requestIntegerOf(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        // Whole numbers only, and only those a double holds exactly.
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) <= 9007199254740992.0)
            return qint64(d);
        // A fraction such as 12.5 is refused rather than rounded, since a rounded id would name
        // another order.
        return std::nullopt;
    }
    if (!value.isString())
        return std::nullopt;
    bool ok = false;
    const qint64 n = value.toString().trimmed().toLongLong(&ok);
    return ok ? std::optional(n) : std::nullopt;
}

// Numbers and numeric text both count; booleans, objects and arrays leave d empty and so give
// nothing.
std::optional<double> requestRealOf(const QJsonValue &value)
{
    std::optional<double> d;
    if (value.isDouble())
        d = value.toDouble();
    else if (value.isString())
        d = Json::asNumber(value);
    // JSON holds no NaN or infinity: such a text stays text.
    if (d && !std::isfinite(*d))
        return std::nullopt;
    return d;
}

// A value that may arrive as JSON text of itself.
QJsonValue requestDecodedIfText(const QJsonValue &value)
{
    // Values that are not text pass through unchanged, while text that fails to parse becomes
    // Undefined. Callers therefore need just one isObject or isArray test on the result.
    if (!value.isString())
        return value;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(value.toString().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return QJsonValue(QJsonValue::Undefined);
    if (document.isObject())
        return document.object();
    if (document.isArray())
        return document.array();
    return QJsonValue(QJsonValue::Undefined);
}

// The keys are aliases in order of preference. The first one present decides: if its value is
// unreadable the result is empty, and later aliases are not tried.
std::optional<double> requestCoordinateOf(const QJsonObject &object, std::initializer_list<QStringView> keys)
{
    for (QStringView key : keys) {
        if (!requestKeyPresent(object, key))
            continue;
        return requestRealOf(object.value(key));
    }
    return std::nullopt;
}

std::optional<double> requestDeliveryCoordinate(const DriverOrderRecord &row, std::initializer_list<QStringView> keys)
{
    // The address may be an object or the JSON text of one; plain address text fails to parse and
    // gives no coordinate.
    const QJsonValue address = requestDecodedIfText(row.value(u"deliveryAddress"));
    if (!address.isObject())
        return std::nullopt;
    const QJsonObject object = address.toObject();
    // This loop asks whether the address itself carries one of the aliases. If it does, the nested
    // "coordinates" object is not consulted, even when the value found cannot be read.
    for (QStringView key : keys) {
        if (requestKeyPresent(object, key))
            return requestCoordinateOf(object, keys);
    }
    const QJsonValue coordinates = object.value(u"coordinates");
    if (!coordinates.isObject())
        return std::nullopt;
    return requestCoordinateOf(coordinates.toObject(), keys);
}

QString groupedWhole(quint64 whole)
{
    QString digits = QString::number(whole);
    // Commas go in from the right, so earlier insertions do not shift the positions still to come:
    // 1234567 becomes 1234,567 and then 1,234,567. Stopping at 0 keeps 123 free of a leading
    // comma.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, u',');
    return digits;
}

// Works on whole cents, so no binary fraction can creep in: 123456 gives 1,234.56. The remainder
// is padded to two digits, otherwise 5 cents would read 0.5 instead of 0.05. The sign travels
// apart because the count is unsigned.
QString moneyOfCents(quint64 cents, bool negative)
{
    const QString text = groupedWhole(cents / 100) + u'.' + QString::number(cents % 100).rightJustified(2, u'0');
    return negative ? u'-' + text : text;
}

} // namespace

// --- the answer of the request list ---------------------------------------------------------------

std::optional<QJsonObject> decodeJsonObjectLoose(const QByteArray &body, QString *why)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        if (why)
            *why = error.errorString();
        return std::nullopt;
    }
    // Valid JSON that is not an object also gives nothing, but there is no parse error to report,
    // so `why` keeps whatever the caller put in it.
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

// Peels off up to three layers of text encoding and stops early once the value is no longer text.
// Text that is not JSON comes back as it stands, which parseDriverRequestsList then reads as an
// empty list.
QJsonValue unwrapRequestsPayload(QJsonValue value)
{
    for (int decodings = 0; value.isString() && decodings < 3; ++decodings) {
        QJsonParseError error;
        // A bare JSON text ("\"[...]\"") is a document too: wrap it so the parser takes scalars.
        const QJsonDocument document = QJsonDocument::fromJson("[" + value.toString().toUtf8() + "]", &error);
        // The wrapping must yield exactly one element. Empty text becomes [] and the text 1,2
        // becomes [1,2]; neither is a single document, so the value stays as it was.
        if (error.error != QJsonParseError::NoError || document.array().size() != 1)
            break;
        value = document.array().first();
    }
    return value;
}

// Entries that are not objects are skipped, so the result can be shorter than the array received.
// A value that is not an array gives an empty list, not an error.
DriverOrderList parseDriverRequestsList(const QJsonValue &value)
{
    DriverOrderList rows;
    if (!value.isArray())
        return rows;
    const QJsonArray list = value.toArray();
    rows.reserve(list.size());
    for (const QJsonValue &entry : list) {
        if (entry.isObject())
            rows.append(std::make_shared<DriverOrderRecord>(normalizeDriverRequestRow(entry.toObject())));
    }
    return rows;
}

// Works on its own copy and replaces a field just when it converts: order_id "17" becomes the
// number 17, while "A17" stays text. Null and missing fields are left alone, so readers must still
// allow for them.
QJsonObject normalizeDriverRequestRow(QJsonObject row)
{
    for (const QString &key : {u"order_id"_s, u"id"_s}) {
        if (!requestKeyPresent(row, key))
            continue;
        if (const std::optional<qint64> id = requestIntegerOf(row.value(key)))
            row.insert(key, *id);
    }
    for (const QString &key : {u"amount"_s, u"shipping_cost"_s, u"pickup_lat"_s, u"pickup_lng"_s}) {
        if (!requestKeyPresent(row, key))
            continue;
        if (const std::optional<double> number = requestRealOf(row.value(key)))
            row.insert(key, *number);
    }
    if (requestKeyPresent(row, u"status"))
        row.insert(u"status"_s, requestTextOf(row.value(u"status")));
    return row;
}

// Empty optional and empty list mean different things. Without a JSON true under "success" (the
// text "true" or the number 1 will not do) there is no answer; with it, a missing "requests" still
// gives an answer with no rows.
std::optional<RequestsAnswer> requestsAnswerFrom(const QJsonObject &answer)
{
    if (answer.value(u"success") != QJsonValue(true))
        return std::nullopt;
    RequestsAnswer result;
    result.rows = parseDriverRequestsList(unwrapRequestsPayload(answer.value(u"requests")));
    result.resolvedDriverId = Json::text(answer, {u"resolvedDriverId", u"resolved_driver_id"}).value_or(QString());
    return result;
}

// --- what a request card shows ----------------------------------------------------------------------

QString cardSeller(const DriverOrderRecord &row)
{
    if (row.hasText(u"seller_ravevidi_name"))
        return row.textOf(u"seller_ravevidi_name");
    // Here the first key that is not null ends the search, even if its text is empty. The name
    // tried above must pass hasText instead, which is where this differs from notificationSeller.
    for (QStringView key : {u"sellerName", u"product_seller"}) {
        const QJsonValue value = row.value(key);
        if (!value.isNull() && !value.isUndefined())
            return requestTextOf(value);
    }
    return u"Ravevidi"_s;
}

QString notificationSeller(const DriverOrderRecord &row)
{
    for (QStringView key : {u"seller_ravevidi_name", u"sellerName", u"product_seller"}) {
        const QJsonValue value = row.value(key);
        if (!value.isNull() && !value.isUndefined())
            return requestTextOf(value);
    }
    return u"Ravevidi"_s;
}

double requestAmount(const DriverOrderRecord &row)
{
    // A missing or unreadable amount gives 0.0, so callers cannot tell it from a real zero.
    return requestRealOf(row.value(u"amount")).value_or(0.0);
}

QString requestPickupAddress(const DriverOrderRecord &row)
{
    QStringList parts;
    for (QStringView key : {u"pickup_street", u"pickup_city"}) {
        // Trimming serves just for the blank test; the part itself is joined with its own spacing.
        // Dropping blank parts avoids a stray comma when street or city is missing.
        const QString part = row.textOf(key);
        if (!part.trimmed().isEmpty())
            parts << part;
    }
    return parts.join(u", "_s);
}

// Describes the first cart item and counts the rest. Three items starting with name "Apples",
// quantity 2 and unit "kg" give "Apples (2 kg) + 2 more". A first item with none of the known keys
// gives "Product (1)", and an unreadable or empty cart just "Product".
QString requestProductSummary(const DriverOrderRecord &row)
{
    const QJsonValue cart = requestDecodedIfText(row.value(u"cart"));
    if (!cart.isArray())
        return u"Product"_s;
    const QJsonArray items = cart.toArray();
    if (items.isEmpty() || !items.first().isObject())
        return u"Product"_s;
    const QJsonObject first = items.first().toObject();
    const auto firstOf = [&first](std::initializer_list<QStringView> keys) -> std::optional<QString> {
        for (QStringView key : keys) {
            if (requestKeyPresent(first, key))
                return requestTextOf(first.value(key));
        }
        return std::nullopt;
    };
    const QString name = firstOf({u"name", u"title", u"product_name"}).value_or(u"Product"_s);
    const QString quantity = firstOf({u"quantity", u"selectedWeight"}).value_or(u"1"_s);
    const QString unit = firstOf({u"unit", u"quantity_unit"}).value_or(QString());
    const QString amount = unit.isEmpty() ? quantity : quantity + u' ' + unit;
    QString summary = name + u" ("_s + amount + u')';
    if (items.size() > 1)
        summary += u" + "_s + QString::number(items.size() - 1) + u" more"_s;
    return summary;
}

// Latitude and longitude are looked up separately, so one may sit in the address itself and the
// other under its "coordinates".
std::optional<double> extractDeliveryLat(const DriverOrderRecord &row)
{
    return requestDeliveryCoordinate(row, {u"lat", u"latitude", u"delivery_lat"});
}

std::optional<double> extractDeliveryLng(const DriverOrderRecord &row)
{
    return requestDeliveryCoordinate(row, {u"lng", u"lon", u"longitude", u"delivery_lng"});
}

std::optional<LatLng> pickupPoint(const DriverOrderRecord &row)
{
    const std::optional<double> lat = requestRealOf(row.value(u"pickup_lat"));
    const std::optional<double> lng = requestRealOf(row.value(u"pickup_lng"));
    // These tests ask whether a value exists, not whether it is nonzero, so a latitude of 0 still
    // makes a point. Half a pair gives none.
    if (!lat || !lng)
        return std::nullopt;
    return LatLng{*lat, *lng};
}

std::optional<LatLng> deliveryPoint(const DriverOrderRecord &row)
{
    const std::optional<double> lat = extractDeliveryLat(row);
    const std::optional<double> lng = extractDeliveryLng(row);
    if (!lat || !lng)
        return std::nullopt;
    return LatLng{*lat, *lng};
}

double requestDistanceMeters(const LatLng &from, const LatLng &to)
{
    return Geo::haversineDistance(from, to, Geo::equatorialEarthRadius);
}

QString distanceLabelMeters(double meters)
{
    // formatDistance is handed kilometres, so 1500 metres goes in as 1.5.
    return AppSettings::instance().formatDistance(meters / 1000.0);
}

// --- new requests ---------------------------------------------------------------------------------

NotificationText incomingRequestNotification(int count, const DriverOrderRecord &row)
{
    // The row is read just for a single request; with another count the text names no seller.
    if (count == 1)
        return {u"New delivery request"_s, u"You received a new request from "_s + notificationSeller(row) + u'.'};
    return {QString::number(count) + u" new delivery requests"_s, u"Open Requests to review and accept them."_s};
}

// --- identity -------------------------------------------------------------------------------------

std::optional<QString> prefsNonEmptyStringOrInt(const PreferenceStore &preferences, const QString &key)
{
    // A stored integer settles the matter: zero or less gives nothing, and the key is not tried
    // again as text. Text is trimmed, and blank text counts as absent.
    if (const std::optional<qint64> number = preferences.integer(key))
        return *number > 0 ? std::optional(QString::number(*number)) : std::nullopt;
    if (const std::optional<QString> text = preferences.string(key)) {
        const QString trimmed = text->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return std::nullopt;
}

// Tries the id keys first, user_id ahead of driver_id, and falls back to a name if none holds a
// usable id. An empty result means there is nothing to identify the driver with.
std::optional<QString> driverIdOrUsernameForRequestsApi(const PreferenceStore &preferences)
{
    for (const QString &key : {u"user_id"_s, u"userId"_s, u"driver_id"_s, u"driverId"_s}) {
        if (std::optional<QString> id = prefsNonEmptyStringOrInt(preferences, key))
            return id;
    }
    // A stored `username`, even blank, is the one asked; the driver side's own name only
    // stands in when there is none at all.
    const QString nameKey = preferences.contains(u"username"_s) ? u"username"_s : u"rovento_username"_s;
    // A name stored as an integer is refused here, not converted to text as the ids above are.
    if (preferences.integer(nameKey))
        return std::nullopt;
    const QString name = preferences.string(nameKey).value_or(QString()).trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

// Differs from driverIdOrUsernameForRequestsApi: the driver keys come first, integers are passed
// over, and the first stored text is returned untrimmed, even if it is empty.
QString driverIdForSettings(const PreferenceStore &preferences)
{
    for (const QString &key : {u"driver_id"_s, u"driverId"_s, u"user_id"_s, u"userId"_s, u"username"_s}) {
        if (preferences.integer(key))
            continue;
        if (std::optional<QString> text = preferences.string(key))
            return *text;
    }
    return {};
}

// --- money typed from the right ---------------------------------------------------------------------

QString formatMoneyRtl(double value)
{
    if (!std::isfinite(value))
        return u"0.00"_s;
    // Rounding comes before the sign is taken, so -0.004 rounds to zero cents and shows as 0.00
    // without a minus.
    const double cents = std::round(value * 100.0);   // halves away from zero
    // The limit is the largest double below 2^64. Converting a double outside the target's range
    // is undefined in C++, so the comparison must come before the cast; it also catches an
    // infinity from the multiplication by 100.
    const double magnitude = std::abs(cents);
    // Beyond 64 bits of cents there is nothing sensible to show; the largest is shown instead.
    const quint64 whole = magnitude >= 18446744073709549568.0 ? std::numeric_limits<quint64>::max() : quint64(magnitude);
    return moneyOfCents(whole, cents < 0);
}

// Reads back what formatMoneyRtl writes: "1,234.50" gives 1234.5. Commas are dropped wherever they
// stand, so grouping is not checked. Empty text gives nothing rather than zero.
std::optional<double> parseMoneyRtl(const QString &text)
{
    QString cleaned = text;
    cleaned.remove(u',');
    cleaned = cleaned.trimmed();
    bool ok = false;
    const double value = cleaned.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// A mile is longer than a kilometre, so its price is the larger figure and the factor multiplies.
// selectedDistancePriceToKm divides by the same factor; a round trip needs the same `miles` flag
// in both.
double kmToSelectedDistancePrice(double pricePerKm, bool miles)
{
    return miles ? pricePerKm * kilometresPerMile : pricePerKm;
}

double selectedDistancePriceToKm(double price, bool miles)
{
    return miles ? price / kilometresPerMile : price;
}

TextEditingValue CurrencyRtlFormatter::formatEditUpdate(const TextEditingValue &oldValue, const TextEditingValue &newValue)
{
    QString digits;
    digits.reserve(newValue.text.size());
    for (QChar c : newValue.text) {
        // Compares with ASCII digits on purpose narrow: QChar::isDigit would admit other scripts'
        // digits, which toULongLong does not read.
        if (c >= u'0' && c <= u'9')
            digits += c;
    }
    if (digits.isEmpty())
        return {u"0.00"_s, 4};
    bool ok = false;
    const quint64 cents = digits.toULongLong(&ok);
    // Too many digits for a count of cents: the edit is not taken.
    if (!ok || cents > quint64(std::numeric_limits<qint64>::max()))
        return oldValue.text.isEmpty() ? TextEditingValue{u"0.00"_s, 4} : oldValue;
    const QString text = moneyOfCents(cents, false);
    return {text, text.size()};
}

PricingAnswer pricingAnswerFrom(const QJsonObject &answer)
{
    PricingAnswer result;
    if (answer.value(u"success") != QJsonValue(true))
        return result;
    // Set before the prices are checked, so an answer with a bad price has both `counts` and a
    // failure text.
    result.counts = true;
    const QJsonValue price = answer.value(u"price_per_km");
    const QJsonValue cleaning = answer.value(u"cleaning_certificate_price");
    // Both values are checked before either is stored, so one bad price leaves both fields at
    // their defaults. Null or missing is no failure.
    for (const QJsonValue *value : {&price, &cleaning}) {
        if (!value->isNull() && !value->isUndefined() && !value->isDouble()) {
            result.failure = u"a price is not a number"_s;
            return result;
        }
    }
    // A price per kilometre of zero or less is not taken over, whereas the cleaning price below is
    // accepted at any number, zero included.
    if (price.isDouble() && price.toDouble() > 0)
        result.pricePerKm = price.toDouble();
    if (cleaning.isDouble())
        result.cleaningCertificatePrice = cleaning.toDouble();
    return result;
}

// --- joining by code ----------------------------------------------------------------------------------

QString normalizedSecurityCode(const QString &typed)
{
    return typed.trimmed().toUpper();
}

// Recognizes a failure by looking for the localized message inside the description, ignoring case.
// Table order decides if several would match, and an unrecognized description gets the general
// banner.
BannerText joinFailureBanner(const QString &description)
{
    static constexpr BannerText known[] = {
        {u"invalidSecurityCode", u"Invalid Security Code"},
        {u"orderNotFound", u"Order Not Found"},
        {u"youAlreadyHaveThisOrder", u"You already have this order"},
    };
    const QString lower = description.toLower();
    for (const BannerText &banner : known) {
        const QString text = localizedText(banner.key, QString::fromUtf16(banner.english)).toLower();
        // The emptiness test matters because QString::contains finds an empty string in any text,
        // which would make that entry match every description.
        if (!text.isEmpty() && lower.contains(text))
            return banner;
    }
    return {u"failedToJoinOrder", u"Failed to join order"};
}

// No order object gives an empty optional; an order without a readable order_id gives an empty
// string, which joinOutcomeOf still treats as joined.
std::optional<QString> joinedOrderId(const QJsonObject &answer)
{
    const QJsonValue order = answer.value(u"order");
    if (!order.isObject())
        return std::nullopt;
    return Json::text(order.toObject(), {u"order_id"}).value_or(QString());
}

// The checks run from the outside in: transport, status, JSON, success flag, order. The first that
// fails supplies the error text, and the id stays empty.
JoinOutcome joinOutcomeOf(int status, const QByteArray &body, const QString &transportError)
{
    if (!transportError.isEmpty())
        return {std::nullopt, transportError};
    // Decoded before the status is looked at, because an error answer may carry a "message" worth
    // showing; a body that does not parse falls back to the general text.
    const std::optional<QJsonObject> answer = decodeJsonObjectLoose(body);
    if (status != 200) {
        const std::optional<QString> message = answer ? Json::text(*answer, {u"message"}) : std::nullopt;
        return {std::nullopt, u"Exception: "_s + message.value_or(localizedText(u"failedToJoinOrder", u"Failed to join order"_s))};
    }
    if (!answer)
        return {std::nullopt, u"FormatException: the answer is not a JSON object"_s};
    if (answer->value(u"success") != QJsonValue(true))
        return {std::nullopt, u"Exception: "_s + Json::text(*answer, {u"message"}).value_or(u"Failed to join order"_s)};
    std::optional<QString> id = joinedOrderId(*answer);
    if (!id)
        return {std::nullopt, u"the answer holds no order"_s};
    return {std::move(id), QString()};
}

} // namespace DriverRequestRules
