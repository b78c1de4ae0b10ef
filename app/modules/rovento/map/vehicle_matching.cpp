/*
 * Decides by text comparison whether a vehicle can take a wagon type. A wanted type is first
 * compared with the vehicle's own type, then its label and finally its keywords are searched in
 * the vehicle's lower-case text, and the first hit settles it. The keywords come from a constant
 * table; a type without a row there is led to one by its first word or by an ordered list of word
 * tests. Nothing here keeps state between calls apart from that table, which is built once.
 */
#include "modules/rovento/map/vehicle_matching.h"

#include <QHash>

using namespace Qt::Literals::StringLiterals;

namespace {

// Built on the first call and then shared by reference. Keywords must stay in lower case, because
// they are searched in text that was lowered beforehand.
const QHash<QString, QStringList> &wagonKeywordRows()
{
    static const QHash<QString, QStringList> rows{
        {u"grain"_s, {u"grain"_s, u"hopper"_s, u"bulk"_s, u"dry bulk"_s, u"timpte"_s, u"cornhusker"_s, u"benson"_s, u"fruehauf"_s}},
        {u"oil"_s, {u"tanker"_s, u"tank"_s, u"polar"_s, u"walker"_s, u"heil"_s, u"brenner"_s, u"tremcar"_s, u"oil"_s}},
        {u"refrigerated"_s, {u"reefer"_s, u"refriger"_s, u"thermo"_s, u"carrier"_s, u"cold"_s, u"sprinter"_s, u"transit"_s,
                             u"food_safe"_s, u"food safe"_s}},
        {u"liquid_food"_s, {u"tanker"_s, u"tank"_s, u"polar"_s, u"walker"_s, u"sanitary"_s, u"food grade"_s, u"milk"_s,
                            u"beverage"_s}},
        {u"dry_bulk"_s, {u"hopper"_s, u"bulk"_s, u"timpte"_s, u"cornhusker"_s, u"grain"_s}},
        {u"dry_goods"_s, {u"van"_s, u"transit"_s, u"sprinter"_s, u"delivery"_s, u"box"_s}},
        {u"temperature_controlled"_s, {u"thermo"_s, u"carrier"_s, u"reefer"_s, u"refriger"_s, u"slxi"_s, u"vector"_s}},
        {u"fresh_produce"_s, {u"reefer"_s, u"refriger"_s, u"sprinter"_s, u"transit"_s, u"cold"_s}},
        {u"frozen"_s, {u"reefer"_s, u"refriger"_s, u"thermo"_s, u"carrier"_s, u"frozen"_s, u"slxi"_s}},
        {u"bakery"_s, {u"transit"_s, u"sprinter"_s, u"van"_s, u"delivery"_s}},
        {u"beverage"_s, {u"tanker"_s, u"tank"_s, u"beverage"_s, u"transit"_s}},
        {u"meat"_s, {u"reefer"_s, u"refriger"_s, u"thermo"_s, u"cold"_s, u"meat"_s}},
        {u"specialty"_s, {u"van"_s, u"transit"_s, u"sprinter"_s, u"insulated"_s}},
    };
    return rows;
}

// The row the words of an unlisted type point to.
QString wagonRowByWords(const QString &type, const QString &head)
{
    const auto any = [&type](std::initializer_list<QLatin1StringView> words) {
        for (QLatin1StringView word : words) {
            if (type.contains(word))
                return true;
        }
        return false;
    };
    if (head == "dry"_L1 && type.contains("bulk"_L1))
        return u"dry_bulk"_s;
    if (head == "dry"_L1 && type.contains("good"_L1))
        return u"dry_goods"_s;
    if (type.contains("frozen"_L1))
        return u"frozen"_s;
    // Stands before the meat test, so "fresh_meat" is treated as fresh produce.
    if (any({"fresh"_L1, "produce"_L1, "catering"_L1}))
        return u"fresh_produce"_s;
    if (any({"temperature"_L1, "pharma"_L1, "healthcare"_L1}))
        return u"temperature_controlled"_s;
    // Stands before the grain test, which would otherwise claim "milk_powder" by its "powder".
    if (any({"milk"_L1, "dairy"_L1, "liquid_food"_L1}) || (type.contains("food"_L1) && type.contains("tank"_L1)))
        return u"liquid_food"_s;
    // "powder_tank" has to be caught here, ahead of the plain "powder" below. The "coil" exception
    // keeps "steel_coil" out; that one ends at "specialty".
    if (any({"vegetable_oil"_L1, "fuel_tanker"_L1, "bitumen"_L1, "chemical"_L1, "gas_tanker"_L1, "powder_tank"_L1})
        || (type.contains("oil"_L1) && !type.contains("coil"_L1)))
        return u"oil"_s;
    if (any({"grain"_L1, "silo"_L1, "cement_silo"_L1, "powder"_L1}))
        return u"grain"_s;
    if (any({"meat"_L1, "poultry"_L1, "fish"_L1, "seafood"_L1, "charcuterie"_L1, "cheese"_L1, "egg"_L1}))
        return u"meat"_s;
    // The underscore in "_tea" lets "black_tea" match but not "steam".
    if (any({"bakery"_L1, "chocolate"_L1, "honey"_L1, "jam"_L1, "coffee"_L1, "_tea"_L1}))
        return u"bakery"_s;
    if (any({"beverage"_L1, "wine"_L1, "alcohol"_L1}))
        return u"beverage"_s;
    if (any({"refriger"_L1, "reefer"_L1, "cold_chain"_L1, "food_safe"_L1}))
        return u"refrigerated"_s;
    if (any({"box_truck"_L1, "panel_van"_L1, "curtain"_L1, "flatbed"_L1, "container_chassis"_L1, "swap_body"_L1}))
        return u"dry_goods"_s;
    return u"specialty"_s;
}

} // namespace

