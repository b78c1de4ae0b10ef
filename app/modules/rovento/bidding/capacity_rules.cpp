/*
 * Decides whether an auction's load fits the chosen section of a vehicle. The order's unit selects
 * payload or cargo volume, the section's share scales that capacity, and both sides are turned
 * into base units before they are compared. The figures for display are converted separately to
 * the user's units, so the display setting has no influence on the verdict.
 */
#include "modules/rovento/bidding/capacity_rules.h"

#include "core/json/json_fields.h"
#include "modules/rovento/map/map_rules.h"

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

int CapacityRules::sectionShare(const QList<QJsonObject> &sections, std::optional<int> index)
{
    // Without a valid section the whole vehicle counts.
    if (!index || *index < 0 || *index >= sections.size())
        return 100;
    // Cutting 33.9 to 33 keeps the section from being credited with more room than it has.
    return int(std::trunc(VehicleRecord::sectionShare(sections.at(*index), sections.size())));
}

CapacityRules::Check CapacityRules::check(const QJsonObject &auction, const VehicleRecord &vehicle,
                                          const QList<QJsonObject> &sections, std::optional<int> index, bool imperial)
{
    Check result;
    if (index && *index >= 0 && *index < sections.size())
        result.sectionName = Json::text(sections.at(*index), {u"name"}).value_or(QString());
    result.share = sectionShare(sections, index);
    const double quantity = MapRules::toDouble(auction.value("total_quantity"_L1));
    const QString unit = Json::text(auction, {u"quantity_unit"}).value_or(u"t"_s);
    result.orderUnit = unit;
    result.volume = LoadUnits::isVolumeUnit(unit);
    // Defaults differ by side: a vehicle without units is read as lbs and ft³, an order without
    // one as t.
    const QString payloadUnit = Json::text(vehicle.fields(), {u"payload_unit"}).value_or(u"lbs"_s);
    const QString cargoUnit = Json::text(vehicle.fields(), {u"cargo_unit"}).value_or(u"ft³"_s);
    const double payload = MapRules::toDouble(vehicle.value(u"payload_capacity"));
    const double cargo = MapRules::toDouble(vehicle.value(u"cargo_capacity"));
    const double capacity = result.volume ? cargo : payload;
    const QString capacityUnit = result.volume ? cargoUnit : payloadUnit;
    // Uses the whole-number share that is also shown: 40 % of 20000 gives 8000.
    const double sectionCapacity = capacity * result.share / 100.0;

    result.order = LoadUnits::convertToUserUnit(unit, quantity, imperial);
    result.section = LoadUnits::convertToUserUnit(capacityUnit, sectionCapacity, imperial);
    result.secondaryCapacity = result.volume ? payload : cargo;
    result.secondary = LoadUnits::convertToUserUnit(result.volume ? payloadUnit : cargoUnit,
                                                    result.secondaryCapacity * result.share / 100.0, imperial);
    result.unitsDiffer = unit.trimmed().toLower() != capacityUnit.trimmed().toLower();

    const std::optional<double> orderBase = LoadUnits::knownBaseValue(unit, quantity);
    const std::optional<double> sectionBase = LoadUnits::knownBaseValue(capacityUnit, sectionCapacity);
    // Leaves early with the order and section amounts filled in, but with load percent and
    // difference at their defaults.
    if (!orderBase || !sectionBase || !std::isfinite(*orderBase) || !std::isfinite(*sectionBase)) {
        result.verdict = Verdict::CannotCheck;
        return result;
    }
    result.verdict = *orderBase <= *sectionBase ? Verdict::Fits : Verdict::DoesNotFit;
    // An order of 6000 against 8000 gives 75; the cap at 999 bounds the figure for a tiny section.
    result.loadPercent = *sectionBase > 0 ? std::clamp(*orderBase / *sectionBase * 100.0, 0.0, 999.0) : 0.0;
    const double factor = *sectionBase > 0 ? sectionCapacity / *sectionBase : 1.0;
    // The factor brings the order from base units into the capacity's unit: for a section of 2 t,
    // or 2000 kg, it is 0.001, so 1500 kg becomes 1.5 and the difference is 0.5 t. The sign is
    // dropped because the verdict already says whether this is room left or excess.
    result.difference = LoadUnits::convertToUserUnit(capacityUnit, std::abs(sectionCapacity - *orderBase * factor), imperial);
    return result;
}
