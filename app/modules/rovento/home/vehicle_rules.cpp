/*
 * Turns a vehicle record, its section JSON and the occupied indices into finished texts, icons,
 * weights and colours, and keeps no state between calls. Card and selector texts share one join
 * that drops blank parts, so a missing value leaves no stray separator. For the strip, `cellShare`
 * gives the whole percent that `cellWeight` and `cellLabel` take, while `hasLoadWarning` decides
 * the flag that `cellColours` and `cabColours` take. A capacity of 0 stands for "not known"
 * throughout.
 */
#include "modules/rovento/home/vehicle_rules.h"

#include "core/json/json_fields.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/velkaro_theme.h"
#include "utils/wagon_catalog.h"

#include <QStringList>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// The parts that hold more than blanks, trimmed, joined by `separator`.
QString joinPresentVehicleParts(std::initializer_list<std::optional<QString>> parts, const QString &separator)
{
    QStringList present;
    for (const std::optional<QString> &part : parts) {
        // An absent part becomes an empty string here, so absent, empty and blank parts are all
        // skipped: "2019", " " and an absent model give just "2019".
        const QString trimmed = part.value_or(QString()).trimmed();
        if (!trimmed.isEmpty())
            present << trimmed;
    }
    return present.join(separator);
}

QString vehicleWord()
{
    return localizedText(u"vehicle", u"Vehicle"_s);
}

QColor vehicleInkAt(bool light, qreal opacity)
{
    return VelkaroTheme::withAlpha(VelkaroTheme::ink(light), opacity);
}

} // namespace

VelkaroIcon vehicleIconFor(const QString &vehicleType)
{
    // These are substring tests, so their order decides when a type holds several words:
    // "truck_trailer" gets the cargo box because truck is tested before trailer.
    const QString type = vehicleType.trimmed().toLower();
    if (type.contains(u"truck") || type.contains(u"hopper"))
        return VehicleIcons::cargoBox;
    if (type.contains(u"van") || type.contains(u"transporter"))
        return VehicleIcons::bus;
    if (type.contains(u"car") || type.contains(u"trailer"))
        return VehicleIcons::car;
    return VehicleIcons::cargoBox;
}

VelkaroIcon vehicleIconFor(const VehicleRecord &vehicle)
{
    // An absent type becomes an empty string, which contains none of the words and so ends at the
    // cargo box.
    return vehicleIconFor(vehicle.vehicleType().value_or(QString()));
}

