// How the dashboard draws a vehicle and its load: the icon by wagon type, the texts of the
// vehicle card and of the selector's rows, the share, width and label of each load section,
// the colours of a section cell, the warning for a load carried at the rear only, and what
// the section sheet shows. Pure: the views only call these.
#pragma once

#include "modules/rovento/records/vehicle_record.h"
#include "shared/widgets/velkaro_icons.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

class AppSettings;

// The glyphs of the vehicle blocks (Material icons of the kit's icon font).
namespace VehicleIcons {
inline constexpr VelkaroIcon cargoBox = VelkaroIcons::inventory;
inline constexpr VelkaroIcon bus{0xe530};
inline constexpr VelkaroIcon car{0xe531};
inline constexpr VelkaroIcon expandMore{0xe5cf};
inline constexpr VelkaroIcon gridView{0xe9b0};
} // namespace VehicleIcons

// The icon of a vehicle of wagon type `vehicleType` (as sent; case and surrounding blanks
// ignored): the first of truck, hopper (cargo box), van, transporter (bus), car, trailer (car)
// that the type contains, else the cargo box. "car_transporter" is a bus: the transporter rule
// comes first.
VelkaroIcon vehicleIconFor(const QString &vehicleType);
VelkaroIcon vehicleIconFor(const VehicleRecord &vehicle);

namespace VehicleRules {

// --- the vehicle card --------------------------------------------------------------------
// Year, make and model, the non-empty ones joined by blanks; "Vehicle" when all are empty.
QString cardTitle(const VehicleRecord &vehicle);
// Plate and type label, the non-empty ones joined by " · ".
QString cardSubtitle(const VehicleRecord &vehicle);
// The label of the type in the language on screen; empty for an empty type.
QString typeLabel(const VehicleRecord &vehicle);

// --- the vehicle chip of the load block and the selector's rows --------------------------
// Make and model joined by a blank, trimmed (empty when both are absent).
QString makeAndModel(const VehicleRecord &vehicle);
// `makeAndModel`, else "Vehicle".
QString selectorTitle(const VehicleRecord &vehicle);
// Year, plate and type label, the non-empty ones joined by " • ".
QString selectorSubtitle(const VehicleRecord &vehicle);
// "📦 40.0 m³": only for a cargo capacity above 0.
std::optional<QString> capacityChipText(const VehicleRecord &vehicle, const AppSettings &settings);
// "🚛 3 sections": only with sectional loading on; 1 section when the count is absent.
std::optional<QString> sectionsChipText(const VehicleRecord &vehicle);

// --- the section strip --------------------------------------------------------------------
// The cargo capacity in `cargo_unit`: 0 when absent, unreadable or no vehicle is shown.
double cargoCapacityOf(const std::optional<VehicleRecord> &vehicle);
// `cargo_unit`, "m³" when absent or no vehicle is shown.
QString cargoUnitOf(const std::optional<VehicleRecord> &vehicle);

// A cell's share in whole percent: the integer part of the section's share (three sections
// without a percentage give 33 each; "25.9" gives 25).
int cellShare(const QJsonObject &section, qsizetype sectionCount);
// A cell's width weight: its share, at least 1 so an empty share stays visible.
int cellWeight(int share);
// Under the cell's number: the part of the capacity the share holds ("10.0 m³"), or the share
// with "%" when no capacity is known.
QString cellLabel(int share, double capacity, const QString &unit, const AppSettings &settings);

// A load carried at the rear with the front empty: at least two sections, the last one
// loaded and the first one not. One section never warns, nor does a loaded front.
bool hasLoadWarning(qsizetype sectionCount, const QSet<int> &occupied);

struct CellColours {
    QColor fill;
    QColor number;
    QColor label;
    bool operator==(const CellColours &) const = default;
};
// The fill, number and label colours of a cell; `light` is the page's light-mode flag.
CellColours cellColours(bool warning, bool occupied, bool light);

struct CabColours {
    QColor fill;
    QColor icon;
    bool operator==(const CabColours &) const = default;
};
// The cab in front of the first cell: red during a warning, else faint ink.
CabColours cabColours(bool warning, bool light);

// --- the section sheet --------------------------------------------------------------------
struct SectionDetails {
    QString title;           // the section's name, else "Section 2" for index 1
    bool occupied = false;
    QString shareText;       // the share rounded, with "%" ("25.9" gives "26%")
    QString ordersText;      // "1" when occupied, else "0"
    QString quantityText;    // occupied: the load with 2 decimals and its unit ("12.50 kg")
    QString product;         // occupied: the product, possibly empty
};
// `load` is the section's entry of the occupied data (`quantity`, `product`, `unit`).
SectionDetails sectionDetails(const QJsonObject &section, int index, qsizetype sectionCount, bool occupied,
                              const QJsonObject &load, const AppSettings &settings);

} // namespace VehicleRules
