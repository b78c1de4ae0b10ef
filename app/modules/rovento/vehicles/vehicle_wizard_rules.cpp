/*
 * Supplies the choice lists for a vehicle form and the arithmetic that keeps its cargo sections
 * and temperature range consistent. Lookups walk fixed tables and compare text; nothing here
 * changes shared state, so each function can be called by itself and in any order. For sections, a
 * vehicle type leads to a kind, the kind to default sections, and a typed amount to a percentage
 * which the capacity checks compare with 100. For temperatures, each move or unit change returns a
 * new range of whole degrees with the minimum below the maximum. Callers keep the results
 * themselves.
 */
#include "modules/rovento/vehicles/vehicle_wizard_rules.h"

#include "core/json/json_fields.h"

#include <QJsonArray>
#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// The makes and models of the identity step, in chooser order.
constexpr QLatin1StringView wizardModels0[] = {QLatin1StringView("Super B Series"), QLatin1StringView("C Series"), QLatin1StringView("V Series"), QLatin1StringView("SLXi Series"), QLatin1StringView("T-Series"), QLatin1StringView("TriPac APU"), QLatin1StringView("Precedent S-600")};
// The same model text can stand under several makes ("Grain Hopper" appears in three of these
// lists), so a model alone does not identify its make.
constexpr QLatin1StringView wizardModels1[] = {QLatin1StringView("Vector 1550"), QLatin1StringView("Vector 1850"), QLatin1StringView("Vector HE 19"), QLatin1StringView("Pulsor 350"), QLatin1StringView("Supra 950"), QLatin1StringView("X4 7500"), QLatin1StringView("neos")};
constexpr QLatin1StringView wizardModels2[] = {QLatin1StringView("Refrigerated Unit"), QLatin1StringView("Multi-Temperature"), QLatin1StringView("Frozen Transport")};
constexpr QLatin1StringView wizardModels3[] = {QLatin1StringView("Eutectic Plates"), QLatin1StringView("Zero Emission Cooling"), QLatin1StringView("Silent Refrigeration")};
constexpr QLatin1StringView wizardModels4[] = {QLatin1StringView("Super Hopper"), QLatin1StringView("Grain Hopper"), QLatin1StringView("Aluminum Hopper"), QLatin1StringView("Steel Hopper"), QLatin1StringView("Smooth Side Hopper")};
constexpr QLatin1StringView wizardModels5[] = {QLatin1StringView("Grain Trailer"), QLatin1StringView("Bulk Hopper"), QLatin1StringView("Ag Hopper"), QLatin1StringView("Livestock Trailer")};
constexpr QLatin1StringView wizardModels6[] = {QLatin1StringView("Grain Hopper"), QLatin1StringView("Aluminum Hopper"), QLatin1StringView("Ag Trailer")};
constexpr QLatin1StringView wizardModels7[] = {QLatin1StringView("Live Bottom Trailer"), QLatin1StringView("Grain Trailer"), QLatin1StringView("Bulk Transport")};
constexpr QLatin1StringView wizardModels8[] = {QLatin1StringView("Grain Hopper"), QLatin1StringView("Bulk Carrier"), QLatin1StringView("Agricultural Trailer")};
constexpr QLatin1StringView wizardModels9[] = {QLatin1StringView("Food Grade Tanker"), QLatin1StringView("Stainless Steel Tanker"), QLatin1StringView("Insulated Tanker"), QLatin1StringView("Sanitary Tanker"), QLatin1StringView("DOT 407 Tanker")};
constexpr QLatin1StringView wizardModels10[] = {QLatin1StringView("Sanitary Tanker"), QLatin1StringView("Food Transport"), QLatin1StringView("Beverage Tanker"), QLatin1StringView("Wine Tanker"), QLatin1StringView("Milk Tanker")};
constexpr QLatin1StringView wizardModels11[] = {QLatin1StringView("Food Grade Tank"), QLatin1StringView("Stainless Tanker"), QLatin1StringView("Sanitary Transport")};
constexpr QLatin1StringView wizardModels12[] = {QLatin1StringView("Food Tanker"), QLatin1StringView("Liquid Food Transport"), QLatin1StringView("DOT 407")};
constexpr QLatin1StringView wizardModels13[] = {QLatin1StringView("Food Grade Tank"), QLatin1StringView("Insulated Tanker"), QLatin1StringView("Sanitary Tank")};
constexpr QLatin1StringView wizardModels14[] = {QLatin1StringView("Transit Refrigerated"), QLatin1StringView("F-350 Reefer"), QLatin1StringView("F-450 Reefer"), QLatin1StringView("F-550 Reefer"), QLatin1StringView("E-Series Reefer"), QLatin1StringView("Transit Connect Reefer")};
constexpr QLatin1StringView wizardModels15[] = {QLatin1StringView("Sprinter Reefer"), QLatin1StringView("Sprinter Food Transport"), QLatin1StringView("Actros Reefer"), QLatin1StringView("Atego Refrigerated"), QLatin1StringView("Vito Reefer")};
constexpr QLatin1StringView wizardModels16[] = {QLatin1StringView("NPR Reefer"), QLatin1StringView("NQR Reefer"), QLatin1StringView("NRR Reefer"), QLatin1StringView("FTR Reefer"), QLatin1StringView("NPR-HD Reefer")};
constexpr QLatin1StringView wizardModels17[] = {QLatin1StringView("M2 Reefer"), QLatin1StringView("Cascadia Reefer"), QLatin1StringView("Ravevidi Class Reefer"), QLatin1StringView("Sprinter Reefer")};
constexpr QLatin1StringView wizardModels18[] = {QLatin1StringView("MV Series Reefer"), QLatin1StringView("CV Series Reefer"), QLatin1StringView("HV Series Reefer"), QLatin1StringView("Durastar Reefer")};
constexpr QLatin1StringView wizardModels19[] = {QLatin1StringView("T680 Reefer"), QLatin1StringView("T880 Reefer"), QLatin1StringView("W900 Reefer"), QLatin1StringView("T270 Reefer")};
constexpr QLatin1StringView wizardModels20[] = {QLatin1StringView("579 Reefer"), QLatin1StringView("567 Reefer"), QLatin1StringView("389 Reefer"), QLatin1StringView("220 Reefer")};
constexpr QLatin1StringView wizardModels21[] = {QLatin1StringView("VNL Reefer"), QLatin1StringView("VNR Reefer"), QLatin1StringView("VHD Reefer"), QLatin1StringView("FL Reefer")};
constexpr QLatin1StringView wizardModels22[] = {QLatin1StringView("Anthem Reefer"), QLatin1StringView("Granite Reefer"), QLatin1StringView("Pinnacle Reefer"), QLatin1StringView("MD Series Reefer")};
constexpr QLatin1StringView wizardModels23[] = {QLatin1StringView("155 Reefer"), QLatin1StringView("195 Reefer"), QLatin1StringView("268 Reefer"), QLatin1StringView("338 Reefer")};
constexpr QLatin1StringView wizardModels24[] = {QLatin1StringView("Canter Reefer"), QLatin1StringView("FE Series Reefer"), QLatin1StringView("FG Series Reefer")};
constexpr QLatin1StringView wizardModels25[] = {QLatin1StringView("Express Reefer"), QLatin1StringView("Silverado 3500 Reefer"), QLatin1StringView("LCF Reefer")};
constexpr QLatin1StringView wizardModels26[] = {QLatin1StringView("Savana Reefer"), QLatin1StringView("Sierra 3500 Reefer"), QLatin1StringView("W-Series Reefer")};
constexpr QLatin1StringView wizardModels27[] = {QLatin1StringView("ProMaster Reefer"), QLatin1StringView("Ram 3500 Reefer"), QLatin1StringView("Ram 4500 Reefer")};
constexpr QLatin1StringView wizardModels28[] = {QLatin1StringView("NV Cargo Reefer"), QLatin1StringView("Cabstar Reefer"), QLatin1StringView("UD Trucks Reefer")};
constexpr QLatin1StringView wizardModels29[] = {QLatin1StringView("Everest Reefer"), QLatin1StringView("Multi-Temp Reefer"), QLatin1StringView("Super Freezer"), QLatin1StringView("Champion Reefer"), QLatin1StringView("Freedom LT Reefer")};
constexpr QLatin1StringView wizardModels30[] = {QLatin1StringView("Reefer Van"), QLatin1StringView("Insulated Van"), QLatin1StringView("3000R Reefer"), QLatin1StringView("4000D-X Reefer"), QLatin1StringView("Multi-Temp Trailer")};
constexpr QLatin1StringView wizardModels31[] = {QLatin1StringView("DuraPlate Reefer"), QLatin1StringView("ArcticLite Reefer"), QLatin1StringView("Multi-Temp"), QLatin1StringView("Insulated Van")};
constexpr QLatin1StringView wizardModels32[] = {QLatin1StringView("Reefer Trailer"), QLatin1StringView("Multi-Temperature"), QLatin1StringView("Insulated Van")};
constexpr QLatin1StringView wizardModels33[] = {QLatin1StringView("Reefer Van"), QLatin1StringView("Insulated Trailer"), QLatin1StringView("Multi-Temp")};
constexpr QLatin1StringView wizardModels34[] = {QLatin1StringView("DuraPlate Reefer"), QLatin1StringView("Dry Freight"), QLatin1StringView("Multi-Temp"), QLatin1StringView("Olson Reefer"), QLatin1StringView("Morgan Cool")};
constexpr QLatin1StringView wizardModels35[] = {QLatin1StringView("Spartan Reefer"), QLatin1StringView("Kold King"), QLatin1StringView("Iner-City"), QLatin1StringView("StarTrans"), QLatin1StringView("Signature Series")};
constexpr QLatin1StringView wizardModels36[] = {QLatin1StringView("Refrigerated Body"), QLatin1StringView("Food Service"), QLatin1StringView("Multi-Temp Body")};
constexpr QLatin1StringView wizardModels37[] = {QLatin1StringView("Beverage Body"), QLatin1StringView("Route Star"), QLatin1StringView("Platform"), QLatin1StringView("Delivery Body"), QLatin1StringView("Food Service")};
constexpr QLatin1StringView wizardModels38[] = {QLatin1StringView("Beverage Truck"), QLatin1StringView("Route Delivery"), QLatin1StringView("Multi-Door Body")};
constexpr QLatin1StringView wizardModels39[] = {QLatin1StringView("Refrigerated Body"), QLatin1StringView("Food Service"), QLatin1StringView("Route Delivery")};
constexpr QLatin1StringView wizardModels40[] = {QLatin1StringView("Reefer Body"), QLatin1StringView("Liftgate Reefer"), QLatin1StringView("Food Transport")};
constexpr QLatin1StringView wizardModels41[] = {QLatin1StringView("Refrigerated Body"), QLatin1StringView("Service Body Reefer"), QLatin1StringView("Food Service")};
constexpr QLatin1StringView wizardModels42[] = {QLatin1StringView("Reefer Trailer"), QLatin1StringView("Multi-Temp"), QLatin1StringView("FreshService"), QLatin1StringView("EcoGeneration")};
constexpr QLatin1StringView wizardModels43[] = {QLatin1StringView("Cool Liner"), QLatin1StringView("Dual Temp"), QLatin1StringView("Multi Temp"), QLatin1StringView("Thermo Liner")};
constexpr QLatin1StringView wizardModels44[] = {QLatin1StringView("Reefer Van"), QLatin1StringView("Multi-Temperature"), QLatin1StringView("Pulsar")};
constexpr QLatin1StringView wizardModels45[] = {QLatin1StringView("Refrigerated Body"), QLatin1StringView("Multi-Temperature"), QLatin1StringView("SR2")};
constexpr QLatin1StringView wizardModels46[] = {QLatin1StringView("Reefer Van"), QLatin1StringView("Multi-Temp"), QLatin1StringView("Insulated Body")};
constexpr QLatin1StringView wizardModels47[] = {QLatin1StringView("Reefer Trailer"), QLatin1StringView("Multi-Temperature"), QLatin1StringView("Insulated Van")};
constexpr QLatin1StringView wizardModels48[] = {QLatin1StringView("Reefer Trailer"), QLatin1StringView("Multi-Temp"), QLatin1StringView("Insulated Van")};
constexpr QLatin1StringView wizardModels49[] = {QLatin1StringView("Reefer Truck"), QLatin1StringView("Cold Chain"), QLatin1StringView("Food Transport")};
constexpr QLatin1StringView wizardModels50[] = {QLatin1StringView("Refrigerated Van"), QLatin1StringView("Reefer Truck"), QLatin1StringView("Cold Chain")};
constexpr QLatin1StringView wizardModels51[] = {QLatin1StringView("Reefer Truck"), QLatin1StringView("Cold Chain Vehicle"), QLatin1StringView("Food Transport")};
constexpr QLatin1StringView wizardModels52[] = {QLatin1StringView("Reefer Container"), QLatin1StringView("Cold Chain Trailer"), QLatin1StringView("Multi-Temp Container")};
// The number in an array's name is its row here, counted from zero: wizardModels0 belongs to the
// first row and wizardModels52 to the last. A make inserted in the middle keeps working under any
// array name, but its array must be declared above this table. The row order is the order callers
// receive.
constexpr VehicleWizardRules::MakeModels wizardMakes[] = {
    {QLatin1StringView("Thermo King"), wizardModels0},
    {QLatin1StringView("Carrier Transicold"), wizardModels1},
    {QLatin1StringView("Zanotti"), wizardModels2},
    {QLatin1StringView("Eutectic"), wizardModels3},
    {QLatin1StringView("Timpte"), wizardModels4},
    {QLatin1StringView("Fruehauf"), wizardModels5},
    {QLatin1StringView("Cornhusker"), wizardModels6},
    {QLatin1StringView("Aulick"), wizardModels7},
    {QLatin1StringView("Benson"), wizardModels8},
    {QLatin1StringView("Polar Tank"), wizardModels9},
    {QLatin1StringView("Walker Stainless"), wizardModels10},
    {QLatin1StringView("Heil"), wizardModels11},
    {QLatin1StringView("Brenner"), wizardModels12},
    {QLatin1StringView("Tremcar"), wizardModels13},
    {QLatin1StringView("Ford"), wizardModels14},
    {QLatin1StringView("Mercedes-Benz"), wizardModels15},
    {QLatin1StringView("Isuzu"), wizardModels16},
    {QLatin1StringView("Freightliner"), wizardModels17},
    {QLatin1StringView("International"), wizardModels18},
    {QLatin1StringView("Kenworth"), wizardModels19},
    {QLatin1StringView("Peterbilt"), wizardModels20},
    {QLatin1StringView("Volvo"), wizardModels21},
    {QLatin1StringView("Mack"), wizardModels22},
    {QLatin1StringView("Hino"), wizardModels23},
    {QLatin1StringView("Mitsubishi Fuso"), wizardModels24},
    {QLatin1StringView("Chevrolet"), wizardModels25},
    {QLatin1StringView("GMC"), wizardModels26},
    {QLatin1StringView("Ram"), wizardModels27},
    {QLatin1StringView("Nissan"), wizardModels28},
    {QLatin1StringView("Great Dane"), wizardModels29},
    {QLatin1StringView("Utility Trailer"), wizardModels30},
    {QLatin1StringView("Wabash"), wizardModels31},
    {QLatin1StringView("Hyundai Translead"), wizardModels32},
    {QLatin1StringView("Strick"), wizardModels33},
    {QLatin1StringView("Morgan Truck Body"), wizardModels34},
    {QLatin1StringView("Supreme Corporation"), wizardModels35},
    {QLatin1StringView("Kidron"), wizardModels36},
    {QLatin1StringView("Hackney"), wizardModels37},
    {QLatin1StringView("Mickey"), wizardModels38},
    {QLatin1StringView("Marathon"), wizardModels39},
    {QLatin1StringView("Maxon"), wizardModels40},
    {QLatin1StringView("Reading Truck"), wizardModels41},
    {QLatin1StringView("Schmitz Cargobull"), wizardModels42},
    {QLatin1StringView("Krone"), wizardModels43},
    {QLatin1StringView("Chereau"), wizardModels44},
    {QLatin1StringView("Lamberet"), wizardModels45},
    {QLatin1StringView("Gray & Adams"), wizardModels46},
    {QLatin1StringView("Montracon"), wizardModels47},
    {QLatin1StringView("SDC"), wizardModels48},
    {QLatin1StringView("Dongfeng"), wizardModels49},
    {QLatin1StringView("JAC"), wizardModels50},
    {QLatin1StringView("Foton"), wizardModels51},
    {QLatin1StringView("CIMC"), wizardModels52},
};