namespace VehicleRules {

QString typeLabel(const VehicleRecord &vehicle)
{
    const QString type = vehicle.vehicleType().value_or(QString());
    // A blank type never reaches the label lookup; the empty result is then dropped by the join in
    // `cardSubtitle` and `selectorSubtitle` together with its separator.
    if (type.trimmed().isEmpty())
        return {};
    return wagonLabelFromType(type, AppLocalizations::of());
}

QString cardTitle(const VehicleRecord &vehicle)
{
    const QString title =
        joinPresentVehicleParts({vehicle.vehicleYear(), vehicle.vehicleMake(), vehicle.vehicleModel()}, u" "_s);
    return title.isEmpty() ? vehicleWord() : title;
}

QString cardSubtitle(const VehicleRecord &vehicle)
{
    return joinPresentVehicleParts({vehicle.licensePlate(), typeLabel(vehicle)}, u" · "_s);
}

QString makeAndModel(const VehicleRecord &vehicle)
{
    // Trimming the joined text also removes the joining blank when one side is absent, so two
    // absent values give an empty string and `selectorTitle` can fall back.
    return (vehicle.vehicleMake().value_or(QString()) + u' ' + vehicle.vehicleModel().value_or(QString())).trimmed();
}

QString selectorTitle(const VehicleRecord &vehicle)
{
    const QString title = makeAndModel(vehicle);
    return title.isEmpty() ? vehicleWord() : title;
}

QString selectorSubtitle(const VehicleRecord &vehicle)
{
    return joinPresentVehicleParts({vehicle.vehicleYear(), vehicle.licensePlate(), typeLabel(vehicle)}, u" • "_s);
}

std::optional<QString> capacityChipText(const VehicleRecord &vehicle, const AppSettings &settings)
{
    const double capacity = cargoCapacityOf(vehicle);
    // `cargoCapacityOf` has already turned NaN and infinity into 0, so this one test covers
    // absent, unreadable, zero and negative capacities.
    if (!(capacity > 0))
        return std::nullopt;
    return u"📦 "_s + settings.formatNumber(1, capacity) + u' ' + cargoUnitOf(vehicle);
}

std::optional<QString> sectionsChipText(const VehicleRecord &vehicle)
{
    if (!vehicle.sectionalLoadingEnabled())
        return std::nullopt;
    return u"🚛 "_s + QString::number(vehicle.numberOfSections().value_or(1)) + u" sections"_s;
}

double cargoCapacityOf(const std::optional<VehicleRecord> &vehicle)
{
    if (!vehicle)
        return 0;
    const double capacity = vehicle->cargoCapacity().value_or(0);
    // A non-finite capacity would pass into the labels as a number; 0 makes `cellLabel` fall back
    // to the percentage and `capacityChipText` return nothing.
    return std::isfinite(capacity) ? capacity : 0;
}

QString cargoUnitOf(const std::optional<VehicleRecord> &vehicle)
{
    if (!vehicle)
        return u"m³"_s;
    return vehicle->cargoUnit().value_or(u"m³"_s);
}

int cellShare(const QJsonObject &section, qsizetype sectionCount)
{
    // Shares are cut, not rounded, so they may add up to less than 100 (3 × 33 = 99); the section
    // sheet rounds the same share, so 25.9 reads 25 here and 26% there.
    return int(std::trunc(VehicleRecord::sectionShare(section, sectionCount)));
}

int cellWeight(int share)
{
    return share < 1 ? 1 : share;
}

QString cellLabel(int share, double capacity, const QString &unit, const AppSettings &settings)
{
    // The negated test also sends a NaN capacity to the percentage. With 40 m³ and a share of 25
    // the other path gives 40 × 0.25 = 10.0 m³.
    if (!(capacity > 0))
        return QString::number(share) + u'%';
    // The share first: capacity × share could leave the range of a double, capacity × (share / 100) cannot.
    return settings.formatNumber(1, capacity * (share / 100.0)) + u' ' + unit;
}

bool hasLoadWarning(qsizetype sectionCount, const QSet<int> &occupied)
{
    if (sectionCount < 2 || occupied.isEmpty())
        return false;
    // Index 0 is the front and the last index the rear. Of three sections, {2} and {1, 2} warn,
    // while {0, 2} and {1} do not.
    return occupied.contains(int(sectionCount - 1)) && !occupied.contains(0);
}

CellColours cellColours(bool warning, bool occupied, bool light)
{
    using AccentColors::red500;
    // The combined case must come before the plain warning, or a loaded cell would get the pale
    // fill meant for empty cells during a warning.
    if (warning && occupied)
        return {red500, Qt::white, VelkaroTheme::withAlpha(Qt::white, 0.7)};
    if (warning)
        return {VelkaroTheme::withAlpha(red500, 0.2), red500, VelkaroTheme::withAlpha(red500, 0.7)};
    // The fill is this mode's full ink, so number and label take the other mode's ink (`!light`)
    // to stand out against it.
    if (occupied)
        return {vehicleInkAt(light, 1), vehicleInkAt(!light, 1), vehicleInkAt(!light, 0.7)};
    return {vehicleInkAt(light, 0.05), vehicleInkAt(light, 0.3), vehicleInkAt(light, 0.4)};
}

CabColours cabColours(bool warning, bool light)
{
    if (warning)
        return {VelkaroTheme::withAlpha(AccentColors::red500, 0.3), AccentColors::red500};
    return {vehicleInkAt(light, 0.05), vehicleInkAt(light, 0.3)};
}

SectionDetails sectionDetails(const QJsonObject &section, int index, qsizetype sectionCount, bool occupied,
                              const QJsonObject &load, const AppSettings &settings)
{
    SectionDetails details;
    const QString name = Json::text(section, {u"name"}).value_or(QString()).trimmed();
    // Indices start at 0 but the shown number at 1; a name of blanks counts as no name.
    details.title = name.isEmpty() ? localizedText(u"section", u"Section"_s) + u' ' + QString::number(index + 1) : name;
    details.occupied = occupied;
    details.shareText = settings.formatNumber(0, VehicleRecord::sectionShare(section, sectionCount)) + u'%';
    details.ordersText = occupied ? u"1"_s : u"0"_s;
    if (occupied) {
        // An occupied section without load data still gets a text: a missing or unreadable
        // quantity counts as 0 and a missing unit as kg. For a free section both quantity and
        // product stay empty.
        const std::optional<QJsonValue> quantity = Json::value(load, {u"quantity"});
        const double amount = quantity ? Json::asNumber(*quantity).value_or(0) : 0;
        details.quantityText = settings.formatNumber(2, amount) + u' ' + Json::text(load, {u"unit"}).value_or(u"kg"_s);
        details.product = Json::text(load, {u"product"}).value_or(QString());
    }
    return details;
}

} // namespace VehicleRules
