// The rules of the product editor over its variants (`ProductVariantDraft`: string-keyed maps
// sent to the backend with the values they hold), as plain functions: the default and the added
// variant, deleting a variant, the defaults each step writes before it draws, the picture list
// and its reordering, the pricing toggles and calculated values, the shipping record with its
// temperature limits, and the body of the save request.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace VariantDrafts {

using Variants = QList<QJsonObject>;

// --- reading values that may arrive in another type (an edited product) -----------------------
// A boolean true, or the number 1.
bool flag(const QJsonValue &value);
// A number, or text holding one; `fallback` otherwise.
double number(const QJsonValue &value, double fallback = 0);
// The text form read as a whole number (4, 4.0 and "4"; not 4.5); `fallback` otherwise.
qint64 wholeNumber(const QJsonValue &value, qint64 fallback = 0);
// The whole number a field's text holds, surrounding blanks allowed; `fallback` otherwise.
qint64 wholeNumberOfText(const QString &text, qint64 fallback);
// Text as text, numbers and booleans written out, anything else empty.
QString text(const QJsonValue &value);

// --- step 1: variants ---------------------------------------------------------------------------
// The variant of a new product, every key of every step with its default.
QJsonObject defaultVariant();
// A variant added in step 1: title, subtitle, category, description, name, price, stock,
// isDefault false; the later steps write the rest when they first draw it.
QJsonObject addedVariant();
// Removes the variant at `index` (never the last one); when it was the default, the new first
// variant becomes the default.
void removeVariant(Variants &variants, qsizetype index);
// "Variant 3": the heading of a variant without a name (step 1) or without a title (the others).
QString numberedLabel(qsizetype index);
// Step 1 heads a card with `name`, the other steps with `title`; either falls back to the number.
QString heading(const QJsonObject &variant, qsizetype index, bool byName);

// --- step 2: pictures ---------------------------------------------------------------------------
inline constexpr int maxImages = 5;
// Writes an empty `images` list when the key is missing.
void prepareImages(QJsonObject &variant);
QJsonArray images(const QJsonObject &variant);
// The list after dropping picture `from` on the tile at `onto` (a picture, or the add tile at
// `images.size()`): the picture lands just before the one it was dropped on, or last. A drop
// on itself or an index outside the list changes nothing.
QJsonArray movedImage(QJsonArray images, qsizetype from, qsizetype onto);
// Appends `reference` unless the variant holds `maxImages` already; false when it was full.
bool appendImage(QJsonObject &variant, const QString &reference);
void removeImage(QJsonObject &variant, qsizetype index);
// The reference a picked picture is kept as: "data:image/jpeg;base64," + its bytes in Base64.
QString dataUriOf(const QByteArray &bytes);

// --- step 3: pricing and stock ------------------------------------------------------------------
void preparePricing(QJsonObject &variant);
// Stock goes to 0 in either direction; switching on adds `dailyProduction` 0.0 when missing.
void setAlwaysAvailable(QJsonObject &variant, bool on);
// Switching off also clears the daily production.
void setDailyProductionEnabled(QJsonObject &variant, bool on);
struct CalculatedValues {
    bool shown = false;            // only while the price is above 0
    bool alwaysAvailable = false;
    double totalValue = 0;         // stock × price
    double dailyProduction = 0;
    double dailyRevenue = 0;       // price × daily production
};
CalculatedValues calculatedValues(const QJsonObject &variant);

// --- step 4: nutrition and details ---------------------------------------------------------------
void prepareNutrition(QJsonObject &variant);
// The basis of the values in the language on screen: "None", "per 100g" or "per serving".
QString basisText(const QString &servingSize);

// --- step 5: shipping (of the first variant) ------------------------------------------------------
// The twelve keys of a complete shipping record.
QJsonObject fullShippingDefault();
// An absent or empty record becomes the full default; missing limits and tracking are added.
void prepareShipping(QJsonObject &firstVariant);
QJsonObject shipping(const QJsonObject &firstVariant);
QString temperatureUnit(const QJsonObject &shipping);
// A limit as stored (2 or 25 when absent), and as shown: clamped into the unit's scale.
double storedLimit(const QJsonObject &shipping, bool upper);
double shownLimit(const QJsonObject &shipping, bool upper);
// A slider moved: the other limit follows so the lower never exceeds the upper.
void moveTemperatureLimit(QJsonObject &shipping, bool upper, double value);
// Stores the unit and converts both limits into it (a choice of the unit already set changes nothing).
void switchTemperatureUnit(QJsonObject &shipping, const QString &unit);

// --- saving ------------------------------------------------------------------------------------
// {"publishStatus", "variants"} with each variant's `description` sent as `longDesc`; an edited
// product also names itself as `productId`, so the backend can update it in place.
QJsonObject saveBody(const QString &publishStatus, const Variants &variants, std::optional<qint64> productId);
// The console line of one variant.
QString summaryLine(const QJsonObject &variant);

} // namespace VariantDrafts
