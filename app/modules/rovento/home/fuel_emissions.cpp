/*
 * Estimates fuel, cost and emissions from distance, deliveries and vehicle consumption, and writes
 * them as display text. textsFor reads the user's units once, figures computes in kilometres,
 * litres, kilograms and US dollars, and texts converts to the chosen units at the end. The unit
 * choice reaches the computation in one place, the fuel price. Non-finite results are replaced by
 * 0 step by step, so that later steps start from finite numbers.
 */
#include "modules/rovento/home/fuel_emissions.h"

#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Replaces infinity and NaN by 0. It is applied to intermediate results too, because one NaN would
// otherwise carry into everything computed from it.
double finiteFuelFigure(double value)
{
    return std::isfinite(value) ? value : 0;
}

QString volumeText(double litres, bool miles, const AppSettings &settings)
{
    using namespace FuelEmissions;
    if (miles)
        return settings.formatNumber(2, finiteFuelFigure(litres / litresPerGallon)) + u" gal"_s;
    return settings.formatNumber(2, litres) + u" L"_s;
}

QString co2Text(double kg, bool pounds, const AppSettings &settings)
{
    using namespace FuelEmissions;
    if (pounds)
        return settings.formatNumber(2, finiteFuelFigure(kg * poundsPerKg)) + u" lb"_s;
    return settings.formatNumber(2, kg) + u" kg"_s;
}

} // namespace

namespace FuelEmissions {

Consumption fleetConsumption(const QList<VehicleRecord> &vehicles)
{
    Consumption fleet;
    double mean = 0;
    for (const VehicleRecord &vehicle : vehicles) {
        const std::optional<double> given = vehicle.averageFuelConsumption();
        // Written as a negated comparison so that NaN, which is not greater than 0, is left out
        // along with zero and negative figures.
        if (!given || !(*given > 0))
            continue;
        // 30 MPG becomes 235.215 / 30 = 7.84 L/100 km; a figure with any other unit text is taken
        // as litres already.
        const double litres = vehicle.fuelConsumptionUnit() == u"MPG" ? mpgConversion / *given : *given;
        // A tiny MPG figure converts to no number at all.
        if (!std::isfinite(litres))
            continue;
        // The count has to rise before it divides: for 8 and then 10 the mean goes 0 + 8 / 1 = 8,
        // then 8 + 2 / 2 = 9.
        ++fleet.vehiclesCounted;
        // A running mean: the sum of a few huge figures could overflow where their mean does not.
        mean += (litres - mean) / fleet.vehiclesCounted;
    }
    // With no usable vehicle the struct's default stays, not the mean of 0.
    if (fleet.vehiclesCounted > 0)
        fleet.litresPer100km = mean;
    return fleet;
}

Figures figures(double totalDistanceKm, double totalDeliveries, const QList<VehicleRecord> &vehicles, bool miles)
{
    Figures f;
    f.distanceKm = finiteFuelFigure(totalDistanceKm);
    f.consumption = fleetConsumption(vehicles);
    const double c = f.consumption.litresPer100km;
    // 1000 km at 8.5 L/100 km give 85 L, which cost 69.70 by the litre or about 69.62 by the
    // gallon and emit 196.35 kg.
    f.fuelLitres = finiteFuelFigure(c / 100 * f.distanceKm);
    f.costUsd = finiteFuelFigure(miles ? f.fuelLitres / litresPerGallon * fuelPricePerGallon
                                       : f.fuelLitres * fuelPricePerLitre);
    f.co2Kg = finiteFuelFigure(f.fuelLitres * co2KgPerLitre);
    f.deliveries = finiteFuelFigure(totalDeliveries);
    // std::round takes halves away from zero; adding 0 turns a rounded -0 into 0. Beyond 2^53
    // deliveries (no driver's) the count would not be exact: none is shown.
    const double runs = std::round(f.deliveries * filledRunShare) + 0.0;
    // The bound also keeps the cast defined, since a double beyond the range of qint64 must not be
    // converted. Continuing the example with 10 deliveries: 3 filled runs of 100 km save 300 km,
    // 25.5 L and 58.905 kg, about 2.8 trees.
    f.filledRuns = std::fabs(runs) < 9007199254740992.0 ? qint64(runs) : 0;
    // Guards the division for a driver without deliveries and for a negative total.
    f.distancePerDeliveryKm = f.deliveries > 0 ? finiteFuelFigure(f.distanceKm / f.deliveries) : 0;
    f.distanceSavedKm = finiteFuelFigure(double(f.filledRuns) * f.distancePerDeliveryKm);
    f.fuelSavedLitres = finiteFuelFigure(c / 100 * f.distanceSavedKm);
    f.co2SavedKg = finiteFuelFigure(f.fuelSavedLitres * co2KgPerLitre);
    f.trees = f.co2SavedKg / co2KgPerTreeYear;
    return f;
}

Texts texts(const Figures &f, bool miles, bool pounds, const AppSettings &settings)
{
    Texts t;
    const double c = f.consumption.litresPer100km;
    t.fuel = volumeText(f.fuelLitres, miles, settings);
    t.cost = settings.formatCurrency(f.costUsd);
    t.co2 = co2Text(f.co2Kg, pounds, settings);
    // MPG is the inverse of litres per distance, so it needs a consumption above 0; texts accepts
    // any Figures and shows 0 MPG otherwise.
    if (miles)
        t.consumption = settings.formatNumber(1, c > 0 ? finiteFuelFigure(mpgConversion / c) : 0) + u" MPG"_s;
    else
        t.consumption = settings.formatNumber(1, c) + u" L/100km"_s;
    // Counts vehicles with a usable consumption, not all vehicles: three vehicles of which one has
    // a figure still get the single caption.
    t.consumptionCaption = f.consumption.vehiclesCounted >= 2 ? localizedText(u"fleetAvg", u"Fleet Avg."_s)
                                                              : localizedText(u"avgConsumption", u"Avg. Consumption"_s);
    t.filledRuns = QString::number(f.filledRuns);
    t.distanceSaved = settings.formatDistance(f.distanceSavedKm);
    t.fuelSaved = volumeText(f.fuelSavedLitres, miles, settings);
    t.co2Saved = co2Text(f.co2SavedKg, pounds, settings);
    t.trees = u"≈ "_s + settings.formatNumber(1, f.trees) + u' ' + localizedText(u"treesYear", u"trees/year"_s);
    return t;
}

Texts textsFor(double totalDistanceKm, double totalDeliveries, const QList<VehicleRecord> &vehicles,
               const AppSettings &settings)
{
    const bool miles = settings.effectiveDistanceUnit() == u"Miles";
    const bool pounds = settings.effectiveWeightUnit() == u"Pounds";
    // The same `miles` goes to both calls; with different values the cost would be priced by one
    // unit and the volume shown in the other.
    return texts(figures(totalDistanceKm, totalDeliveries, vehicles, miles), miles, pounds, settings);
}

} // namespace FuelEmissions
