// One of the driver's vehicles: an element of `vehicles` (or `data`) in the answer of
// `GET /api/rovento/vehicles/{id}`, kept as it arrived and read through the accessors below.
// Absent means missing or null everywhere. The dashboard, the order suggestions and the map's
// capacity check all read vehicles through this record.
//
// The vehicle list, the wizard's edit fill and the body builder read the other keys too, and
// with them the aliases older records carry (`make`, `year`, `licensePlate`, `vehicle_id`,
// `frontLicensePlatePhoto`, ...): each alias only counts when its main key is absent.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

class VehicleRecord {
public:
    VehicleRecord() = default;
    explicit VehicleRecord(QJsonObject fields) : m_fields(std::move(fields)) {}

    const QJsonObject &fields() const { return m_fields; }
    QJsonValue value(QStringView key) const { return m_fields.value(key); }

    // `id` as it arrived; undefined when absent.
    QJsonValue idValue() const;
    // `id` written as text, as it goes into paths; empty when absent.
    QString idText() const;
    // Vehicles are the same when their ids are equal (a number and a text of the same digits
    // are not). Two vehicles without an id are not the same.
    bool sameVehicle(const VehicleRecord &other) const;

    // `id`, else `vehicle_id`, as text: what a delete and the wizard's edit go by.
    QString idOrVehicleIdText() const;

    // The one reading of the record's flags: the number 1, true, or the text "1".
    static bool flagSet(const QJsonValue &value);
    bool flag(QStringView key) const { return flagSet(m_fields.value(key)); }

    // `is_primary_vehicle` is the number 1, true, or the text "1".
    bool isPrimary() const;
    // `sectional_loading_enabled` is the number 1 or true.
    bool sectionalLoadingEnabled() const;
    std::optional<qint64> numberOfSections() const;

    // Texts, or numbers written as text.
    std::optional<QString> vehicleMake() const;
    std::optional<QString> vehicleModel() const;
    std::optional<QString> vehicleYear() const;
    std::optional<QString> licensePlate() const;
    // The wagon type id of the catalog, as sent.
    std::optional<QString> vehicleType() const;
    // `make` and `model`: the keys the order suggestion reads.
    std::optional<QString> make() const;
    std::optional<QString> model() const;

    // The same with the aliases the vehicle list and the edit fill accept.
    std::optional<QString> makeWithAlias() const;
    std::optional<QString> modelWithAlias() const;
    std::optional<QString> yearWithAlias() const;
    std::optional<QString> plateWithAlias() const;
    std::optional<QString> typeWithAlias() const;
    // The four pictures' stored URLs (empty texts count as none).
    std::optional<QString> frontLicensePlatePhoto() const;
    std::optional<QString> rearLicensePlatePhoto() const;
    std::optional<QString> vehicleRegistrationImageUrl() const;
    std::optional<QString> insuranceProofImageUrl() const;

    // A number, or text that holds one.
    std::optional<double> cargoCapacity() const;
    std::optional<double> payloadCapacity() const;
    std::optional<QString> payloadUnit() const;
    std::optional<QString> cargoUnit() const;
    std::optional<double> averageFuelConsumption() const;
    std::optional<QString> fuelConsumptionUnit() const;

    // `vehicle_sections`, front to rear: a list of section maps, or a text holding such a list
    // as JSON. Anything else, invalid JSON or a missing value give no sections; entries that
    // are not maps are left out.
    QList<QJsonObject> sections() const;
    // Whether `vehicle_sections` holds a list (or a text of one) at all, empty or not.
    bool hasSectionList() const;

    // A section's share of the cargo area in percent: its `percentage`, else its
    // `size_percentage`, else the equal share of `sectionCount` sections. Always finite and
    // within 0..100; each caller rounds it as it shows it.
    static double sectionShare(const QJsonObject &section, qsizetype sectionCount);

    // The vehicles of an answer: `vehicles`, else `data` when `acceptData`, else none; entries
    // that are not maps are left out.
    static QList<VehicleRecord> listFromReply(const QJsonObject &reply, bool acceptData);

private:
    QJsonObject m_fields;
};
