/*
 * Answers questions about the product catalogue and its editor from constant tables and short
 * calculations. Nothing here keeps state between calls, so the functions can be called in any
 * order. The lists are static constexpr arrays handed out as spans, which stay valid after the
 * call returns. Unit and category lookups give unknown input back as it came, so stored values
 * that are in no table can still be shown.
 */
#include "modules/ravevidi/products/product_rules.h"

#include "core/json/json_fields.h"
#include "shared/services/app_localizations.h"

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace ProductRules {

// Looks for the full name of a unit; a short form such as "kg" is no entry itself and passes
// through unchanged.
QString unitAbbreviation(const QString &unit)
{
    // Names must be written in lower case here, because they are compared with the lower-cased
    // unit. The short forms are the same nine codes that sellingUnits() offers, so a new unit
    // belongs in both lists.
    static constexpr std::pair<QLatin1StringView, QLatin1StringView> table[] = {
        {"gram"_L1, "g"_L1},    {"kilogram"_L1, "kg"_L1},   {"tonne"_L1, "t"_L1},
        {"ounce"_L1, "oz"_L1},  {"pound"_L1, "lb"_L1},      {"piece"_L1, "pc"_L1},
        {"liter"_L1, "L"_L1},   {"milliliter"_L1, "mL"_L1}, {"package"_L1, "pk"_L1},
    };
    const QString lower = unit.toLower();
    for (const auto &[name, shown] : table) {
        if (lower == name)
            return shown;
    }
    return unit;
}

std::span<const ProductCategory> productCategories()
{
    static constexpr ProductCategory categories[] = {
        {"Fruits & Vegetables"_L1, "categoryFruitsVegetables"_L1},
        {"Dairy & Eggs"_L1, "categoryDairyEggs"_L1},
        {"Meat & Sausages"_L1, "categoryMeatSausages"_L1},
        {"Bakery Products"_L1, "categoryBakeryProducts"_L1},
        {"Jams & Spreads"_L1, "categoryJamsSpreads"_L1},
        {"Honey"_L1, "categoryHoney"_L1},
        {"Cereal Products"_L1, "categoryCerealProducts"_L1},
        {"Beverages"_L1, "categoryBeverages"_L1},
        {"Spices & Oils"_L1, "categorySpicesOils"_L1},
        {"Fish & Seafood"_L1, "categoryFishSeafood"_L1},
        {"Cheese"_L1, "categoryCheese"_L1},
        {"Snacks & Sweets"_L1, "categorySnacksSweets"_L1},
        {"Ice Cream"_L1, "categoryIceCream"_L1},
        {"Bakery Products (frozen)"_L1, "categoryBakeryFrozen"_L1},
        {"Soups & Ready Meals"_L1, "categorySoupsReadyMeals"_L1},
        {"Salads & Delicacies"_L1, "categorySaladsDelicacies"_L1},
        {"Plants & Herbs"_L1, "categoryPlantsHerbs"_L1},
        {"Non-Food"_L1, "categoryNonFood"_L1},
        {"Canned & Preserved"_L1, "categoryCannedPreserved"_L1},
        {"Pasta & Noodles"_L1, "categoryPastaNoodles"_L1},
        {"Sauces & Dips"_L1, "categorySaucesDips"_L1},
        {"Vegan & Vegetarian"_L1, "categoryVeganVegetarian"_L1},
        {"Organic Products"_L1, "categoryOrganicProducts"_L1},
        {"Regional Specialties"_L1, "categoryRegionalSpecialties"_L1},
        {"Gift Items"_L1, "categoryGiftItems"_L1},
    };
    return categories;
}

QString translateProductCategory(const QString &name)
{
    for (const ProductCategory &category : productCategories()) {
        if (name == category.storedName) {
            // The stored name doubles as the fallback text, and an empty translation is replaced
            // by it too, so a known category is not shown blank.
            const QString text = localizedText(QString(category.key), name);
            return text.isEmpty() ? name : text;
        }
    }
    return name;
}

std::span<const QLatin1StringView> sellingUnits()
{
    static constexpr QLatin1StringView units[] = {"g"_L1, "kg"_L1, "t"_L1,  "oz"_L1, "lb"_L1,
                                                  "pc"_L1, "L"_L1, "mL"_L1, "pk"_L1};
    return units;
}

std::span<const QLatin1StringView> incotermCodes()
{
    static constexpr QLatin1StringView codes[] = {"EXW"_L1, "FCA"_L1, "CPT"_L1, "CIP"_L1, "DAP"_L1, "DPU"_L1,
                                                  "DDP"_L1, "FAS"_L1, "FOB"_L1, "CFR"_L1, "CIF"_L1};
    return codes;
}

// Both scales span the same range, as -30 °C is -22 °F and 60 °C is 140 °F. `divisions` is highest
// minus lowest (140 + 22 = 162), which makes one division one degree; change the three numbers
// together.
TemperatureScale temperatureScale(const QString &unit)
{
    if (unit == "fahrenheit"_L1)
        return {-22, 140, 162};
    return {-30, 60, 90};
}

double convertTemperature(double value, const QString &from, const QString &to)
{
    const bool fromFahrenheit = from == "fahrenheit"_L1;
    const bool toFahrenheit = to == "fahrenheit"_L1;
    // Any unit other than "fahrenheit" counts as Celsius. With equal scales the value returns
    // before the rounding, so 21.4 stays 21.4.
    if (fromFahrenheit == toFahrenheit)
        return value;
    // For example 25 °C gives 25 × 9 ÷ 5 + 32 = 77, and 70 °F gives 38 × 5 ÷ 9 = 21.1, rounded to
    // 21.
    const double converted = toFahrenheit ? value * 9.0 / 5.0 + 32.0 : (value - 32.0) * 5.0 / 9.0;
    return double(std::round(converted));
}

QString degreesText(double value)
{
    // NaN and infinity have no integer value, and converting them to qint64 would be undefined, so
    // they are shown as 0°.
    if (!std::isfinite(value))
        value = 0;
    return QString::number(qint64(std::round(value))) + u"°"_s;
}

int progressPercent(int step)
{
    // The 100.0 keeps the division in floating point: step 1 gives 16.67 and so 17, where whole
    // numbers would give 16. The step is not clamped, so 0 gives 0.
    return int(std::lround(100.0 * step / stepCount));
}

QString stepTitle(int step)
{
    switch (step) {
    case 1:
        return localizedText(u"step1ProductVariants", u"Step 1: Product Variants"_s);
    case 2:
        return localizedText(u"step2ImagesMedia", u"Step 2: Images & Media"_s);
    case 3:
        return localizedText(u"step3PricingStock", u"Step 3: Pricing & Stock"_s);
    case 4:
        return localizedText(u"step4NutritionDetails", u"Step 4: Nutrition & Details"_s);
    case 5:
        return localizedText(u"step5ShippingLocation", u"Step 5: Shipping & Location"_s);
    case 6:
        return localizedText(u"reviewAndPublish", u"Review & Publish"_s);
    default:
        return u"Step %1 of %2"_s.arg(step).arg(stepCount);
    }
}

PricingFormatter pricingFormatterFor(const QString &label, bool useCurrencyFormatter)
{
    const QString lower = label.toLower();
    const auto holdsAny = [&lower](std::initializer_list<QLatin1StringView> words) {
        for (QLatin1StringView word : words) {
            if (lower.contains(word))
                return true;
        }
        return false;
    };
    // Currency words are tested before the integer words, so a label holding both, such as "Order
    // price", becomes currency, while "Minimum order" becomes integer.
    if (useCurrencyFormatter || holdsAny({"price"_L1, "cost"_L1, "production"_L1, "capacity"_L1, "daily"_L1}))
        return PricingFormatter::currency;
    if (holdsAny({"stock"_L1, "order"_L1}))
        return PricingFormatter::integer;
    return PricingFormatter::none;
}

QString refusalReason(const QJsonObject &body)
{
    const std::optional<QJsonValue> reason = Json::value(body, {u"message", u"error"});
    // Missing reasons and blank ones both end as an empty string, which callers can test to put
    // their own text in place.
    return reason ? Json::asText(*reason).value_or(QString()).trimmed() : QString();
}

} // namespace ProductRules
