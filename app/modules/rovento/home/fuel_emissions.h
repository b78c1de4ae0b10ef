// The dashboard's fuel and emissions estimate: from the driver's total distance and deliveries
// and the consumption entered for the driver's vehicles, the fuel used, its cost, the CO₂ it
// emitted, and what filling empty return runs saved. Nothing is requested or stored: the
// figures are worked out again on every redraw.
//
// Missing, unreadable or infinite inputs count as 0 (distance, deliveries) or are left out
// (consumptions), and a figure that would leave the range of a double is 0: the block always
// shows finite figures.
#pragma once

#include "modules/rovento/records/vehicle_record.h"

#include <QList>
#include <QString>

class AppSettings;

namespace FuelEmissions {

inline constexpr double defaultLitresPer100km = 8.5;
// L/100 km = 235.215 / MPG, and back.
inline constexpr double mpgConversion = 235.215;
inline constexpr double litresPerGallon = 3.785;
// US dollars.
inline constexpr double fuelPricePerGallon = 3.1;
inline constexpr double fuelPricePerLitre = 0.82;
inline constexpr double co2KgPerLitre = 2.31;
inline constexpr double poundsPerKg = 2.20462;
inline constexpr double filledRunShare = 0.3;
inline constexpr double co2KgPerTreeYear = 21;

struct Consumption {
    double litresPer100km = defaultLitresPer100km;
    // How many vehicles gave a consumption above 0; 0 means the default stands in.
    int vehiclesCounted = 0;
};
// The mean consumption of the vehicles whose `average_fuel_consumption` reads as a number
// above 0, those in "MPG" (exactly; "mpg" is litres) converted to L/100 km.
Consumption fleetConsumption(const QList<VehicleRecord> &vehicles);

struct Figures {
    double distanceKm = 0;          // D
    Consumption consumption;        // C and k
    double fuelLitres = 0;          // F
    double costUsd = 0;             // gallons at the gallon price with miles, else litres at the litre price
    double co2Kg = 0;               // E
    double deliveries = 0;          // N
    qint64 filledRuns = 0;          // R: N × 0.3, halves away from zero
    double distancePerDeliveryKm = 0;   // A
    double distanceSavedKm = 0;     // S
    double fuelSavedLitres = 0;     // Fs
    double co2SavedKg = 0;          // Es
    double trees = 0;               // Es / 21
};
// `miles`: the distance unit is "Miles" (the fuel is then priced by the gallon).
Figures figures(double totalDistanceKm, double totalDeliveries, const QList<VehicleRecord> &vehicles, bool miles);

struct Texts {
    QString fuel;              // "85.00 L" or "22.46 gal"
    QString cost;              // in the user's currency
    QString co2;               // "196.35 kg" or "432.88 lb"
    QString consumption;       // "8.5 L/100km" or "27.7 MPG"
    QString consumptionCaption;   // "Avg. Consumption" for one vehicle or none, else "Fleet Avg."
    QString filledRuns;
    QString distanceSaved;
    QString fuelSaved;
    QString co2Saved;
    QString trees;             // "≈ 2.8 trees/year"
};
// `pounds`: the weight unit is "Pounds". Numbers, money and distances through `settings`.
Texts texts(const Figures &figures, bool miles, bool pounds, const AppSettings &settings);

// Both at once, with the units of `settings`.
Texts textsFor(double totalDistanceKm, double totalDeliveries, const QList<VehicleRecord> &vehicles,
               const AppSettings &settings);

} // namespace FuelEmissions
