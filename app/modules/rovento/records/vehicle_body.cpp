/*
 * Builds the ordered body for saving a vehicle from a map whose keys may be camel case or snake
 * case. Most values are looked up under both spellings and copied with their type unchanged, or
 * replaced by a default. The year, the capacities, the dimensions and the temperatures are parsed
 * first and written as text. An unreadable value is handled differently by group: the year takes
 * the context's year, a capacity is sent as null, and a dimension or temperature is left out. The
 * user id and the primary flag come from the context alone.
 */
#include "modules/rovento/records/vehicle_body.h"

#include "core/json/json_fields.h"

#include <QLocale>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// The value under `camel`, else under `snake`; null counts as absent.
std::optional<QJsonValue> bodySource(const QJsonObject &map, QStringView camel, QStringView snake)
{
    // An empty `snake` marks a field with a single spelling, such as `vin`, and keeps an empty key
    // out of the lookup.
    if (snake.isEmpty())
        return Json::value(map, {camel});
    return Json::value(map, {camel, snake});
}

Json::OrderedValue bodyValueOr(const QJsonObject &map, QStringView camel, QStringView snake, Json::OrderedValue fallback)
{
    // The value is handed on without conversion; the fallback replaces only an absent one, not one
    // of an unexpected type.
    const std::optional<QJsonValue> value = bodySource(map, camel, snake);
    return value ? Json::OrderedValue(*value) : fallback;
}

// The first of the two keys whose value reads as a number.
std::optional<double> bodyNumber(const QJsonObject &map, QStringView camel, QStringView snake)
{
    // Unlike in bodySource, an unreadable camel case value does not hide the other spelling:
    // `cargoCapacity` "big" with `cargo_capacity` 500 gives 500.
    for (QStringView key : {camel, snake}) {
        if (std::optional<double> number = VehicleBody::readNumber(map.value(key)))
            return number;
    }
    return std::nullopt;
}

std::optional<qint64> bodyWholeNumber(const QJsonValue &value)
{
    // Going through text lets 2020 and " 2020 " read alike, while "2020.5" is refused rather than
    // rounded.
    const std::optional<QString> text = Json::asText(value);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 whole = text->trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(whole) : std::nullopt;
}

} // namespace

namespace VehicleBody {

std::optional<double> readNumber(const QJsonValue &value)
{
    std::optional<double> number;
    if (value.isDouble()) {
        number = value.toDouble();
    } else if (value.isString()) {
        bool ok = false;
        const double parsed = value.toString().trimmed().toDouble(&ok);
        if (ok)
            number = parsed;
    }
    // The texts "inf" and "nan" parse successfully, so the check has to come after parsing.
    if (number && !std::isfinite(*number))
        return std::nullopt;
    return number;
}

QString decimalText(double value)
{
    if (!std::isfinite(value))
        return {};
    if (value == 0)
        value = 0; // no "-0.0"
    // The 'f' format never uses an exponent. That matters for the next step, which looks for a
    // point and would otherwise append ".0" to something like "1e+21".
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(u'.'))
        text += u".0"_s;
    return text;
}