// The fifty states sorted by their full names, not by code, which is why AL comes before AK and AZ
// before AR. "CA" is California here, while as a region code in countryForRegion it means Canada.
constexpr QLatin1StringView wizardUsaStates[] = {
    QLatin1StringView("AL"), QLatin1StringView("AK"), QLatin1StringView("AZ"), QLatin1StringView("AR"),
    QLatin1StringView("CA"), QLatin1StringView("CO"), QLatin1StringView("CT"), QLatin1StringView("DE"),
    QLatin1StringView("FL"), QLatin1StringView("GA"), QLatin1StringView("HI"), QLatin1StringView("ID"),
    QLatin1StringView("IL"), QLatin1StringView("IN"), QLatin1StringView("IA"), QLatin1StringView("KS"),
    QLatin1StringView("KY"), QLatin1StringView("LA"), QLatin1StringView("ME"), QLatin1StringView("MD"),
    QLatin1StringView("MA"), QLatin1StringView("MI"), QLatin1StringView("MN"), QLatin1StringView("MS"),
    QLatin1StringView("MO"), QLatin1StringView("MT"), QLatin1StringView("NE"), QLatin1StringView("NV"),
    QLatin1StringView("NH"), QLatin1StringView("NJ"), QLatin1StringView("NM"), QLatin1StringView("NY"),
    QLatin1StringView("NC"), QLatin1StringView("ND"), QLatin1StringView("OH"), QLatin1StringView("OK"),
    QLatin1StringView("OR"), QLatin1StringView("PA"), QLatin1StringView("RI"), QLatin1StringView("SC"),
    QLatin1StringView("SD"), QLatin1StringView("TN"), QLatin1StringView("TX"), QLatin1StringView("UT"),
    QLatin1StringView("VT"), QLatin1StringView("VA"), QLatin1StringView("WA"), QLatin1StringView("WV"),
    QLatin1StringView("WI"), QLatin1StringView("WY"),
};

