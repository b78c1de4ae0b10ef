/*
 * Picks the texts shown for a driver order from fields that may be missing, blank or filled with
 * placeholders. Most functions walk a fixed chain of sources, return the first usable one and end
 * in a localized placeholder, so the order of the checks is the rule itself and moving one changes
 * what drivers see. storedSecurityCode differs in that it returns nothing when no source fits.
 * What counts as usable varies by field: address parts and phones must not be blank, and some
 * names must also not be the stock "Unknown Seller".
 */
#include "modules/rovento/orders/order_texts.h"

#include "core/console.h"
#include "core/json/json_fields.h"
#include "shared/services/app_localizations.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <deploy_settings.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Present: not absent and not blank once trimmed.
std::optional<QString> presentPart(const DriverOrderRecord &order, QStringView key)
{
    if (!order.hasText(key))
        return std::nullopt;
    // Trimmed here so that the joined address lines get no stray spaces around their commas.
    return order.textOf(key).trimmed();
}

// Usable as a name: a non-empty text that is not "Unknown Seller".
std::optional<QString> usableName(const QJsonValue &value)
{
    // The comparison is exact and nothing is trimmed, so only this spelling of the placeholder is
    // turned away.
    if (!value.isString() || value.toString().isEmpty() || value.toString() == "Unknown Seller"_L1)
        return std::nullopt;
    return value.toString();
}

bool cartNamesApple(const DriverOrderRecord &order)
{
    // The word boundaries let "Apple juice" match but not "Pineapple" or "apples". Being static,
    // the pattern is built once and not again for each order.
    static const QRegularExpression apple(u"\\bapple\\b"_s, QRegularExpression::CaseInsensitiveOption);
    for (const OrderItemRecord &item : order.cart()) {
        for (QStringView key : {u"name", u"title"}) {
            const QJsonValue value = item.fields.value(key);
            if (value.isString() && apple.match(value.toString()).hasMatch())
                return true;
        }
    }
    return false;
}

} // namespace

