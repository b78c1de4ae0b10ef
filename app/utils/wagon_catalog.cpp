/*
 * Maps wagon type ids to broader groups and to translated labels. Both public functions first trim
 * the id and put it in lower case, because the tables hold their ids in that form. A label is
 * looked for in order: the id's own entry in the catalog, then two groups that have a label here,
 * then words made from the id itself. The tables are built on first use and kept for the life of
 * the process.
 */
#include "utils/wagon_catalog.h"

#include "shared/constants/wagon_types.h"
#include "shared/services/app_localizations.h"

#include <QHash>
#include <QLocale>

namespace {

using namespace Qt::Literals::StringLiterals;

const QHash<QString, QString> &groupOfId()
{
    static const QHash<QString, QString> groups = [] {
        // Group, then its specific ids separated by blanks.
        const std::pair<QLatin1StringView, QLatin1StringView> table[] = {
            {"grain"_L1, "grain_tipper grain_tanker"_L1},
            {"oil"_L1, "vegetable_oil bitumen_tanker"_L1},
            {"liquid_food"_L1, "milk_tanker dairy_transport food_tanker"_L1},
            {"meat"_L1, "charcuterie_delicatessen poultry_transport"_L1},
            {"temperature_controlled"_L1, "fish_seafood cheese_transport eggs_transport pharma_healthcare"_L1},
            {"dry_bulk"_L1, "coffee_tea wine_alcohol honey_jam nuts_seeds silo_trailer cement_silo powder_tanker"_L1},
            {"specialty"_L1, "chocolate_confectionery spices_herbs meal_prep_catering organic_bio kosher_halal "
                             "adr_general adr_tanker fuel_tanker chemical_tanker gas_tanker explosives_transport "
                             "flammable_liquids corrosive_materials hazardous_waste"_L1},
            {"dry_goods"_L1, "pet_food box_truck curtain_sider flatbed drop_deck low_loader container_chassis "
                             "swap_body mega_trailer car_carrier livestock moving_floor side_loader crane_truck "
                             "panel_van"_L1},
            {"refrigerated"_L1, "food_safe cold_chain"_L1},   // two older ids outside the catalog
        };
        QHash<QString, QString> map;
        for (const auto &[group, ids] : table) {
            // The table is turned round here, so that "milk_tanker" leads to "liquid_food". Keep
            // exactly one blank between ids, also where a literal continues on the next line:
            // split keeps empty parts, so a double blank would put the empty id into that group.
            // An id listed twice would end up in the later group.
            for (const QString &id : QString(ids).split(u' '))
                map.insert(id, group);
        }
        return map;
    }();
    return groups;
}

// Catalog types whose label key is not their id in lower camel case.
const QHash<QString, QString> &labelKeyExceptions()
{
    // Without its entry here "oil" would be looked up as "oil" instead of "oilTanker". An id whose
    // camel case form is already its key needs no entry.
    static const QHash<QString, QString> keys{
        {QStringLiteral("grain_tipper"), QStringLiteral("grainHopper")},
        {QStringLiteral("oil"), QStringLiteral("oilTanker")},
        {QStringLiteral("vegetable_oil"), QStringLiteral("vegetableOilTanker")},
        {QStringLiteral("liquid_food"), QStringLiteral("liquidFoodTanker")},
        {QStringLiteral("meat"), QStringLiteral("meatTransport")},
        {QStringLiteral("refrigerated"), QStringLiteral("refrigeratedTruck")},
        {QStringLiteral("frozen"), QStringLiteral("frozenTransport")},
        {QStringLiteral("fresh_produce"), QStringLiteral("freshProduceVan")},
        {QStringLiteral("bakery"), QStringLiteral("bakeryTruck")},
        {QStringLiteral("beverage"), QStringLiteral("beverageCarrier")},
        {QStringLiteral("dry_bulk"), QStringLiteral("dryBulkCarrier")},
        {QStringLiteral("dry_goods"), QStringLiteral("dryGoodsVan")},
        {QStringLiteral("specialty"), QStringLiteral("specialtyFoodTransport")},
    };
    return keys;
}

QString lowerCamelCase(const QString &snake)
{
    QString key;
    bool upper = false;
    for (QChar c : snake) {
        // The underscore is dropped and only marks the next letter: "box_truck" becomes
        // "boxTruck".
        if (c == u'_') {
            upper = true;
            continue;
        }
        key += upper ? c.toUpper() : c;
        upper = false;
    }
    return key;
}

QString translated(const AppLocalizations *lookup, const QString &key)
{
    static const AppLocalizations english{QLocale(QLocale::English, QLocale::UnitedStates)};
    return (lookup ? lookup : &english)->tr(key);
}

} // namespace

QString normalizeWagonTypeId(const QString &id)
{
    const QString cleaned = id.trimmed().toLower();
    // An id missing from the table is its own default. Group names are not listed as ids, so
    // normalizing a group again leaves it unchanged.
    return groupOfId().value(cleaned, cleaned);
}

QString wagonLabelFromType(const QString &id, const AppLocalizations *lookup)
{
    const QString cleaned = id.trimmed().toLower();
    // The catalog is asked before the group, so a specific type keeps its own label instead of
    // taking the one of its group.
    if (WagonTypesCatalog::contains(cleaned))
        return translated(lookup, labelKeyExceptions().value(cleaned, lowerCamelCase(cleaned)));
    const QString group = normalizeWagonTypeId(cleaned);
    if (group == u"grain")
        return translated(lookup, QStringLiteral("grainHopper"));
    // An id such as "cold_chain" gets here when the catalog does not hold it. Ids of the groups
    // not tested here fall through to their own words, and the group is not used for them.
    if (group == u"refrigerated")
        return translated(lookup, QStringLiteral("refrigeratedTruck"));
    if (cleaned.isEmpty())
        return {};
    return wagonIdWords(cleaned);
}