// The catalog ids behind the English labels of the vehicles that carry food, and the labels
// themselves (older records carry those).
struct WizardTypeMatch {
    // Must be lower case without outer blanks, because wizardTypeMatch compares it with text it
    // has trimmed and lowered.
    QLatin1StringView id;
    // Compared exactly as stored, including case: "Meat Transport" matches, "meat transport" does
    // not.
    QLatin1StringView label;
    // True when the vehicle needs a temperature range as well as dimensions; being in the table at
    // all already asks for dimensions.
    bool temperature;
};
// Adding a row makes requiresDimensions true for that type, whatever its flag says. None of these
// ids or labels contains a word sectionKindFor looks for, so all of them get plain sections.
constexpr WizardTypeMatch wizardDimensionTypes[] = {
    {QLatin1StringView("refrigerated"), QLatin1StringView("Refrigerated Truck"), true},
    {QLatin1StringView("fresh_produce"), QLatin1StringView("Fresh Produce Van"), true},
    {QLatin1StringView("frozen"), QLatin1StringView("Frozen Transport"), true},
    {QLatin1StringView("bakery"), QLatin1StringView("Bakery Truck"), false},
    {QLatin1StringView("beverage"), QLatin1StringView("Beverage Carrier"), false},
    {QLatin1StringView("meat"), QLatin1StringView("Meat Transport"), true},
    {QLatin1StringView("dry_goods"), QLatin1StringView("Dry Goods Van"), false},
    {QLatin1StringView("specialty"), QLatin1StringView("Specialty Food Transport"), false},
    {QLatin1StringView("temperature_controlled"), QLatin1StringView("Temperature Controlled"), true},
};

