// The vehicle wizard's tables and rules as plain functions: the makes and their models, the EU
// countries and US states of the registration, the kinds of load sections and their defaults,
// a section's share of the cargo capacity, the temperature range, and how the wizard's texts
// become the values of the vehicle map.
#pragma once

#include "modules/rovento/records/vehicle_record.h"

#include <QColor>
#include <QJsonObject>
#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <optional>
#include <span>

namespace VehicleWizardRules {

// --- identity ---------------------------------------------------------------------------------

struct MakeModels {
    QLatin1StringView make;
    std::span<const QLatin1StringView> models;
};
// The 53 makes in chooser order, each with its models in chooser order.
std::span<const MakeModels> vehicleMakesAndModels();
// The models of `make`; none for a make the table does not hold.
QStringList modelsOf(const QString &make);

// --- registration -----------------------------------------------------------------------------

struct EuCountry {
    QLatin1StringView code;
    QLatin1StringView name;   // English, as the vehicle map and the backend carry it
    QString plateHint;
};
// The 27 EU countries in sheet order.
std::span<const EuCountry> euCountries();
// The 50 US state codes in sheet order.
std::span<const QLatin1StringView> usaStates();

// The vehicle map's English `country` of a region: "USA" "United States", "CA" "Canada", "MX"
// "Mexico", "RU" "Russia", an EU code its name; any other value as it stands.
QString countryForRegion(const QString &region);
// The region of a stored English country name: the four exact names, else the first EU
// country whose name occurs in the text, else "DE". Nothing for an empty text.
std::optional<QString> regionForCountry(const QString &country);
// A new vehicle's region: "USA" when the driver's country is the text of `unitedStates` in the
// current language, else "DE".
QString regionForNewVehicle(const QString &driverCountry, const QString &unitedStatesText);

// --- load sections ----------------------------------------------------------------------------

enum class SectionKind { plain, hopper, tank };
// "hopper" or "grain" in the id make hoppers (first), "tanker" or "liquid" tanks.
SectionKind sectionKindFor(const std::optional<QString> &vehicleType);
// The defaults of a kind: three hoppers 25/50/25, three tanks 33.33/33.33/33.34, or a front
// and a rear section of 50 each; ids "1".."3", positions from 0.
QList<QJsonObject> defaultSections(SectionKind kind);
// "Hopper ", "Tank " or "Section " and the number.
QString defaultSectionName(SectionKind kind, qsizetype number);
QColor sectionColor(qsizetype index);

// The share in percent of `amount` of the cargo `capacity`; 0 without a capacity.
double shareOfAmount(double amount, double capacity);
// A share held to 0.1 .. 100 as a section stores it.
double storedShare(double share);
// The add sheet: over capacity when the shares already held and the new one pass 100.5.
bool addExceedsCapacity(double totalShare, double share);
// The edit sheet: over capacity when the share passes the free share by more than 0.5.
bool editExceedsCapacity(double share, double freeShare);
// The free share beside `otherShares`: 100 minus them, held to 0 .. 100.
double freeShare(double otherShares);
// The total line turns orange whenever the shares are not exactly 100; the warning shows only
// outside 99 .. 101 (and never without sections).
bool totalIsOff(double totalShare);
bool totalNeedsWarning(double totalShare, qsizetype sectionCount);

// The sections an edit starts from: `vehicle_sections` when it holds a list, else a count of
// `number_of_sections` above 1 as "Section 1".. with equal whole shares, else none.
QList<QJsonObject> sectionsFromStored(const VehicleRecord &vehicle);

// --- dimensions and temperature ---------------------------------------------------------------

// The catalog ids behind the labels that ask for cargo dimensions (nine) and a temperature
// range (five); a stored vehicle whose type holds one of the English labels passes too.
bool requiresDimensions(const std::optional<QString> &vehicleType);
bool requiresTemperature(const std::optional<QString> &vehicleType);

struct TemperatureRange {
    double min = -20;
    double max = 5;
};
struct SliderRange {
    double low;
    double high;
    int steps;
};
SliderRange minimumSlider(bool fahrenheit);
SliderRange maximumSlider(bool fahrenheit);
// Halves away from zero.
double roundTemperature(double value);
TemperatureRange moveMinimum(TemperatureRange range, double value, bool fahrenheit);
TemperatureRange moveMaximum(TemperatureRange range, double value, bool fahrenheit);
// Both ends converted to the other unit, rounded and held into its ranges.
TemperatureRange convertRange(TemperatureRange range, bool toFahrenheit);
// A whole-number value as the temperature texts carry it ("-20").
QString temperatureText(double value);

// --- the vehicle map --------------------------------------------------------------------------

// The fuel economy as the map carries it: the trimmed text without "," read as a number, with
// two decimals when it is above 0; nothing otherwise.
std::optional<QString> fuelEconomyValue(const QString &text);

} // namespace VehicleWizardRules