namespace DriverOrderTexts {

QString statusLabel(const QString &normalizedStatus)
{
    // The status is normalised here again, so a raw status passed in still finds its label.
    const DriverStatus::Label label = DriverStatus::labelOf(DriverStatus::normalized(normalizedStatus));
    return localizedText(QStringView(label.key), QString::fromUtf16(label.english));
}

// The order's own pickup street comes first, then the fixed shop address for a cart that names an
// apple, then the business address, then a placeholder. The country is added only to an address
// built from the street.
QString pickupAddress(const DriverOrderRecord &order, const QString &shopAddress)
{
    const std::optional<QString> country = presentPart(order, u"pickup_country");
    const auto withCountry = [&country](QString address) {
        if (country)
            address += u", "_s + *country;
        return address;
    };
    if (const std::optional<QString> street = presentPart(order, u"pickup_street")) {
        const std::optional<QString> city = presentPart(order, u"pickup_city");
        const std::optional<QString> zip = presentPart(order, u"pickup_zip");
        // A street that already contains the city, in whatever case, is taken as a complete
        // address: city and zip are not added, only the country. "Main St 5, Springfield" with the
        // city "springfield" stays as it is.
        if (city && street->toLower().contains(city->toLower()))
            return withCountry(*street);
        QString address = *street;
        if (city)
            address += u", "_s + *city;
        // With a city the line is rebuilt from the street, because the zip belongs before the
        // city: "Main St 5, 12345 Springfield". Without one the zip simply follows the street.
        if (zip)
            address = city ? *street + u", "_s + *zip + u' ' + *city : address + u", "_s + *zip;
        return withCountry(address);
    }
    if (!shopAddress.isEmpty() && cartNamesApple(order))
        return shopAddress;
    if (const std::optional<QString> business = presentPart(order, u"ravevidiAddress"))
        return *business;
    return localizedText(u"storeLocationContactSeller", u"Store Location - Contact Seller"_s);
}

QString deliveryAddressText(const DriverOrderRecord &order)
{
    const QJsonValue raw = order.value(u"deliveryAddress");
    const QString fallback = localizedText(u"deliveryAddress", u"Delivery Address"_s);
    // The field is expected to be a text that itself holds JSON; a value of another type gives the
    // general label.
    if (!raw.isString())
        return fallback;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(raw.toString().toUtf8(), &error);
    // Valid JSON such as an array also ends here without a parse error, which is why the log line
    // has a second reason.
    if (!document.isObject()) {
        consoleLine(u"❌ Error parsing delivery address: "_s
                    + (error.error != QJsonParseError::NoError ? error.errorString() : u"not an object"_s));
        return fallback;
    }
    const QJsonObject address = document.object();
    // Keeps absent apart from empty: a missing or null key gives nothing, while a value without a
    // text form gives an empty text. The full address line is therefore also tested for being
    // empty.
    const auto part = [&address](QStringView key) -> std::optional<QString> {
        const QJsonValue value = address.value(key);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        return Json::asText(value).value_or(QString());
    };
    if (const std::optional<QString> line = part(u"address"); line && !line->isEmpty())
        return *line;
    const std::optional<QString> street = part(u"street");
    const std::optional<QString> city = part(u"city");
    if (street && city)
        return *street + u", "_s + *city;
    // At least one of the two is missing at this point, and its placeholder fills the gap: "Main
    // St 5, Unknown City".
    return street.value_or(localizedText(u"unknownStreet", u"Unknown Street"_s)) + u", "_s
        + city.value_or(localizedText(u"unknownCity", u"Unknown City"_s));
}

// Names stored on the order come before the sellers of its items, and those before the product
// seller, the person's name and `sellerName`. The stock "Unknown Seller" is skipped only where
// usableName does the check.
QString ravevidiName(const DriverOrderRecord &order)
{
    if (const auto name = usableName(order.value(u"ravevidi_name")))
        return *name;
    if (const auto name = usableName(order.value(u"seller_ravevidi_name")))
        return *name;
    for (const OrderItemRecord &item : order.cart()) {
        if (const auto name = item.driverSeller())
            return *name;
    }
    const QJsonValue productSeller = order.value(u"product_seller");
    if (productSeller.isString() && !productSeller.toString().isEmpty())
        return productSeller.toString();
    const QJsonValue first = order.value(u"seller_firstname");
    if (first.isString() && !first.toString().isEmpty()) {
        // A last name is used only together with a first name; alone it is passed over and the
        // search goes on to `sellerName`.
        const QJsonValue last = order.value(u"seller_lastname");
        if (last.isString() && !last.toString().isEmpty())
            return first.toString() + u' ' + last.toString();
        return first.toString();
    }
    if (const auto name = usableName(order.value(u"sellerName")))
        return *name;
    return localizedText(u"ravevidiLabel", u"Ravevidi Label"_s);
}

QString sellerPhone(const DriverOrderRecord &order)
{
    // The first number that is not blank wins, so the order of these keys sets the priority.
    for (QStringView key : {u"seller_ravevidi_phone", u"seller_phone", u"ravevidi_phone", u"user_phone"}) {
        if (const std::optional<QString> phone = presentPart(order, key))
            return *phone;
    }
    return localizedText(u"notProvided", u"Not provided"_s);
}

std::optional<QString> storedSecurityCode(const DriverOrderRecord &order)
{
    if (order.has(u"securityCode")) {
        const QString code = order.textOf(u"securityCode");
        // A blank value, the word "null" or an embedded picture is no code a driver could read
        // out. Such a value does not end the search: `qrCode` gets its turn next.
        if (!code.trimmed().isEmpty() && code != "null"_L1 && !code.startsWith("data:image"_L1))
            return code;
    }
    if (order.has(u"qrCode")) {
        const QJsonValue raw = order.value(u"qrCode");
        // Another JSON value is used by its text form.
        const QString code = raw.isObject() || raw.isArray()
            ? QString::fromUtf8(raw.isObject() ? QJsonDocument(raw.toObject()).toJson(QJsonDocument::Compact)
                                               : QJsonDocument(raw.toArray()).toJson(QJsonDocument::Compact))
            : order.textOf(u"qrCode");
        if (!code.trimmed().isEmpty() && code != "null"_L1)
            return code;
    }
    return std::nullopt;
}

QString deploymentShopAddress()
{
    // pickupAddress takes this as an argument rather than reading it, so its apple rule can be
    // switched off by passing an empty text.
    return deploy::text(deploy::fixedShopAddress);
}

} // namespace DriverOrderTexts
