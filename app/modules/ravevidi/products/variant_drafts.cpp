/*
 * Reads and changes product variants held as JSON objects, keeping no state of its own: the caller
 * owns the list and passes in what is to change. The prepare functions run before a step draws and
 * add what is missing, while values already entered stay. Nested records and picture lists come
 * out as copies, so a change counts only once it is inserted back into the variant. The
 * temperature functions work on such a shipping record, not on the variant. At the end `saveBody`
 * turns the drafts into the request without altering them.
 */
#include "modules/ravevidi/products/variant_drafts.h"

#include "core/json/json_fields.h"
#include "modules/ravevidi/products/product_rules.h"
#include "modules/ravevidi/records/product_record.h"
#include "shared/services/app_localizations.h"

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace VariantDrafts {

namespace {

// The nested record under `key`, changed by `change` and stored back.
template<typename Change>
void changeNested(QJsonObject &variant, const QString &key, Change change)
{
    // A missing key or a value that is not an object gives an empty object here, so after the call
    // `key` holds an object in any case.
    QJsonObject nested = variant.value(key).toObject();
    change(nested);
    variant.insert(key, nested);
}

// Presence of the key decides, not its content: a stored null, 0 or empty text counts as present
// and is kept.
void insertMissing(QJsonObject &object, const QString &key, const QJsonValue &value)
{
    if (!object.contains(key))
        object.insert(key, value);
}

QJsonObject nutritionDefault()
{
    return {{u"energy_kj"_s, u""_s}, {u"energy_kcal"_s, u""_s}, {u"fat"_s, u""_s},     {u"fsat"_s, u""_s},
            {u"carb"_s, u""_s},      {u"sugar"_s, u""_s},       {u"protein"_s, u""_s}, {u"salt"_s, u""_s},
            {u"servingSize"_s, u"per100g"_s}};
}

QJsonObject detailsDefault()
{
    return {{u"origin"_s, u""_s},      {u"bioControlNr"_s, u""_s}, {u"features"_s, u""_s},
            {u"ingredients"_s, u""_s}, {u"allergens"_s, u""_s},    {u"fillAmount"_s, u""_s},
            {u"fillUnit"_s, u""_s},    {u"organic"_s, false},      {u"terpenes"_s, u""_s}};
}

} // namespace

// Strict on purpose of type: true, 1 and 1.0 pass, while the texts "true" and "1" and the number 2
// read as false.
bool flag(const QJsonValue &value)
{
    return value == QJsonValue(true) || (value.isDouble() && value.toDouble() == 1);
}

// The fallback stands in for a value that is no number; a stored 0 stays 0 even with another
// fallback.
double number(const QJsonValue &value, double fallback)
{
    return Json::asNumber(value).value_or(fallback);
}

qint64 wholeNumber(const QJsonValue &value, qint64 fallback)
{
    const std::optional<QString> written = Json::asText(value);
    return written ? wholeNumberOfText(*written, fallback) : fallback;
}

qint64 wholeNumberOfText(const QString &text, qint64 fallback)
{
    return ProductRecord::wholeNumberOfText(text).value_or(fallback);
}

QString text(const QJsonValue &value)
{
    return Json::asText(value).value_or(QString());
}

// The shipping record here has six keys, fewer than `fullShippingDefault`. As it is not empty,
// `prepareShipping` adds just the two temperature limits, giving eight; the unit stays absent and
// `temperatureUnit` answers "celsius".
QJsonObject defaultVariant()
{
    return {
        {u"title"_s, u""_s},
        {u"subtitle"_s, u""_s},
        {u"category"_s, QString(ProductRules::defaultCategory)},
        {u"description"_s, u""_s},
        {u"name"_s, u""_s},
        {u"price"_s, 0.0},
        {u"stock"_s, 0},
        {u"unit"_s, u"gram"_s},
        {u"alwaysAvailable"_s, false},
        {u"dailyProduction"_s, 0.0},
        {u"minOrder"_s, 1},
        {u"images"_s, QJsonArray()},
        {u"isDefault"_s, true},
        {u"nutrition"_s, nutritionDefault()},
        {u"additionalDetails"_s, detailsDefault()},
        {u"shipping"_s, QJsonObject{{u"deliveryTime"_s, u"3"_s},
                                    {u"tracking_available"_s, true},
                                    {u"delivery_instructions"_s, u""_s},
                                    {u"special_handling"_s, u""_s},
                                    {u"temperature_requirements"_s, u""_s},
                                    {u"packaging_type"_s, u""_s}}},
        {u"location"_s, QJsonObject{{u"street"_s, u""_s},
                                    {u"zip"_s, u""_s},
                                    {u"city"_s, u""_s},
                                    {u"country"_s, u"Germany"_s},
                                    {u"lat"_s, 0.0},
                                    {u"lng"_s, 0.0},
                                    {u"delivery_area"_s, u""_s}}},
    };
}

// `isDefault` is false so that an added variant does not compete with the default the list already
// has.
QJsonObject addedVariant()
{
    return {{u"title"_s, u""_s}, {u"subtitle"_s, u""_s}, {u"category"_s, QString(ProductRules::defaultCategory)},
            {u"description"_s, u""_s}, {u"name"_s, u""_s}, {u"price"_s, 0.0}, {u"stock"_s, 0},
            {u"isDefault"_s, false}};
}

// Whether the default goes must be read before the removal shifts the indexes. With three variants
// and the default at index 2, removing it marks index 0; removing index 1 leaves the mark where it
// was. A list of one is left alone, so the first() below always has an element.
void removeVariant(Variants &variants, qsizetype index)
{
    if (variants.size() < 2 || index < 0 || index >= variants.size())
        return;
    const bool wasDefault = variants.at(index).value("isDefault"_L1) == QJsonValue(true);
    variants.removeAt(index);
    if (wasDefault)
        variants.first().insert(u"isDefault"_s, true);
}

// Indexes count from 0 and labels from 1, so index 2 gives "Variant 3".
QString numberedLabel(qsizetype index)
{
    return localizedText(u"variantLabel", u"Variant"_s) + u' ' + QString::number(index + 1);
}

// A value that is not text, such as the number 5, also falls back to the numbered label. Text made
// of blanks is not empty and is shown as it stands.
QString heading(const QJsonObject &variant, qsizetype index, bool byName)
{
    const QJsonValue value = variant.value(byName ? "name"_L1 : "title"_L1);
    return value.isString() && !value.toString().isEmpty() ? value.toString() : numberedLabel(index);
}

void prepareImages(QJsonObject &variant)
{
    insertMissing(variant, u"images"_s, QJsonArray());
}

// Gives an empty list when the key is missing or holds no array. The list is a copy, so the
// functions below insert it again after a change.
QJsonArray images(const QJsonObject &variant)
{
    return variant.value("images"_L1).toArray();
}

// Taking the picture out first shifts later ones left by one, hence the `onto - 1` for a move to
// the right. With [A, B, C], 0 onto 2 gives [B, A, C], 2 onto 0 gives [C, A, B], and 0 onto 3, the
// add tile, gives [B, C, A].
QJsonArray movedImage(QJsonArray images, qsizetype from, qsizetype onto)
{
    if (from < 0 || from >= images.size() || onto < 0 || onto > images.size() || from == onto)
        return images;
    const QJsonValue moved = images.takeAt(from);
    // The list is one shorter by now, so size + 1 is the original count, which is the add tile's
    // index.
    if (onto == images.size() + 1)
        images.append(moved);
    else
        images.insert(from < onto ? onto - 1 : onto, moved);
    return images;
}

// A fifth picture is accepted and a sixth refused with the variant untouched. A list that already
// holds more than the limit is not shortened, it just takes no more.
bool appendImage(QJsonObject &variant, const QString &reference)
{
    QJsonArray list = images(variant);
    if (list.size() >= maxImages)
        return false;
    list.append(reference);
    variant.insert(u"images"_s, list);
    return true;
}

// An index outside the list returns before the insert, so it does not create an `images` key
// either.
void removeImage(QJsonObject &variant, qsizetype index)
{
    QJsonArray list = images(variant);
    if (index < 0 || index >= list.size())
        return;
    list.removeAt(index);
    variant.insert(u"images"_s, list);
}

// The bytes are encoded unchanged under a JPEG label, so the caller has to supply JPEG data.
// Base64 is plain ASCII, which makes the Latin-1 conversion exact.
QString dataUriOf(const QByteArray &bytes)
{
    return u"data:image/jpeg;base64,"_s + QString::fromLatin1(bytes.toBase64());
}

void preparePricing(QJsonObject &variant)
{
    insertMissing(variant, u"price"_s, 0.0);
    insertMissing(variant, u"stock"_s, 0);
    insertMissing(variant, u"unit"_s, u"gram"_s);
    insertMissing(variant, u"alwaysAvailable"_s, false);
    insertMissing(variant, u"dailyProduction"_s, 0.0);
    // The switch is derived from the amount when the variant has none: an amount of 12 turns it
    // on, 0 leaves it off. A switch already stored is not derived again, even if the amount
    // differs.
    insertMissing(variant, u"dailyProductionEnabled"_s, number(variant.value("dailyProduction"_L1)) > 0);
    insertMissing(variant, u"minOrder"_s, 1);
}

// The old stock is not remembered: with 20 in stock, switching on and off again leaves 0. A daily
// production already stored survives the switching.
void setAlwaysAvailable(QJsonObject &variant, bool on)
{
    variant.insert(u"alwaysAvailable"_s, on);
    variant.insert(u"stock"_s, 0);
    if (on)
        insertMissing(variant, u"dailyProduction"_s, 0.0);
}

// Switching on leaves the amount as stored, so after an earlier switch-off it starts again from 0.
void setDailyProductionEnabled(QJsonObject &variant, bool on)
{
    variant.insert(u"dailyProductionEnabled"_s, on);
    if (!on)
        variant.insert(u"dailyProduction"_s, 0.0);
}

CalculatedValues calculatedValues(const QJsonObject &variant)
{
    CalculatedValues values;
    const double price = number(variant.value("price"_L1));
    values.shown = price > 0;
    values.alwaysAvailable = flag(variant.value("alwaysAvailable"_L1));
    values.totalValue = double(wholeNumber(variant.value("stock"_L1))) * price;
    values.dailyProduction = number(variant.value("dailyProduction"_L1));
    values.dailyRevenue = price * values.dailyProduction;
    return values;
}

// An absent record gets the full default, while an existing one gains at most `organic` or
// `servingSize`; its other missing keys stay missing. The inserts must come first, since
// `changeNested` creates the record and the test for absence would then no longer hold.
void prepareNutrition(QJsonObject &variant)
{
    if (!variant.contains("nutrition"_L1))
        variant.insert(u"nutrition"_s, nutritionDefault());
    if (!variant.contains("additionalDetails"_L1))
        variant.insert(u"additionalDetails"_s, detailsDefault());
    changeNested(variant, u"additionalDetails"_s, [](QJsonObject &details) {
        insertMissing(details, u"organic"_s, false);
    });
    changeNested(variant, u"nutrition"_s, [](QJsonObject &nutrition) {
        insertMissing(nutrition, u"servingSize"_s, u"per100g"_s);
    });
}

// Any other value, the empty text included, reads as "per serving".
QString basisText(const QString &servingSize)
{
    if (servingSize == "none"_L1)
        return localizedText(u"noneLabel", u"None"_s);
    if (servingSize == "per100g"_L1)
        return localizedText(u"per100g", u"per 100g"_s);
    return localizedText(u"perServing", u"per serving"_s);
}

// The limits 2 and 25 also stand in `prepareShipping` and as fallbacks in `storedLimit`; they have
// to change together, or a record without limits would show different values before and after it
// is prepared.
QJsonObject fullShippingDefault()
{
    return {{u"incoterm"_s, u"EXW"_s},
            {u"deliveryTime"_s, u""_s},
            {u"tracking_available"_s, true},
            {u"wagonType"_s, u"grain"_s},
            {u"cleaning_certificate"_s, false},
            {u"delivery_instructions"_s, u""_s},
            {u"special_handling"_s, u""_s},
            {u"temperature_requirements"_s, u""_s},
            {u"temperature_unit"_s, u"celsius"_s},
            {u"temperature_min"_s, 2.0},
            {u"temperature_max"_s, 25.0},
            {u"packaging_type"_s, u""_s}};
}

void prepareShipping(QJsonObject &firstVariant)
{
    QJsonObject record = shipping(firstVariant);
    // Empty covers an absent key, a value that is no object and a bare {}. After the full default
    // the three inserts below find their keys present and do nothing.
    if (record.isEmpty())
        record = fullShippingDefault();
    insertMissing(record, u"temperature_min"_s, 2.0);
    insertMissing(record, u"temperature_max"_s, 25.0);
    insertMissing(record, u"tracking_available"_s, true);
    firstVariant.insert(u"shipping"_s, record);
}

QJsonObject shipping(const QJsonObject &firstVariant)
{
    return firstVariant.value("shipping"_L1).toObject();
}

// Covers records that `prepareShipping` completed without adding a unit. Text is returned
// unchecked, even when empty.
QString temperatureUnit(const QJsonObject &shipping)
{
    const QJsonValue unit = shipping.value("temperature_unit"_L1);
    return unit.isString() ? unit.toString() : u"celsius"_s;
}

double storedLimit(const QJsonObject &shipping, bool upper)
{
    return number(shipping.value(upper ? "temperature_max"_L1 : "temperature_min"_L1), upper ? 25.0 : 2.0);
}

// Clamping affects the returned value alone; the record keeps its limit. NaN would pass through
// std::clamp unchanged, so values that are not finite become the lowest mark, for the upper limit
// too.
double shownLimit(const QJsonObject &shipping, bool upper)
{
    const ProductRules::TemperatureScale scale = ProductRules::temperatureScale(temperatureUnit(shipping));
    const double stored = storedLimit(shipping, upper);
    return std::isfinite(stored) ? std::clamp(stored, double(scale.lowest), double(scale.highest)) : scale.lowest;
}

// The moved limit wins and the other is pulled along to the same value. From 2 and 25, moving the
// lower to 30 makes both 30, and moving the upper to 1 makes both 1. Equal limits are allowed.
void moveTemperatureLimit(QJsonObject &shipping, bool upper, double value)
{
    shipping.insert(upper ? u"temperature_max"_s : u"temperature_min"_s, value);
    const double other = storedLimit(shipping, !upper);
    if (upper ? other > value : other < value)
        shipping.insert(upper ? u"temperature_min"_s : u"temperature_max"_s, value);
}

void switchTemperatureUnit(QJsonObject &shipping, const QString &unit)
{
    // The old unit has to be read before the new one overwrites it, otherwise both limits would be
    // converted from the new unit into itself.
    const QString from = temperatureUnit(shipping);
    shipping.insert(u"temperature_unit"_s, unit);
    // Each round reads and writes its own limit, so the order does not matter. A limit that was
    // absent is converted from its fallback and is stored from then on.
    for (const bool upper : {false, true}) {
        const double converted = ProductRules::convertTemperature(storedLimit(shipping, upper), from, unit);
        shipping.insert(upper ? u"temperature_max"_s : u"temperature_min"_s, converted);
    }
}

QJsonObject saveBody(const QString &publishStatus, const Variants &variants, std::optional<qint64> productId)
{
    QJsonArray sent;
    // The loop works on copies, so the editor's drafts keep `description` and can be saved again
    // after a failure. A `description` replaces any `longDesc` beside it; a variant that has just
    // `longDesc` passes through unchanged.
    for (QJsonObject variant : variants) {
        if (variant.contains("description"_L1))
            variant.insert(u"longDesc"_s, variant.take(u"description"_s));
        sent.append(variant);
    }
    QJsonObject body{{u"publishStatus"_s, publishStatus}, {u"variants"_s, sent}};
    // Tests whether an id was given, not its value, so an id of 0 is sent as well; a new product's
    // body has no such key.
    if (productId)
        body.insert(u"productId"_s, *productId);
    return body;
}

// Long content goes in by size alone: the description as its length in UTF-16 units and the
// pictures as a count, which keeps Base64 data out of the line. The description is looked up under
// both names, so drafts and variants already in the request's form give the same figure.
QString summaryLine(const QJsonObject &variant)
{
    const QJsonObject shipping = VariantDrafts::shipping(variant);
    const QJsonObject location = variant.value("location"_L1).toObject();
    const QString longDesc = variant.contains("description"_L1) ? text(variant.value("description"_L1))
                                                                 : text(variant.value("longDesc"_L1));
    // A missing field or one holding an object or list shows as its key with nothing after the
    // equals sign, for example "city=".
    const auto field = [](const QJsonObject &record, QLatin1StringView key) {
        return QString(key) + u'=' + text(record.value(key));
    };
    // Built by joining, never by arg(): a title may hold "%1".
    return u"📦 Variant "_s + QStringList{
        field(variant, "title"_L1), field(variant, "subtitle"_L1),
        u"longDesc="_s + QString::number(longDesc.size()) + u" chars"_s,
        field(variant, "category"_L1), field(variant, "price"_L1), field(variant, "stock"_L1),
        field(variant, "unit"_L1), field(variant, "minOrder"_L1), field(variant, "alwaysAvailable"_L1),
        u"images="_s + QString::number(images(variant).size()),
        field(shipping, "incoterm"_L1), field(shipping, "wagonType"_L1), field(shipping, "deliveryTime"_L1),
        field(shipping, "cleaning_certificate"_L1), field(location, "street"_L1), field(location, "city"_L1),
        field(location, "country"_L1)}.join(u", "_s);
}

} // namespace VariantDrafts
