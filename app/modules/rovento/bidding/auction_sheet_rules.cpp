/*
 * Works out what an auction sheet shows from the JSON of an auction and of the driver's bid: rows
 * of text, icon names, map points, a distance and the header's state. Address and cart may arrive
 * as JSON or as text holding JSON; once decoded, the address serves both its text row and the
 * delivery point. A coordinate of 0 means "missing", which decides when the address is consulted
 * and whether a distance can be asked for. Nothing is stored between calls; currency and dates
 * follow the shared AppSettings.
 */
#include "modules/rovento/bidding/auction_sheet_rules.h"

#include "core/json/json_fields.h"
#include "modules/rovento/map/map_rules.h"
#include "shared/services/app_settings.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

std::optional<QJsonDocument> sheetJsonText(const QString &text, QString *error)
{
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parse);
    if (parse.error != QJsonParseError::NoError) {
        if (error)
            *error = parse.errorString();
        return std::nullopt;
    }
    return document;
}

double sheetNumber(const QJsonObject &object, QLatin1StringView key, QLatin1StringView alias = {})
{
    // The alias is tried only when `key` is absent: a `lat` that is present but null does not fall
    // back to `latitude`.
    if (object.contains(key) || alias.isEmpty())
        return MapRules::toDouble(object.value(key));
    return MapRules::toDouble(object.value(alias));
}

} // namespace

std::optional<QJsonObject> AuctionSheetRules::deliveryAddressMap(const QJsonValue &value, QString *error)
{
    if (value.isObject())
        return value.toObject();
    // A missing, null or otherwise typed value gives no address and no error; `error` is filled
    // only when a text cannot be used.
    if (!value.isString())
        return std::nullopt;
    const std::optional<QJsonDocument> document = sheetJsonText(value.toString(), error);
    if (!document)
        return std::nullopt;
    if (!document->isObject()) {
        if (error)
            *error = u"not a map"_s;
        return std::nullopt;
    }
    return document->object();
}

QJsonArray AuctionSheetRules::cartList(const QJsonValue &value, QString *error)
{
    if (value.isArray())
        return value.toArray();
    // An empty list stands for an empty cart as well as an unusable one; an unusable text is told
    // apart only by `error`.
    if (!value.isString())
        return {};
    const std::optional<QJsonDocument> document = sheetJsonText(value.toString(), error);
    if (!document)
        return {};
    if (!document->isArray()) {
        if (error)
            *error = u"not a list"_s;
        return {};
    }
    return document->array();
}

QString AuctionSheetRules::deliveryRowText(const QJsonObject &address)
{
    if (const std::optional<QString> whole = Json::text(address, {u"address"}))
        return *whole;
    const auto part = [&](QStringView key) { return Json::text(address, {key}).value_or(QString()); };
    // Missing parts leave their separators behind, so the text is trimmed and runs of blanks
    // shrink to one: "Main St", "5", no zip code and "Bonn" give "Main St 5, Bonn".
    const QString line = part(u"street") + u' ' + part(u"house_number") + u", "_s + part(u"zip_code") + u' ' + part(u"city");
    static const QRegularExpression spaces(u"\\s+"_s);
    return line.trimmed().replace(spaces, u" "_s);
}

QString AuctionSheetRules::itemsRowText(const QJsonArray &cart, const QString &unknownText)
{
    if (cart.size() == 1) {
        const QJsonObject item = cart.first().toObject();
        return Json::text(item, {u"product_name"}).value_or(Json::text(item, {u"name"}).value_or(unknownText));
    }
    return QString::number(cart.size()) + u" items"_s;
}

std::optional<QString> AuctionSheetRules::bidsChipText(qint64 totalBids)
{
    if (totalBids <= 0)
        return std::nullopt;
    return QString::number(totalBids) + u" bids"_s;
}

AuctionSheetRules::DeliveryPoint AuctionSheetRules::deliveryPointOf(const QJsonObject &record,
                                                                   const std::optional<QJsonObject> &address)
{
    DeliveryPoint found;
    found.point = {MapRules::toDouble(record.value("delivery_lat"_L1)), MapRules::toDouble(record.value("delivery_lng"_L1))};
    // Either half being 0 makes the record's pair unusable. Without an address there is nothing
    // else to try, so the pair is returned as it is, with `needsGeocoding` untouched.
    if ((found.point.latitude != 0 && found.point.longitude != 0) || !address)
        return found;
    // Each half picks its own spelling, so an address with `latitude` 52.5 and `lng` 13.4 still
    // gives a full pair.
    const LatLng own{sheetNumber(*address, "lat"_L1, "latitude"_L1), sheetNumber(*address, "lng"_L1, "longitude"_L1)};
    if (own.latitude != 0 && own.longitude != 0) {
        found.point = own;
        return found;
    }
    found.point = own;
    found.needsGeocoding = true;
    return found;
}

LatLng AuctionSheetRules::pickupPointOf(const QJsonObject &record)
{
    return {MapRules::toDouble(record.value("pickup_lat"_L1)), MapRules::toDouble(record.value("pickup_lng"_L1))};
}

bool AuctionSheetRules::distanceAskable(const LatLng &pickup, const LatLng &delivery)
{
    // NaN differs from 0, so the finite test is needed as well.
    const auto usable = [](double value) { return value != 0 && std::isfinite(value); };
    return usable(pickup.latitude) && usable(pickup.longitude) && usable(delivery.latitude) && usable(delivery.longitude);
}

double AuctionSheetRules::straightLineKm(const LatLng &pickup, const LatLng &delivery)
{
    const double km = Geo::vincentyDistance(pickup, delivery) / 1000.0;
    // Whole kilometres: 12400 m gives 12, and under 500 m gives 0. A result that is not finite
    // becomes 0 as well, since rounding would pass it on.
    return std::isfinite(km) ? std::round(km) : 0.0;
}

