/*
 * Holds the fixed table of vehicle types and derives their display texts. Names and descriptions
 * are looked up by translation key, first the type's older key if it has one, then a key built
 * from its id, and finally a text made from the id itself. The table and the views into it are
 * constant data, so the spans and pointers handed out stay valid for the whole run.
 */
#include "shared/constants/wagon_types.h"

#include "shared/services/app_localizations.h"

#include <algorithm>

namespace {

// The order here is the order callers receive from `options` and `localized`. The icons are string
// views because an emoji can take several UTF-16 units.
constexpr WagonTypeOption catalog[] = {
    {u"grain_tipper", u"🌾"}, {u"grain_tanker", u"🚛"}, {u"oil", u"🛢️"}, {u"vegetable_oil", u"🌻"},
    {u"liquid_food", u"🥛"}, {u"milk_tanker", u"🥛"}, {u"dairy_transport", u"🧈"}, {u"meat", u"🥩"},
    {u"poultry_transport", u"🐔"}, {u"charcuterie_delicatessen", u"🥓"}, {u"fish_seafood", u"🐟"},
    {u"cheese_transport", u"🧀"}, {u"eggs_transport", u"🥚"}, {u"refrigerated", u"❄️"}, {u"frozen", u"🧊"},
    {u"fresh_produce", u"🥬"}, {u"temperature_controlled", u"🌡️"}, {u"bakery", u"🍞"}, {u"beverage", u"🥤"},
    {u"coffee_tea", u"☕"}, {u"wine_alcohol", u"🍷"}, {u"chocolate_confectionery", u"🍫"}, {u"honey_jam", u"🍯"},
    {u"spices_herbs", u"🌶️"}, {u"nuts_seeds", u"🥜"}, {u"dry_bulk", u"📦"}, {u"dry_goods", u"📦"},
    {u"meal_prep_catering", u"🍱"}, {u"organic_bio", u"♻️"}, {u"kosher_halal", u"✡️"},
    {u"pharma_healthcare", u"⚕️"}, {u"pet_food", u"🐾"}, {u"specialty", u"⭐"}, {u"box_truck", u"🚚"},
    {u"panel_van", u"🚐"}, {u"curtain_sider", u"🧵"}, {u"flatbed", u"🛻"}, {u"drop_deck", u"⬇️"},
    {u"low_loader", u"🏗️"}, {u"container_chassis", u"📦"}, {u"swap_body", u"🔁"}, {u"mega_trailer", u"📐"},
    {u"car_carrier", u"🚗"}, {u"livestock", u"🐄"}, {u"moving_floor", u"↔️"}, {u"side_loader", u"↕️"},
    {u"crane_truck", u"🏗️"}, {u"silo_trailer", u"🏭"}, {u"cement_silo", u"🧱"}, {u"powder_tanker", u"🌫️"},
    {u"bitumen_tanker", u"🛣️"}, {u"food_tanker", u"🥣"}, {u"adr_general", u"☣️"}, {u"adr_tanker", u"🛢️"},
    {u"fuel_tanker", u"⛽"}, {u"chemical_tanker", u"🧪"}, {u"gas_tanker", u"🔥"},
    {u"explosives_transport", u"💥"}, {u"flammable_liquids", u"🧯"}, {u"corrosive_materials", u"⚗️"},
    {u"hazardous_waste", u"🗑️"},
};
// Adding or removing a type breaks the build until this number is changed too, along with the
// counts in the header's comments.
static_assert(std::size(catalog) == 61);

// The older types, whose name and description have translation keys of their own.
struct LegacyKeys {
    // Must equal an id of the catalog exactly, or the entry is never found. The two other fields
    // are complete keys, used without the "wagon_type_" prefixes.
    QStringView id;
    QStringView name;
    QStringView description;
};
constexpr LegacyKeys legacyTypes[] = {
    {u"grain_tipper", u"grainHopper", u"grainHopperDesc"},
    {u"oil", u"oilTanker", u"oilTankerDesc"},
    {u"liquid_food", u"liquidFoodTanker", u"liquidFoodTankerDesc"},
    {u"dry_bulk", u"dryBulkCarrier", u"dryBulkCarrierDesc"},
    {u"refrigerated", u"refrigeratedTruck", u"refrigeratedTruckDesc"},
    {u"meat", u"meatTransport", u"meatTransportDesc"},
    {u"specialty", u"specialtyFoodTransport", u"specialtyFoodTransportDesc"},
};

// Null means that the type has no older keys, which is the case for most of the catalog.
const LegacyKeys *legacyKeysOf(QStringView id)
{
    const auto found = std::find_if(std::begin(legacyTypes), std::end(legacyTypes),
                                    [id](const LegacyKeys &keys) { return keys.id == id; });
    return found == std::end(legacyTypes) ? nullptr : found;
}

// The readable form: the words of the trimmed id; an id of blanks and "_" only stays as it is.
QString humanize(const QString &id)
{
    // Underscores become blanks before the trimming, so outer ones vanish as well: "_swap_body_"
    // gives "Swap Body", while "___" would be left empty and is returned unchanged.
    const QString spaced = QString(id).replace(u'_', u' ').trimmed();
    return spaced.isEmpty() ? id : wagonIdWords(spaced);
}

// The translation of `key`; nothing when there is no lookup, no entry or an empty text.
QString translatedOrEmpty(const AppLocalizations *lookup, const QString &key)
{
    if (lookup == nullptr)
        return {};
    const QString text = lookup->tr(key);
    // Getting the key itself back counts as having no entry. An empty translation passes through
    // as empty, so callers need to test only for that.
    return text == key ? QString() : text;
}

// For "oil" this tries "oilTanker", then "wagon_type_name_oil", then falls back to "Oil". A
// missing older key therefore does not end the search.
QString nameOf(const QString &id, const AppLocalizations *lookup)
{
    if (const LegacyKeys *legacy = legacyKeysOf(id)) {
        if (QString name = translatedOrEmpty(lookup, legacy->name.toString()); !name.isEmpty())
            return name;
    }
    const QString name = translatedOrEmpty(lookup, QStringLiteral("wagon_type_name_") + id);
    return name.isEmpty() ? humanize(id) : name;
}

QString descriptionOf(const QString &id, const AppLocalizations *lookup)
{
    if (const LegacyKeys *legacy = legacyKeysOf(id)) {
        if (QString description = translatedOrEmpty(lookup, legacy->description.toString()); !description.isEmpty())
            return description;
    }
    const QString description = translatedOrEmpty(lookup, QStringLiteral("wagon_type_desc_") + id);
    // Unlike a name, a missing description falls back to the raw id: "swap_body", not "Swap Body".
    return description.isEmpty() ? id : description;
}

} // namespace