namespace VehicleMatching {

QStringList keywordsForWagonType(const QString &wagonType)
{
    const QHash<QString, QStringList> &rows = wagonKeywordRows();
    // Only the lookup works on this cleaned form: " Oil " finds the row "oil".
    const QString type = wagonType.trimmed().toLower();
    if (type.isEmpty())
        return rows.value(u"refrigerated"_s);
    if (const auto row = rows.constFind(type); row != rows.cend())
        return *row;
    // "grain_hopper" has no row of its own, but its head "grain" has one, so the word tests aren't
    // reached.
    const QString head = type.section(u'_', 0, 0);
    if (const auto row = rows.constFind(head); row != rows.cend())
        return *row;
    return rows.value(wagonRowByWords(type, head));
}

QString vehicleText(const VehicleRecord &vehicle)
{
    return (vehicle.vehicleMake().value_or(QString()) + u' ' + vehicle.vehicleModel().value_or(QString()) + u' '
            + vehicle.vehicleType().value_or(QString()))
        .toLower();
}

// Goes from the strictest test to the loosest. The keyword test finds parts of words, so "tank"
// also hits "tanker".
bool vehicleMatchesWagonType(const VehicleRecord &vehicle, const QString &wanted)
{
    const QString text = vehicleText(vehicle);
    const QString wantedType = wanted.toLower();
    // Hyphens become underscores to meet the form of the wanted ids: "Dry-Bulk" equals "dry_bulk".
    const QString ownType = vehicle.vehicleType().value_or(QString()).toLower().replace(u'-', u'_').trimmed();
    // Without the empty check, a vehicle with no type would equal an empty wanted type and skip
    // the keywords.
    if (!ownType.isEmpty() && ownType == wantedType)
        return true;
    // "dry_bulk" is searched as "dry bulk". An empty label is left out because every text contains
    // the empty string.
    const QString label = QString(wantedType).replace(u'_', u' ');
    if (!label.isEmpty() && text.contains(label))
        return true;
    for (const QString &keyword : keywordsForWagonType(wanted)) {
        if (text.contains(keyword))
            return true;
    }
    return false;
}

std::optional<VehicleRecord> firstMatchingVehicle(const QList<VehicleRecord> &vehicles, const QString &wanted)
{
    for (const VehicleRecord &vehicle : vehicles) {
        if (vehicleMatchesWagonType(vehicle, wanted))
            return vehicle;
    }
    return std::nullopt;
}

} // namespace VehicleMatching