// Finds the table row for a stored type, which may be either an id or an English label. The
// pointer refers to the static table, so it stays valid and must not be deleted; null means no
// type was given or the type is not listed.
const WizardTypeMatch *wizardTypeMatch(const std::optional<QString> &vehicleType)
{
    if (!vehicleType)
        return nullptr;
    // Only the id comparison is lenient: " Meat " becomes "meat" and matches. The label comparison
    // below uses the untouched text.
    const QString id = vehicleType->trimmed().toLower();
    for (const WizardTypeMatch &match : wizardDimensionTypes) {
        if (id == match.id || *vehicleType == match.label)
            return &match;
    }
    return nullptr;
}

// Builds one section in the shape the defaults share. The position counts from zero while the ids
// passed in count from "1", so the two differ by one.
QJsonObject wizardSection(const QString &id, const QString &name, double percentage, int position)
{
    return QJsonObject{{u"id"_s, id}, {u"name"_s, name}, {u"percentage"_s, percentage}, {u"position"_s, position}};
}

} // namespace

namespace VehicleWizardRules {

// The span views a table with static storage, so callers may keep it for the life of the program.
std::span<const MakeModels> vehicleMakesAndModels()
{
    return wizardMakes;
}

// Gives the models of one make in table order. The make must match exactly, including case; an
// unknown or empty make gives an empty list rather than an error.
QStringList modelsOf(const QString &make)
{
    QStringList models;
    for (const MakeModels &entry : wizardMakes) {
        if (entry.make == make) {
            for (QLatin1StringView model : entry.models)
                models.append(model);
            // Each make has a single row, so nothing after the first match could add models.
            break;
        }
    }
    return models;
}

// Hands out a view of the country table; countryForRegion and regionForCountry search this same
// table, so a country added here becomes known to both.
std::span<const EuCountry> euCountries()
{
    // Built once, on the first call, and kept until the program ends, so the returned span does
    // not dangle. The third column uses QStringLiteral because the Greek entry has letters that
    // Latin-1 cannot hold.
    static const VehicleWizardRules::EuCountry wizardEuCountries[] = {
        {QLatin1StringView("AT"), QLatin1StringView("Austria"), QStringLiteral("W-12345")},
        {QLatin1StringView("BE"), QLatin1StringView("Belgium"), QStringLiteral("1-ABC-123")},
        {QLatin1StringView("BG"), QLatin1StringView("Bulgaria"), QStringLiteral("A-1234-AB")},
        {QLatin1StringView("HR"), QLatin1StringView("Croatia"), QStringLiteral("AB-123-CD")},
        {QLatin1StringView("CY"), QLatin1StringView("Cyprus"), QStringLiteral("ABC-123")},
        {QLatin1StringView("CZ"), QLatin1StringView("Czech Republic"), QStringLiteral("1AB-1234")},
        {QLatin1StringView("DK"), QLatin1StringView("Denmark"), QStringLiteral("AB-12345")},
        {QLatin1StringView("EE"), QLatin1StringView("Estonia"), QStringLiteral("123-ABC")},
        {QLatin1StringView("FI"), QLatin1StringView("Finland"), QStringLiteral("ABC-123")},
        {QLatin1StringView("FR"), QLatin1StringView("France"), QStringLiteral("AB-123-CD")},
        {QLatin1StringView("DE"), QLatin1StringView("Germany"), QStringLiteral("B-XX-1234")},
        {QLatin1StringView("GR"), QLatin1StringView("Greece"), QStringLiteral("ΑΒΓ-1234")},
        {QLatin1StringView("HU"), QLatin1StringView("Hungary"), QStringLiteral("ABC-123")},
        {QLatin1StringView("IE"), QLatin1StringView("Ireland"), QStringLiteral("12-D-1234")},
        {QLatin1StringView("IT"), QLatin1StringView("Italy"), QStringLiteral("AB-123-CD")},
        {QLatin1StringView("LV"), QLatin1StringView("Latvia"), QStringLiteral("AB-1234")},
        {QLatin1StringView("LT"), QLatin1StringView("Lithuania"), QStringLiteral("ABC-123")},
        {QLatin1StringView("LU"), QLatin1StringView("Luxembourg"), QStringLiteral("AB-1234")},
        {QLatin1StringView("MT"), QLatin1StringView("Malta"), QStringLiteral("ABC-123")},
        {QLatin1StringView("NL"), QLatin1StringView("Netherlands"), QStringLiteral("AB-12-CD")},
        {QLatin1StringView("PL"), QLatin1StringView("Poland"), QStringLiteral("AB-1234C")},
        {QLatin1StringView("PT"), QLatin1StringView("Portugal"), QStringLiteral("AB-12-CD")},
        {QLatin1StringView("RO"), QLatin1StringView("Romania"), QStringLiteral("AB-12-ABC")},
        {QLatin1StringView("SK"), QLatin1StringView("Slovakia"), QStringLiteral("AA-123BC")},
        {QLatin1StringView("SI"), QLatin1StringView("Slovenia"), QStringLiteral("AB-123-CD")},
        {QLatin1StringView("ES"), QLatin1StringView("Spain"), QStringLiteral("1234-ABC")},
        {QLatin1StringView("SE"), QLatin1StringView("Sweden"), QStringLiteral("ABC-123")},
    };
    return wizardEuCountries;
}

std::span<const QLatin1StringView> usaStates()
{
    return wizardUsaStates;
}

// Turns a region code into an English country name. The four countries outside the table are
// checked first, then the table is searched by exact code: "FR" gives "France". A code found
// nowhere comes back unchanged, so the caller gets text even for an unknown region.
QString countryForRegion(const QString &region)
{
    if (region == u"USA")
        return u"United States"_s;
    if (region == u"CA")
        return u"Canada"_s;
    if (region == u"MX")
        return u"Mexico"_s;
    if (region == u"RU")
        return u"Russia"_s;
    for (const EuCountry &country : euCountries()) {
        if (country.code == region)
            return country.name;
    }
    return region;
}

// Goes the other way, from an English country name to a region code. Unlike countryForRegion it
// does not pass unknown text through: an empty name gives nothing, and any other unrecognised name
// gives "DE".
std::optional<QString> regionForCountry(const QString &country)
{
    // Checked first so that a missing country stays distinguishable from an unknown one, which
    // would fall through to "DE".
    if (country.isEmpty())
        return std::nullopt;
    if (country == u"United States")
        return u"USA"_s;
    if (country == u"Canada")
        return u"CA"_s;
    if (country == u"Mexico")
        return u"MX"_s;
    if (country == u"Russia")
        return u"RU"_s;
    // The stored text only has to contain the table's name, with matching case, so "Federal
    // Republic of Germany" gives "DE". The first row that fits wins, which makes the table order
    // matter if one name is ever part of another.
    for (const EuCountry &entry : euCountries()) {
        if (country.contains(entry.name))
            return QString(entry.code);
    }
    return u"DE"_s;
}

// Picks the starting region for a vehicle that has none yet. The caller supplies the text that
// stands for the United States, and the comparison is exact; every other country, an empty one
// included, starts at "DE".
QString regionForNewVehicle(const QString &driverCountry, const QString &unitedStatesText)
{
    return driverCountry == unitedStatesText ? u"USA"_s : u"DE"_s;
}

// Decides by words inside the type, ignoring case, so it works on ids and on labels alike. A
// missing type counts as empty text and ends as plain.
SectionKind sectionKindFor(const std::optional<QString> &vehicleType)
{
    const QString type = vehicleType.value_or(QString()).toLower();
    // Tested before the tank words, so a type naming both, such as "Grain Tanker", is treated as a
    // hopper.
    if (type.contains(u"hopper") || type.contains(u"grain"))
        return SectionKind::hopper;
    if (type.contains(u"tanker") || type.contains(u"liquid"))
        return SectionKind::tank;
    return SectionKind::plain;
}

// Gives a new vehicle its first sections. Within each kind the percentages are meant to fill the
// vehicle: 25 + 50 + 25 for hoppers and 50 + 50 for plain ones.
QList<QJsonObject> defaultSections(SectionKind kind)
{
    switch (kind) {
    case SectionKind::hopper:
        return {wizardSection(u"1"_s, u"Front Hopper"_s, 25.0, 0), wizardSection(u"2"_s, u"Middle Hopper"_s, 50.0, 1),
                wizardSection(u"3"_s, u"Rear Hopper"_s, 25.0, 2)};
    case SectionKind::tank:
        // A third of 100 has no exact two-decimal form, so the last tank takes 33.34 to make up
        // what two shares of 33.33 leave.
        return {wizardSection(u"1"_s, u"Tank 1"_s, 33.33, 0), wizardSection(u"2"_s, u"Tank 2"_s, 33.33, 1),
                wizardSection(u"3"_s, u"Tank 3"_s, 33.34, 2)};
    case SectionKind::plain:
        // Leaves the switch for the return below it, which also serves as the result for any value
        // outside the named kinds, so every path returns a list.
        break;
    }
    return {wizardSection(u"1"_s, u"Front Section"_s, 50.0, 0), wizardSection(u"2"_s, u"Rear Section"_s, 50.0, 1)};
}

// Names a section by kind and number, for example "Tank 4". The number is used as given, so the
// caller counts from one if the names should line up with the default tanks.
QString defaultSectionName(SectionKind kind, qsizetype number)
{
    const QString prefix = kind == SectionKind::hopper ? u"Hopper "_s : kind == SectionKind::tank ? u"Tank "_s : u"Section "_s;
    return prefix + QString::number(number);
}

// Gives a section its colour by index, repeating after eight, so index 8 looks like index 0.
QColor sectionColor(qsizetype index)
{
    static const QColor colours[] = {QColor(0x1E88E5), QColor(0x43A047), QColor(0xFB8C00), QColor(0x8E24AA),
                                     QColor(0x00897B), QColor(0xD81B60), QColor(0x3949AB), QColor(0xFFA000)};
    // In C++ the remainder of a negative number is negative or zero; adding 8 and taking the
    // remainder again keeps the subscript within 0 to 7. Index -1 gives -1, then 7, the last
    // colour. Both eights must follow the length of the array.
    return colours[((index % 8) + 8) % 8];
}

// Converts an amount into a percentage of the capacity: 500 of 2000 gives 25. The result is not
// limited, so 300 of 200 gives 150 and the capacity checks can still see the excess.
double shareOfAmount(double amount, double capacity)
{
    // Written as a negated comparison so that a capacity that is not a number is caught together
    // with zero and negative ones, before the division.
    if (!(capacity > 0) || !std::isfinite(amount))
        return 0;
    return amount / capacity * 100.0;
}

double storedShare(double share)
{
    // Has to come before the clamp, which would hand a NaN straight back. Infinity also lands on
    // 0.1 here, not on 100.
    if (!std::isfinite(share))
        return 0.1;
    return std::clamp(share, 0.1, 100.0);
}

// Tells whether a new section would overfill the vehicle. The half point of slack absorbs rounded
// shares: 60 + 40.4 passes, 60 + 40.6 does not.
bool addExceedsCapacity(double totalShare, double share)
{
    return totalShare + share > 100.5;
}

bool editExceedsCapacity(double share, double freeShare)
{
    return share > freeShare + 0.5;
}

// What the other sections leave over. If they already add up to more than 100, the answer is 0
// instead of a negative share.
double freeShare(double otherShares)
{
    return std::clamp(100.0 - otherShares, 0.0, 100.0);
}

// An exact comparison without slack: 99.9 is already off, although totalNeedsWarning stays quiet
// for it.
bool totalIsOff(double totalShare)
{
    return totalShare != 100.0;
}

// The looser check: totals from 99 to 101 inclusive pass, so three sections of 33 raise no
// warning. A vehicle without sections never warns, even though its total of 0 is far off.
bool totalNeedsWarning(double totalShare, qsizetype sectionCount)
{
    return sectionCount > 0 && (totalShare < 99.0 || totalShare > 101.0);
}

// Rebuilds the sections of a saved vehicle from either of two forms: a bare count, which becomes
// equal sections, or a section list, which takes precedence. With neither, the result is empty and
// no defaults are filled in.
QList<QJsonObject> sectionsFromStored(const VehicleRecord &vehicle)
{
    QList<QJsonObject> sections;
    const std::optional<qint64> count = vehicle.numberOfSections();
    const std::optional<QJsonValue> rawCount = Json::value(vehicle.fields(), {u"number_of_sections"});
    // The raw JSON value is checked besides the parsed count, so a fraction such as 2.5 or a count
    // stored as text builds no equal sections.
    const bool whole = rawCount && rawCount->isDouble() && rawCount->toDouble() == std::floor(rawCount->toDouble());
    // A stored count is only trusted as far as a sheet could show it.
    if (count && whole && *count > 1 && *count <= 100) {
        // Rounded to a whole percent, so the shares need not add up to 100: three sections get 33
        // each, 99 in total, and seven get 14 each, 98 in total, which totalNeedsWarning reports.
        // These sections carry only a name and a percentage, without the id and position that the
        // defaults have.
        const double share = std::round(100.0 / double(*count));
        for (qint64 number = 1; number <= *count; ++number)
            sections.append(QJsonObject{{u"name"_s, u"Section "_s + QString::number(number)}, {u"percentage"_s, share}});
    }
    // Runs last on purpose: the stored list replaces whatever the count produced, so the two are
    // never mixed.
    if (vehicle.hasSectionList())
        sections = vehicle.sections();
    return sections;
}

// True for every type in the table, matched by id or label; a missing or unlisted type needs no
// dimensions.
bool requiresDimensions(const std::optional<QString> &vehicleType)
{
    return wizardTypeMatch(vehicleType) != nullptr;
}

// Narrower than requiresDimensions: the type must be listed and also carry the temperature flag. A
// bakery truck needs dimensions but no temperatures.
bool requiresTemperature(const std::optional<QString> &vehicleType)
{
    const WizardTypeMatch *match = wizardTypeMatch(vehicleType);
    return match && match->temperature;
}

// The limits of the lower temperature in the chosen unit. The third number equals the span in
// whole degrees, 80 - (-40) = 120 and 25 - (-40) = 65, so it has to change along with either
// limit.
SliderRange minimumSlider(bool fahrenheit)
{
    return fahrenheit ? SliderRange{-40, 80, 120} : SliderRange{-40, 25, 65};
}

// The limits of the upper temperature, with the third number again the span: 150 - (-10) = 160 and
// 65 - (-10) = 75. Both limits lie above those of minimumSlider, which leaves room for a maximum
// one degree over any allowed minimum.
SliderRange maximumSlider(bool fahrenheit)
{
    return fahrenheit ? SliderRange{-10, 150, 160} : SliderRange{-10, 65, 75};
}

// The one rounding rule for all temperatures here. Halves go away from zero: 2.5 becomes 3 and
// -2.5 becomes -3.
double roundTemperature(double value)
{
    return std::round(value);
}

// Sets the lower temperature and, if it reaches the upper one, pushes that up to one degree above.
// In Celsius, moving the minimum of 2 to 8 up to 10.4 gives 10 to 11. The value itself is rounded
// but not clamped, so it must already lie within minimumSlider's limits.
TemperatureRange moveMinimum(TemperatureRange range, double value, bool fahrenheit)
{
    range.min = roundTemperature(value);
    if (range.min >= range.max) {
        const SliderRange high = maximumSlider(fahrenheit);
        range.max = std::clamp(range.min + 1, high.low, high.high);
    }
    return range;
}

// The mirror of moveMinimum: the upper temperature wins and the lower one gives way. Moving the
// maximum of 2 to 8 down to -3.2 gives -4 to -3. The value is expected to lie within
// maximumSlider's limits.
TemperatureRange moveMaximum(TemperatureRange range, double value, bool fahrenheit)
{
    range.max = roundTemperature(value);
    if (range.max <= range.min) {
        const SliderRange low = minimumSlider(fahrenheit);
        range.min = std::clamp(range.max - 1, low.low, low.high);
    }
    return range;
}

// Converts a range to the unit named by the flag. The range does not record its own unit, so the
// caller must pass one that is in the other unit; converting twice in the same direction gives
// wrong degrees. Rounding means a round trip need not return the starting values.
TemperatureRange convertRange(TemperatureRange range, bool toFahrenheit)
{
    const auto convert = [toFahrenheit](double value) {
        return roundTemperature(toFahrenheit ? value * 9.0 / 5.0 + 32.0 : (value - 32.0) * 5.0 / 9.0);
    };
    // These are the limits of the target unit, because the clamp is applied to converted values.
    // The two units' limits do not correspond exactly: a minimum of 80 °F converts to 27 °C and is
    // cut to 25.
    const SliderRange low = minimumSlider(toFahrenheit);
    const SliderRange high = maximumSlider(toFahrenheit);
    TemperatureRange converted{std::clamp(convert(range.min), low.low, low.high),
                               std::clamp(convert(range.max), high.low, high.high)};
    // Rounding can merge two neighbouring values: 37 and 38 °F both become 3 °C, so the maximum is
    // moved to 4. The new maximum still fits its slider, since the minimum is at most 25 °C or 80
    // °F at this point.
    if (converted.min >= converted.max)
        converted.max = converted.min + 1;
    return converted;
}

// Going through an integer drops the decimals and the sign of a negative zero, so -0.4 is shown as
// "0" and not as "-0".
QString temperatureText(double value)
{
    return QString::number(qint64(roundTemperature(value)));
}

// Turns typed text into a number with two decimals, or nothing if it is not a positive number.
// "1,234.5" gives "1234.50"; empty text, words, zero and negative numbers give nothing.
std::optional<QString> fuelEconomyValue(const QString &text)
{
    QString cleaned = text.trimmed();
    cleaned.remove(u',');
    bool ok = false;
    const double value = cleaned.toDouble(&ok);
    // A successful parse is not enough: Qt also reads "inf" and "nan" as numbers, and the finite
    // test keeps those out of the stored text.
    if (!ok || !std::isfinite(value) || !(value > 0))
        return std::nullopt;
    return QString::number(value, 'f', 2);
}

} // namespace VehicleWizardRules
