#include "modules/rovento/records/vehicle_record.h"

#include "core/json/json_fields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cmath>

namespace {

bool isNumberOne(const QJsonValue &value)
{
    return value.isDouble() && value.toDouble() == 1;
}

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

// A number, or text that holds one; nothing otherwise.
std::optional<double> numberOrText(const QJsonObject &fields, QStringView key)
{
    const std::optional<QJsonValue> value = Json::value(fields, {key});
    return value ? Json::asNumber(*value) : std::nullopt;
}

} // namespace

QJsonValue VehicleRecord::idValue() const
{
    const QJsonValue id = m_fields.value(QLatin1String("id"));
    return id.isNull() ? QJsonValue(QJsonValue::Undefined) : id;
}

QString VehicleRecord::idText() const
{
    return Json::text(m_fields, {u"id"}).value_or(QString());
}

bool VehicleRecord::sameVehicle(const VehicleRecord &other) const
{
    const QJsonValue mine = idValue();
    return !mine.isUndefined() && mine == other.idValue();
}

bool VehicleRecord::isPrimary() const
{
    const QJsonValue flag = m_fields.value(QLatin1String("is_primary_vehicle"));
    return isNumberOne(flag) || (flag.isBool() && flag.toBool()) || (flag.isString() && flag.toString() == u"1");
}

bool VehicleRecord::sectionalLoadingEnabled() const
{
    const QJsonValue flag = m_fields.value(QLatin1String("sectional_loading_enabled"));
    return isNumberOne(flag) || (flag.isBool() && flag.toBool());
}

std::optional<qint64> VehicleRecord::numberOfSections() const
{
    const std::optional<QJsonValue> count = Json::value(m_fields, {u"number_of_sections"});
    return count ? Json::asCount(*count) : std::nullopt;
}

std::optional<QString> VehicleRecord::vehicleMake() const { return Json::text(m_fields, {u"vehicle_make"}); }
std::optional<QString> VehicleRecord::vehicleModel() const { return Json::text(m_fields, {u"vehicle_model"}); }
std::optional<QString> VehicleRecord::vehicleYear() const { return Json::text(m_fields, {u"vehicle_year"}); }
std::optional<QString> VehicleRecord::licensePlate() const { return Json::text(m_fields, {u"license_plate"}); }
std::optional<QString> VehicleRecord::vehicleType() const { return Json::text(m_fields, {u"vehicle_type"}); }
std::optional<QString> VehicleRecord::make() const { return Json::text(m_fields, {u"make"}); }
std::optional<QString> VehicleRecord::model() const { return Json::text(m_fields, {u"model"}); }
std::optional<double> VehicleRecord::cargoCapacity() const { return numberOrText(m_fields, u"cargo_capacity"); }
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
    const QJsonValue sections = m_fields.value(QLatin1String("vehicle_sections"));
    if (sections.isArray())
        return objectsOf(sections.toArray());
    if (sections.isString()) {
        const QJsonDocument decoded = QJsonDocument::fromJson(sections.toString().toUtf8());
        if (decoded.isArray())
            return objectsOf(decoded.array());
    }
    return {};
}

double VehicleRecord::sectionShare(const QJsonObject &section, qsizetype sectionCount)
{
    const double equalShare = sectionCount > 0 ? 100.0 / double(sectionCount) : 100.0;
    std::optional<double> share = numberOrText(section, u"percentage");
    if (!share)
        share = numberOrText(section, u"size_percentage");
    if (!share || !std::isfinite(*share))
        return equalShare;
    return std::clamp(*share, 0.0, 100.0);
}

QList<VehicleRecord> VehicleRecord::listFromReply(const QJsonObject &reply, bool acceptData)
{
    std::optional<QJsonArray> list = Json::array(reply, {u"vehicles"});
    if (!list && acceptData)
        list = Json::array(reply, {u"data"});
    QList<VehicleRecord> vehicles;
    if (!list)
        return vehicles;
    for (const QJsonObject &entry : objectsOf(*list))
        vehicles.append(VehicleRecord(entry));
    return vehicles;
}
