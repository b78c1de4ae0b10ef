// The units a load can be given in (an order's item, an auction's quantity, a section's
// capacity): which family a unit text belongs to, whether it measures weight or volume, its
// factor to the base unit (kilogram, cubic metre) and the quantity as shown in the user's unit
// system. Unit texts are recognised trimmed and lower-cased; an unknown text counts as weight
// and is never converted. Pure: the unit system is passed in.
#pragma once

#include <QString>
#include <optional>

namespace LoadUnits {

enum class Family {
    kilogram,
    tonne,
    gram,
    pound,
    ounce,
    cubicMetre,
    cubicFoot,
    litre,
    millilitre,
    centilitre,
    decilitre,
    gallon,
    quart,
    pint,
    fluidOunce,
    cubicYard,
    unknown,
};

Family familyOf(const QString &unit);
bool isWeight(Family family);
// True exactly for the volume families; unknown texts count as weight.
bool isVolumeUnit(const QString &unit);
// `value` in kilograms or cubic metres; an unknown unit leaves it as it is.
double normalizeToBase(const QString &unit, double value);
// The same, but nothing for a unit that is not known: a capacity check must not compare an
// unconverted number with kilograms.
std::optional<double> knownBaseValue(const QString &unit, double value);

struct Quantity {
    double value = 0;
    QString unit;
};
// `value` of `unit` as the user's unit system shows it (`imperial`: pounds, gallons, ...).
// Cubic yards and unknown texts keep the value and the unit exactly as given.
Quantity convertToUserUnit(const QString &unit, double value, bool imperial);

} // namespace LoadUnits
