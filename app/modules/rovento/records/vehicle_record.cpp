/*
 * Reads a vehicle from the JSON object it arrived in, converting a field each time it is asked
 * for. The accessors lean on a few helpers that settle recurring questions: a second spelling of a
 * key, a number sent as text, and a section list sent either as an array or as JSON text. Absent
 * and unreadable fields mostly come back as nothing, which leaves the default to the caller. The
 * static list reader wraps each object of a reply in a record without checking its fields.
 */
#include "modules/rovento/records/vehicle_record.h"

#include "core/json/json_fields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cmath>

namespace {

// Entries that are no objects are dropped, so positions may shift: [{}, 5, {}] gives two objects,
// the second of which was third in the array.
QList<QJsonObject> objectsOf(const QJsonArray &array)
{
    QList<QJsonObject> objects;
    objects.reserve(array.size());
    for (const QJsonValue &entry : array) {
        if (entry.isObject())
            objects.append(entry.toObject());
    }
    return objects;
}

// A non-empty text under `key`, else under `alias`.
std::optional<QString> vehicleTextWithAlias(const QJsonObject &fields, QStringView key, QStringView alias)
{
    for (QStringView name : {key, alias}) {
        // The keys are asked one at a time so that an empty text does not end the search:
        // `license_plate` "" with `licensePlate` "7ABC" gives "7ABC".
        if (std::optional<QString> text = Json::text(fields, {name}); text && !text->isEmpty())
            return text;
    }
    return std::nullopt;
}

std::optional<QJsonArray> vehicleSectionArray(const QJsonValue &sections)
{
    if (sections.isArray())
        return sections.toArray();
    if (sections.isString()) {
        // Text that is not valid JSON gives a null document, which is no array, so it ends as
        // nothing just like a JSON object would.
        const QJsonDocument decoded = QJsonDocument::fromJson(sections.toString().toUtf8());
        if (decoded.isArray())
            return decoded.array();
    }
    return std::nullopt;
}

// A number, or text that holds one; nothing otherwise.
std::optional<double> numberOrText(const QJsonObject &fields, QStringView key)
{
    const std::optional<QJsonValue> value = Json::value(fields, {key});
    return value ? Json::asNumber(*value) : std::nullopt;
}

} // namespace

QJsonValue VehicleRecord::idValue() const
{
    // Null is mapped to undefined so that sameVehicle() needs a single test for a missing id.
    const QJsonValue id = m_fields.value(QLatin1String("id"));
    return id.isNull() ? QJsonValue(QJsonValue::Undefined) : id;
}

QString VehicleRecord::idText() const
{
    return Json::text(m_fields, {u"id"}).value_or(QString());
}

bool VehicleRecord::sameVehicle(const VehicleRecord &other) const
{
    // Two records without an id are never the same vehicle. QJsonValue compares types too, so the
    // ids 5 and "5" do not match.
    const QJsonValue mine = idValue();
    return !mine.isUndefined() && mine == other.idValue();
}

// Also serves entries that carry only `vehicle_id`, a key that idText() and sameVehicle() do not
// look at.
QString VehicleRecord::idOrVehicleIdText() const
{
    return Json::text(m_fields, {u"id", u"vehicle_id"}).value_or(QString());
}

bool VehicleRecord::flagSet(const QJsonValue &value)
{
    // Exactly 1, true and "1" count as set. A missing value, 2 and the text "true" all read as not
    // set.
    return (value.isDouble() && value.toDouble() == 1) || (value.isBool() && value.toBool())
        || (value.isString() && value.toString() == u"1");
}

bool VehicleRecord::isPrimary() const
{
    return flag(u"is_primary_vehicle");
}

bool VehicleRecord::sectionalLoadingEnabled() const
{
    // The dashboard and the map read this flag strictly: the text "1" does not switch it on.
    const QJsonValue flag = m_fields.value(QLatin1String("sectional_loading_enabled"));
    return (flag.isDouble() && flag.toDouble() == 1) || (flag.isBool() && flag.toBool());
}

std::optional<qint64> VehicleRecord::numberOfSections() const
{
    // A missing count and one that cannot be read both give nothing, so callers cannot tell them
    // apart.
    const std::optional<QJsonValue> count = Json::value(m_fields, {u"number_of_sections"});
    return count ? Json::asCount(*count) : std::nullopt;
}