bool AuctionSheetRules::hasEndTime(const QJsonObject &record)
{
    const std::optional<QString> end = Json::text(record, {u"end_time"});
    return end && !end->isEmpty();
}

AuctionSheetRules::Header AuctionSheetRules::headerOf(const QJsonObject &record, std::chrono::milliseconds remaining)
{
    // Tested first, because an auction without an end time could come with `remaining` 0 and would
    // read as ended.
    if (!hasEndTime(record))
        return Header::NoEndTime;
    // Only exactly 0 means ended, so the caller must cut a passed time off at 0; -5 ms would read
    // as live.
    return remaining.count() == 0 ? Header::Ended : Header::Live;
}

QString AuctionSheetRules::wagonTypeIcon(const QString &typeId)
{
    static const QHash<QString, QString> icons{
        {u"grain"_s, u"eco"_s},          {u"oil"_s, u"speed"_s},           {u"refrigerated"_s, u"snowflake"_s},
        {u"liquid_food"_s, u"drop"_s},   {u"dry_bulk"_s, u"box"_s},        {u"temperature_controlled"_s, u"thermometer"_s},
        {u"fresh_produce"_s, u"eco"_s},  {u"frozen"_s, u"snowflake"_s},    {u"bakery"_s, u"house"_s},
        {u"beverage"_s, u"drop"_s},      {u"meat"_s, u"house"_s},          {u"dry_goods"_s, u"box"_s},
        {u"specialty"_s, u"star"_s}};
    // Ids are lowered before the lookup, so new keys must be lower case; an unknown id gets the
    // box.
    return icons.value(typeId.toLower(), u"box"_s);
}

QString AuctionSheetRules::vehicleIcon(const VehicleRecord &vehicle)
{
    const QString text = vehicle.vehicleMake().value_or(QString()).toLower() + u' '
        + vehicle.vehicleModel().value_or(QString()).toLower();
    // Words match anywhere in make and model, and the first group that fits wins, so order
    // matters: "Motorbike" holds both "bike" and "moto" and gets "person".
    const auto has = [&](std::initializer_list<QStringView> words) {
        return std::any_of(words.begin(), words.end(), [&](QStringView word) { return text.contains(word); });
    };
    if (has({u"bike", u"bicycle"}))
        return u"person"_s;
    if (has({u"moto", u"scooter", u"vespa"}))
        return u"car"_s;
    if (has({u"van", u"sprinter", u"transit", u"transporter"}))
        return u"bus"_s;
    if (has({u"truck", u"lkw", u"lorry"}))
        return u"box"_s;
    return u"car"_s;
}

QString AuctionSheetRules::vehicleTitle(const VehicleRecord &vehicle)
{
    return (vehicle.vehicleMake().value_or(QString()) + u' ' + vehicle.vehicleModel().value_or(QString())).trimmed();
}

QString AuctionSheetRules::submittedText(const QString &createdAt)
{
    QDateTime at = QDateTime::fromString(createdAt, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(createdAt, Qt::ISODate);
    if (!at.isValid())
        return createdAt;
    // The time as written: a "Z" or offset is not turned into local time.
    const QDateTime written(at.date(), at.time(), Qt::UTC);
    // The hour is not padded, the minute is: "2024-03-07T09:05:00Z" ends in "9:05".
    return AppSettings::instance().formatDate(written) + u' ' + QString::number(written.time().hour()) + u':'
        + QString::number(written.time().minute()).rightJustified(2, u'0');
}

QList<AuctionSheetRules::BidRow> AuctionSheetRules::ownBidRows(const QJsonObject &myBid, const QList<VehicleRecord> &vehicles)
{
    const AppSettings &settings = AppSettings::instance();
    QList<BidRow> rows;
    // This row is added even when the bid has no amount; the rows after it appear only when their
    // value is there.
    rows.append({u"dollar"_s, u"bidAmount"_s, u"Bid Amount"_s,
                 settings.formatCurrency(MapRules::toDouble(myBid.value("bid_amount"_L1)))});
    const double cleaning = MapRules::toDouble(myBid.value("cleaning_certificate_price"_L1));
    if (cleaning > 0)
        rows.append({u"shield"_s, u"cleaningCertificate"_s, u"Cleaning Certificate"_s, settings.formatCurrency(cleaning)});
    if (const std::optional<QString> section = Json::text(myBid, {u"section_name"}))
        rows.append({u"grid"_s, u"section"_s, u"Section"_s, *section});
    const QJsonValue vehicleId = myBid.value("vehicle_id"_L1);
    if (!vehicleId.isUndefined() && !vehicleId.isNull()) {
        for (const VehicleRecord &vehicle : vehicles) {
            // Ids are compared as JSON values, so the number 7 does not match the text "7".
            // Without a match the row is left out.
            if (vehicle.idValue() == vehicleId) {
                rows.append({u"box"_s, u"vehicle"_s, u"Vehicle"_s, vehicleTitle(vehicle)});
                break;
            }
        }
    }
    if (const std::optional<QString> eta = Json::text(myBid, {u"estimated_delivery_time"}))
        rows.append({u"clock"_s, u"estDelivery"_s, u"Est Delivery"_s, *eta});
    if (const std::optional<QString> created = Json::text(myBid, {u"created_at"}))
        rows.append({u"clock"_s, u"submitted"_s, u"Submitted"_s, submittedText(*created)});
    return rows;
}

QString AuctionSheetRules::bidStatusChip(const QJsonObject &myBid, const QString &pendingText)
{
    // The upper-casing covers `pendingText` too, so both sources look alike.
    return Json::string(myBid, {u"status"}).value_or(pendingText).toUpper();
}
