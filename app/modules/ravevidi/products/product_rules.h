// The fixed tables of the product catalogue and its editor, as plain functions: unit
// abbreviations, the 25 categories, the selling units, the Incoterms rules, the temperature
// scales, the step titles and the progress of the editor.
#pragma once

#include <QJsonObject>
#include <QLatin1StringView>
#include <QString>
#include <span>

namespace ProductRules {

// The short form of a unit name in any letter case ("Kilogram" -> "kg"); any other unit as it is.
QString unitAbbreviation(const QString &unit);

struct ProductCategory {
    QLatin1StringView storedName;   // kept in a variant's `category` and sent to the backend
    QLatin1StringView key;          // the translation of its display text
};
// The 25 categories in their fixed order.
std::span<const ProductCategory> productCategories();
inline constexpr QLatin1StringView defaultCategory{"Fruits & Vegetables"};
// The display text of a stored category name in the language on screen; a name that is not
// exactly one of the 25 (letter case and spacing included) comes back unchanged.
QString translateProductCategory(const QString &name);

// The units the unit sheet offers, as stored: "g", "kg", "t", "oz", "lb", "pc", "L", "mL", "pk".
std::span<const QLatin1StringView> sellingUnits();
// The eleven rules of Incoterms 2020, in list order ("EXW" first).
std::span<const QLatin1StringView> incotermCodes();

// A temperature scale of the shipping step: whole degrees from `lowest` to `highest`.
struct TemperatureScale {
    int lowest = -30;
    int highest = 60;
    int divisions = 90;
};
// "fahrenheit" gives -22 … 140, anything else (Celsius) -30 … 60.
TemperatureScale temperatureScale(const QString &unit);
// `value` in `from` written in `to`, rounded to whole degrees (the scales' step); unchanged
// when both name the same unit.
double convertTemperature(double value, const QString &from, const QString &to);
// The value text of a limit: rounded half away from zero, with the degree sign ("25°").
QString degreesText(double value);

inline constexpr int stepCount = 6;
// 100 × step ÷ 6, rounded half away from zero: 17, 33, 50, 67, 83, 100.
int progressPercent(int step);
// The step's title in the language on screen; "Step n of 6" beyond the six.
QString stepTitle(int step);

// Which formatter a pricing field takes, decided on its label as shown (lower-cased).
enum class PricingFormatter { currency, integer, none };
PricingFormatter pricingFormatterFor(const QString &label, bool useCurrencyFormatter);

// Why the backend refused: the reply's `message`, else its `error` (when `message` is absent or
// null), as trimmed text; empty when neither gives any.
QString refusalReason(const QJsonObject &body);


} // namespace ProductRules