// These accessors look at one key only. The variants ending in WithAlias accept a second spelling
// and skip empty texts, so the two groups can differ for the same record.
std::optional<QString> VehicleRecord::vehicleMake() const { return Json::text(m_fields, {u"vehicle_make"}); }
std::optional<QString> VehicleRecord::vehicleModel() const { return Json::text(m_fields, {u"vehicle_model"}); }
std::optional<QString> VehicleRecord::vehicleYear() const { return Json::text(m_fields, {u"vehicle_year"}); }
std::optional<QString> VehicleRecord::licensePlate() const { return Json::text(m_fields, {u"license_plate"}); }
std::optional<QString> VehicleRecord::vehicleType() const { return Json::text(m_fields, {u"vehicle_type"}); }
std::optional<QString> VehicleRecord::make() const { return Json::text(m_fields, {u"make"}); }
std::optional<QString> VehicleRecord::model() const { return Json::text(m_fields, {u"model"}); }
std::optional<QString> VehicleRecord::makeWithAlias() const { return vehicleTextWithAlias(m_fields, u"vehicle_make", u"make"); }
std::optional<QString> VehicleRecord::modelWithAlias() const { return vehicleTextWithAlias(m_fields, u"vehicle_model", u"model"); }
std::optional<QString> VehicleRecord::yearWithAlias() const { return vehicleTextWithAlias(m_fields, u"vehicle_year", u"year"); }
std::optional<QString> VehicleRecord::plateWithAlias() const
{
    return vehicleTextWithAlias(m_fields, u"license_plate", u"licensePlate");
}
std::optional<QString> VehicleRecord::typeWithAlias() const { return vehicleTextWithAlias(m_fields, u"vehicle_type", u"vehicleType"); }

// This and the next three accessors take the same two spellings as VehicleBody::make, but prefer
// the snake case one, while the body prefers camel case.
std::optional<QString> VehicleRecord::frontLicensePlatePhoto() const
{
    return vehicleTextWithAlias(m_fields, u"front_license_plate_photo", u"frontLicensePlatePhoto");
}

std::optional<QString> VehicleRecord::rearLicensePlatePhoto() const
{
    return vehicleTextWithAlias(m_fields, u"rear_license_plate_photo", u"rearLicensePlatePhoto");
}

std::optional<QString> VehicleRecord::vehicleRegistrationImageUrl() const
{
    return vehicleTextWithAlias(m_fields, u"vehicle_registration_image_url", u"vehicleRegistrationImageUrl");
}

std::optional<QString> VehicleRecord::insuranceProofImageUrl() const
{
    return vehicleTextWithAlias(m_fields, u"insurance_proof_image_url", u"insuranceProofImageUrl");
}

// Text has to be accepted here because VehicleBody::make sends capacities as text such as "500.0".
std::optional<double> VehicleRecord::cargoCapacity() const { return numberOrText(m_fields, u"cargo_capacity"); }
std::optional<double> VehicleRecord::payloadCapacity() const { return numberOrText(m_fields, u"payload_capacity"); }
std::optional<QString> VehicleRecord::payloadUnit() const { return Json::text(m_fields, {u"payload_unit"}); }
std::optional<QString> VehicleRecord::cargoUnit() const { return Json::text(m_fields, {u"cargo_unit"}); }

std::optional<double> VehicleRecord::averageFuelConsumption() const
{
    return numberOrText(m_fields, u"average_fuel_consumption");
}

std::optional<QString> VehicleRecord::fuelConsumptionUnit() const
{
    return Json::text(m_fields, {u"fuel_consumption_unit"});
}

QList<QJsonObject> VehicleRecord::sections() const
{
    // An unreadable list and an empty one both give no sections; hasSectionList() tells them
    // apart.
    const std::optional<QJsonArray> sections = vehicleSectionArray(m_fields.value(QLatin1String("vehicle_sections")));
    return sections ? objectsOf(*sections) : QList<QJsonObject>();
}

bool VehicleRecord::hasSectionList() const
{
    // True for an empty list as well, whether it came as an array or as the text "[]".
    return vehicleSectionArray(m_fields.value(QLatin1String("vehicle_sections"))).has_value();
}

double VehicleRecord::sectionShare(const QJsonObject &section, qsizetype sectionCount)
{
    // Four sections give 25 each. A count of zero or less gives 100, which also avoids dividing by
    // zero.
    const double equalShare = sectionCount > 0 ? 100.0 / double(sectionCount) : 100.0;
    std::optional<double> share = numberOrText(section, u"percentage");
    // The second key is consulted when `percentage` is missing and also when it holds no number.
    if (!share)
        share = numberOrText(section, u"size_percentage");
    // This must come before the clamp, which would let NaN through because its comparisons with
    // NaN are false. An infinite share gets the equal share instead of 100.
    if (!share || !std::isfinite(*share))
        return equalShare;
    // Each share is limited on its own, 130 to 100 and -5 to 0; nothing here makes the shares of a
    // vehicle add up to 100.
    return std::clamp(*share, 0.0, 100.0);
}

QList<VehicleRecord> VehicleRecord::listFromReply(const QJsonObject &reply, bool acceptData)
{
    // An empty `vehicles` list is already an answer, so `data` is tried only when there is no such
    // list and the caller allows it.
    std::optional<QJsonArray> list = Json::array(reply, {u"vehicles"});
    if (!list && acceptData)
        list = Json::array(reply, {u"data"});
    QList<VehicleRecord> vehicles;
    // A reply without a list gives the same empty result as one that lists no vehicles.
    if (!list)
        return vehicles;
    for (const QJsonObject &entry : objectsOf(*list))
        vehicles.append(VehicleRecord(entry));
    return vehicles;
}
