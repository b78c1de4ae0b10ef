/*
 * Reads a unit written as free text, sorts it into a family, and converts amounts either to a
 * common base (kilograms for weights, cubic metres for volumes) or to a unit fit for a metric or
 * imperial reader. The text functions all go through `familyOf`, so spelling is handled in one
 * place. The base factors and the display factors are separate numbers, so a new family needs its
 * words, a base factor, a display case and, if it is a weight, an entry in `isWeight`.
 */
#include "modules/rovento/map/load_units.h"

#include <QHash>

using namespace Qt::Literals::StringLiterals;

namespace {

const QHash<QString, LoadUnits::Family> &loadUnitWords()
{
    using F = LoadUnits::Family;
    // Built once, on the first call, and shared afterwards. The keys must be lower case, because
    // `familyOf` lowers the text before looking it up.
    static const QHash<QString, F> words = [] {
        QHash<QString, F> table;
        const auto add = [&table](F family, std::initializer_list<const char16_t *> texts) {
            for (const char16_t *text : texts)
                table.insert(QString::fromUtf16(text), family);
        };
        add(F::kilogram, {u"kg", u"kilogram", u"kilograms", u"kilogramm"});
        // All of these words mean 1000 kg; no separate short or long ton is told apart.
        add(F::tonne, {u"t", u"ton", u"tons", u"tonne", u"tonnes"});
        add(F::gram, {u"g", u"gram", u"grams", u"gramm"});
        add(F::pound, {u"lb", u"lbs", u"pound", u"pounds"});
        add(F::ounce, {u"oz", u"ounce", u"ounces"});
        add(F::cubicMetre, {u"m³", u"m3", u"cubic meter", u"cubic meters", u"cbm"});
        add(F::cubicFoot, {u"ft³", u"ft3", u"cubic feet", u"cu ft"});
        add(F::litre, {u"l", u"liter", u"liters", u"litre", u"litres"});
        add(F::millilitre, {u"ml", u"milliliter", u"milliliters", u"millilitre", u"millilitres"});
        add(F::centilitre, {u"cl", u"centiliter", u"centiliters", u"centilitre", u"centilitres"});
        add(F::decilitre, {u"dl", u"deciliter", u"deciliters", u"decilitre", u"decilitres"});
        add(F::gallon, {u"gal", u"gallon", u"gallons"});
        add(F::quart, {u"qt", u"quart", u"quarts"});
        add(F::pint, {u"pt", u"pint", u"pints"});
        add(F::fluidOunce, {u"fl oz", u"floz", u"fluid oz", u"fluid ounce", u"fluid ounces"});
        add(F::cubicYard, {u"yd³", u"yd3", u"cubic yard", u"cubic yards"});
        return table;
    }();
    return words;
}

double loadUnitFactor(LoadUnits::Family family)
{
    using F = LoadUnits::Family;
    // Multiplying by the factor gives kilograms or cubic metres: 500 ml × 0.000001 = 0.0005 m³.
    // The two bases cannot be compared with each other, so check `isVolumeUnit` before adding or
    // comparing results.
    switch (family) {
    case F::kilogram: return 1;
    case F::tonne: return 1000;
    case F::gram: return 1.0 / 1000;
    case F::pound: return 0.453592;
    case F::ounce: return 0.0283495;
    case F::cubicMetre: return 1;
    case F::cubicFoot: return 0.0283168;
    case F::litre: return 0.001;
    case F::millilitre: return 0.000001;
    case F::centilitre: return 0.00001;
    case F::decilitre: return 0.0001;
    case F::gallon: return 0.00378541;
    case F::quart: return 0.000946353;
    case F::pint: return 0.000473176;
    case F::fluidOunce: return 0.0000295735;
    case F::cubicYard: return 0.764555;
    case F::unknown: return 1;
    }
    return 1;
}

} // namespace