QString wagonIdWords(const QString &id)
{
    // Splitting keeps empty pieces, so joining restores each blank: "a__b" becomes "A", "" and
    // "B", then "A  B" with two blanks.
    QStringList words = QString(id).replace(u'_', u' ').split(u' ');
    for (QString &word : words) {
        // An empty piece has no first letter to index. The other letters stay as they are, so
        // "ADR_tanker" gives "ADR Tanker".
        if (!word.isEmpty())
            word[0] = word[0].toUpper();
    }
    return words.join(u' ');
}

std::span<const WagonTypeOption> WagonTypesCatalog::options()
{
    return catalog;
}

bool WagonTypesCatalog::contains(QStringView id)
{
    // Compares without trimming or changing case: "oil" is found, "Oil" and " oil" are not.
    return std::any_of(std::begin(catalog), std::end(catalog), [id](const WagonTypeOption &o) { return o.id == id; });
}

QList<LocalizedWagonType> WagonTypesCatalog::localized(const AppLocalizations *lookup)
{
    QList<LocalizedWagonType> types;
    types.reserve(qsizetype(std::size(catalog)));
    for (const WagonTypeOption &option : catalog) {
        // Copied into an owned string, so the returned entries do not depend on the table's views.
        const QString id = option.id.toString();
        types.append({id, nameOf(id, lookup), descriptionOf(id, lookup), option.icon.toString()});
    }
    return types;
}

QString WagonTypesCatalog::englishLabel(const QString &id)
{
    // A text of blanks counts as empty here. The id is not checked against the catalog, so an
    // unknown "foo_bar" still gives "Foo Bar".
    const QString trimmed = id.trimmed();
    return humanize(trimmed.isEmpty() ? QStringLiteral("refrigerated") : trimmed);
}