Json::Ordered make(const QJsonObject &map, const Context &context)
{
    Json::Ordered body;
    body.insert(u"user_id"_s, context.userId);
    body.insert(u"vehicle_make"_s, bodyValueOr(map, u"vehicleMake", u"vehicle_make", nullptr));
    body.insert(u"vehicle_model"_s, bodyValueOr(map, u"vehicleModel", u"vehicle_model", nullptr));

    // The context's year stands unless a key holds a whole number. The loop stops at the first
    // that does: `vehicleYear` "abc" with `vehicle_year` 2019 sends "2019".
    qint64 year = context.currentYear;
    for (QStringView key : {u"vehicleYear", u"vehicle_year"}) {
        if (const std::optional<qint64> whole = bodyWholeNumber(map.value(key))) {
            year = *whole;
            break;
        }
    }
    body.insert(u"vehicle_year"_s, QString::number(year));
    body.insert(u"license_plate"_s, bodyValueOr(map, u"licensePlate", u"license_plate", QString()));
    body.insert(u"vin"_s, bodyValueOr(map, u"vin", {}, QString()));

    // Capacities are sent as decimal text, so 500 becomes "500.0". Without a readable number the
    // key is still sent, with null.
    const auto capacity = [&](QStringView camel, QStringView snake) -> Json::OrderedValue {
        const std::optional<double> number = bodyNumber(map, camel, snake);
        return number ? Json::OrderedValue(decimalText(*number)) : Json::OrderedValue(nullptr);
    };
    body.insert(u"cargo_capacity"_s, capacity(u"cargoCapacity", u"cargo_capacity"));
    body.insert(u"cargo_unit"_s, bodyValueOr(map, u"cargoUnit", u"cargo_unit", u"ft³"_s));
    body.insert(u"payload_capacity"_s, capacity(u"payloadCapacity", u"payload_capacity"));
    body.insert(u"payload_unit"_s, bodyValueOr(map, u"payloadUnit", u"payload_unit", u"lbs"_s));
    // The camel case key here is `usaState`, not a camel case form of `license_state`.
    body.insert(u"license_state"_s, bodyValueOr(map, u"usaState", u"license_state", u"CA"_s));
    // English in every language: the backend and the other readers compare English names.
    body.insert(u"country"_s, bodyValueOr(map, u"country", {}, u"United States"_s));
    body.insert(u"front_license_plate_photo"_s,
                bodyValueOr(map, u"frontLicensePlatePhoto", u"front_license_plate_photo", nullptr));
    body.insert(u"rear_license_plate_photo"_s,
                bodyValueOr(map, u"rearLicensePlatePhoto", u"rear_license_plate_photo", nullptr));
    body.insert(u"vehicle_registration_image_url"_s,
                bodyValueOr(map, u"vehicleRegistrationImageUrl", u"vehicle_registration_image_url", nullptr));
    body.insert(u"insurance_proof_image_url"_s,
                bodyValueOr(map, u"insuranceProofImageUrl", u"insurance_proof_image_url", nullptr));

    // Unlike `capacity`, this leaves the key out when neither spelling holds a number. The output
    // key is the camel case one even if the value came from the snake case key.
    const auto optionalNumber = [&](const QString &camel, QStringView snake) {
        if (const std::optional<double> number = bodyNumber(map, camel, snake))
            body.insert(camel, decimalText(*number));
    };
    optionalNumber(u"cargoLength"_s, u"cargo_length");
    optionalNumber(u"cargoWidth"_s, u"cargo_width");
    optionalNumber(u"cargoHeight"_s, u"cargo_height");
    // The unit is sent even when all three dimensions were left out; the same holds for the
    // temperature unit below.
    body.insert(u"dimensionUnit"_s, bodyValueOr(map, u"dimensionUnit", u"dimension_unit", u"ft"_s));
    optionalNumber(u"minTemperature"_s, u"min_temperature");
    optionalNumber(u"maxTemperature"_s, u"max_temperature");
    body.insert(u"temperatureUnit"_s, bodyValueOr(map, u"temperatureUnit", u"temperature_unit", u"°C"_s));
    // Only the default of these flags is the number 0. A value in the map goes on as it is, so a
    // JSON true is not turned into 1.
    body.insert(u"isFoodSafe"_s, bodyValueOr(map, u"isFoodSafe", u"is_food_safe", 0));
    body.insert(u"hasHazmatCertification"_s, bodyValueOr(map, u"hasHazmatCertification", u"has_hazmat_certification", 0));
    body.insert(u"hasCargoInsurance"_s, bodyValueOr(map, u"hasCargoInsurance", u"has_cargo_insurance", 0));
    body.insert(u"hazmatCertificateUrl"_s, bodyValueOr(map, u"hazmatCertificateUrl", u"hazmat_certificate_url", nullptr));
    body.insert(u"cargoInsuranceCertificateUrl"_s,
                bodyValueOr(map, u"cargoInsuranceCertificateUrl", u"cargo_insurance_certificate_url", nullptr));
    body.insert(u"vehicleType"_s, bodyValueOr(map, u"vehicleType", u"vehicle_type", nullptr));
    // Not parsed like the capacities: a number stays a number and a text stays a text.
    body.insert(u"averageFuelConsumption"_s,
                bodyValueOr(map, u"averageFuelConsumption", u"average_fuel_consumption", nullptr));
    body.insert(u"fuelConsumptionUnit"_s, bodyValueOr(map, u"fuelConsumptionUnit", u"fuel_consumption_unit", u"MPG"_s));
    body.insert(u"sectionalLoadingEnabled"_s,
                bodyValueOr(map, u"sectionalLoadingEnabled", u"sectional_loading_enabled", 0));
    body.insert(u"numberOfSections"_s, bodyValueOr(map, u"numberOfSections", u"number_of_sections", 1));
    // Copied in whichever form the map has it, a list or a JSON text; VehicleRecord::sections()
    // reads both.
    body.insert(u"vehicleSections"_s, bodyValueOr(map, u"vehicleSections", u"vehicle_sections", nullptr));
    // Any `is_primary_vehicle` in the map is ignored, so a caller that wants to keep the flag must
    // set it in the context.
    body.insert(u"is_primary_vehicle"_s, context.primary ? 1 : 0);
    return body;
}

} // namespace VehicleBody