namespace LoadUnits {

Family familyOf(const QString &unit)
{
    // Only outer blanks and case are forgiven: " KG " is found, but "fl  oz" with two inner blanks
    // is unknown, as is an empty text.
    return loadUnitWords().value(unit.trimmed().toLower(), Family::unknown);
}

bool isWeight(Family family)
{
    switch (family) {
    case Family::kilogram:
    case Family::tonne:
    case Family::gram:
    case Family::pound:
    case Family::ounce:
    // An unknown unit counts as a weight, in line with its base factor of 1, which treats the
    // amount as kilograms. A family not listed here falls to the default and counts as a volume.
    case Family::unknown:
        return true;
    default:
        return false;
    }
}

bool isVolumeUnit(const QString &unit)
{
    return !isWeight(familyOf(unit));
}

double normalizeToBase(const QString &unit, double value)
{
    // An unknown unit passes its value through, so 3 of an unlisted unit looks the same as 3 kg;
    // `knownBaseValue` returns nothing instead.
    return value * loadUnitFactor(familyOf(unit));
}

std::optional<double> knownBaseValue(const QString &unit, double value)
{
    const Family family = familyOf(unit);
    if (family == Family::unknown)
        return std::nullopt;
    return value * loadUnitFactor(family);
}

Quantity convertToUserUnit(const QString &unit, double x, bool imperial)
{
    switch (familyOf(unit)) {
    case Family::kilogram:
        return imperial ? Quantity{x * 2.20462, u"lb"_s} : Quantity{x, u"kg"_s};
    case Family::tonne:
        return imperial ? Quantity{x * 2204.62, u"lb"_s} : Quantity{x * 1000, u"kg"_s};
    case Family::gram:
        if (imperial) {
            const double pounds = x * 0.00220462;
            // Below 0.1 lb the amount is shown in ounces: 40 g is about 0.09 lb and becomes 1.41
            // oz, while 100 g becomes 0.22 lb.
            return pounds >= 0.1 ? Quantity{pounds, u"lb"_s} : Quantity{x * 0.035274, u"oz"_s};
        }
        return x >= 1000 ? Quantity{x / 1000, u"kg"_s} : Quantity{x, u"g"_s};
    case Family::pound:
        return imperial ? Quantity{x, u"lb"_s} : Quantity{x * 0.453592, u"kg"_s};
    case Family::ounce: {
        if (imperial)
            return x >= 16 ? Quantity{x / 16, u"lb"_s} : Quantity{x, u"oz"_s};
        const double grams = x * 28.3495;
        // The switch to kilograms is tested on the converted grams: 40 oz is 1133.98 g and shows
        // as about 1.13 kg.
        return grams >= 1000 ? Quantity{grams / 1000, u"kg"_s} : Quantity{grams, u"g"_s};
    }
    case Family::cubicFoot:
        return imperial ? Quantity{x, u"ft³"_s} : Quantity{x * 0.0283168, u"m³"_s};
    case Family::cubicMetre:
        return imperial ? Quantity{x * 35.3147, u"ft³"_s} : Quantity{x, u"m³"_s};
    case Family::litre:
        return imperial ? Quantity{x * 0.264172, u"gal"_s} : Quantity{x, u"L"_s};
    case Family::millilitre: {
        if (imperial) {
            const double fluidOunces = x * 0.033814;
            // From 32 fl oz, a quarter of a gallon, gallons are used: 1000 ml is 33.8 fl oz and
            // becomes about 0.26 gal.
            return fluidOunces >= 32 ? Quantity{x * 0.000264172, u"gal"_s} : Quantity{fluidOunces, u"fl oz"_s};
        }
        return x >= 1000 ? Quantity{x / 1000, u"L"_s} : Quantity{x, u"mL"_s};
    }
    case Family::centilitre:
        // The factor 10 turns centilitres into millilitres first, so 50 cl gives 16.9 fl oz, or
        // 0.5 L in metric.
        return imperial ? Quantity{x * 10 * 0.033814, u"fl oz"_s} : Quantity{x / 100, u"L"_s};
    case Family::decilitre:
        return imperial ? Quantity{x * 100 * 0.033814, u"fl oz"_s} : Quantity{x / 10, u"L"_s};
    case Family::gallon:
        return imperial ? Quantity{x, u"gal"_s} : Quantity{x * 3.78541, u"L"_s};
    case Family::quart:
        return imperial ? Quantity{x, u"qt"_s} : Quantity{x * 0.946353, u"L"_s};
    case Family::pint:
        return imperial ? Quantity{x, u"pt"_s} : Quantity{x * 0.473176, u"L"_s};
    case Family::fluidOunce:
        return imperial ? Quantity{x, u"fl oz"_s} : Quantity{x * 0.0295735, u"L"_s};
    case Family::cubicYard:
    case Family::unknown:
        break;
    }
    // Cubic yards and unknown units keep their amount and their text exactly as given, in both
    // systems.
    return {x, unit};
}

} // namespace LoadUnits
