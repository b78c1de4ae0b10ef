// The product catalogue's readers: any JSON answer reads as a product list (or is refused)
// without a crash, every accessor of every product answers within its rules, and an edited
// product's variants, whatever types they hold, go through every step's preparation and the
// save body keeping their shape; picture references decode within their bound; the amount and
// whole-number fields turn any typed text into their own form.
#include "fuzz_support.h"

#include "modules/ravevidi/products/product_image_view.h"
#include "modules/ravevidi/products/product_rules.h"
#include "modules/ravevidi/products/products_page_state.h"
#include "modules/ravevidi/products/variant_drafts.h"
#include "modules/ravevidi/records/product_record.h"
#include "shared/services/backend_api.h"
#include "support/fake_platform.h"
#include "utils/image_decoding.h"
#include "utils/number_formatters.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QRegularExpression>
#include <cmath>

namespace {

// Takes the variants by value, so the steps rewrite a copy and the caller's product stays as read.
// The preparations run in sequence on that copy, and the save body is then built from what they
// left.
void checkVariants(VariantDrafts::Variants variants, const QString &status)
{
    // first() below needs at least one variant.
    if (variants.isEmpty())
        return;
    // By reference, so each preparation is kept for the shipping step and the save body.
    for (QJsonObject &variant : variants) {
        VariantDrafts::prepareImages(variant);
        // An "images" value that is not an array passes too, as long as the key is there.
        FUZZ_CHECK(variant.value(QStringLiteral("images")).isArray() || variant.contains(QStringLiteral("images")));
        const QJsonArray images = VariantDrafts::images(variant);
        if (!images.isEmpty()) {
            // The target is one past the last index, the edge of the range: with three images, 0
            // moves to 3 and three must remain.
            const QJsonArray moved = VariantDrafts::movedImage(images, 0, images.size());
            FUZZ_CHECK(moved.size() == images.size());
        }
        VariantDrafts::preparePricing(variant);
        // Only presence is asked for; the values may still be of any type.
        for (const char *key : {"price", "stock", "unit", "alwaysAvailable", "dailyProduction",
                                "dailyProductionEnabled", "minOrder"})
            FUZZ_CHECK(variant.contains(QLatin1StringView(key)));
        const VariantDrafts::CalculatedValues values = VariantDrafts::calculatedValues(variant);
        FUZZ_CHECK(!values.shown || VariantDrafts::number(variant.value(QStringLiteral("price"))) > 0);
        VariantDrafts::prepareNutrition(variant);
        FUZZ_CHECK(variant.value(QStringLiteral("nutrition")).isObject());
        FUZZ_CHECK(variant.value(QStringLiteral("additionalDetails")).isObject());
        (void)VariantDrafts::summaryLine(variant);
    }
    // Shipping is prepared and checked on the first variant alone.
    VariantDrafts::prepareShipping(variants.first());
    // A separate copy: the limit moved below does not reach `variants` or the save body.
    QJsonObject shipping = VariantDrafts::shipping(variants.first());
    FUZZ_CHECK(!shipping.isEmpty());
    for (const bool upper : {false, true}) {
        const double shown = VariantDrafts::shownLimit(shipping, upper);
        const ProductRules::TemperatureScale scale =
            ProductRules::temperatureScale(VariantDrafts::temperatureUnit(shipping));
        // A NaN limit fails here as well, because both comparisons are false for it.
        FUZZ_CHECK(shown >= scale.lowest && shown <= scale.highest);
    }
    // Moves the lower limit, which must not end above the upper one. An upper limit of NaN is let
    // through separately, since no comparison with it can hold.
    VariantDrafts::moveTemperatureLimit(shipping, false, 30);
    FUZZ_CHECK(VariantDrafts::storedLimit(shipping, false) <= VariantDrafts::storedLimit(shipping, true)
               || std::isnan(VariantDrafts::storedLimit(shipping, true)));

    const QJsonObject body = VariantDrafts::saveBody(status, variants, std::nullopt);
    // keys() comes back sorted, so this asks for exactly these two members, whatever order they
    // were inserted in.
    FUZZ_CHECK(body.keys() == QStringList({QStringLiteral("publishStatus"), QStringLiteral("variants")}));
    const QJsonArray sent = body.value(QStringLiteral("variants")).toArray();
    FUZZ_CHECK(sent.size() == variants.size());
    for (qsizetype i = 0; i < sent.size(); ++i) {
        const QJsonObject variant = sent.at(i).toObject();
        FUZZ_CHECK(!variant.contains(QStringLiteral("description")));
        // The text travels as "longDesc" with its value unchanged, whatever its type; a variant
        // without a description is not checked for it.
        if (variants.at(i).contains(QStringLiteral("description")))
            FUZZ_CHECK(variant.value(QStringLiteral("longDesc")) == variants.at(i).value(QStringLiteral("description")));
    }
}

void checkFormatters(const QString &typed)
{
    // Two decimals and a comma before each group of three: "1,234.50" matches, "1234.50" does not.
    static const QRegularExpression amount(QStringLiteral("^\\d{1,3}(,\\d{3})*\\.\\d{2}$"));
    CurrencyInputFormatter currency;
    const TextEditingValue old{QStringLiteral("0.00"), 4};
    const TextEditingValue shown = currency.formatEditUpdate(old, {typed, typed.size()});
    // Getting the old value back is a valid answer to text the field refuses.
    FUZZ_CHECK(shown == old || amount.match(shown.text).hasMatch());
    FUZZ_CHECK(shown.caret >= 0 && shown.caret <= shown.text.size());
    FUZZ_CHECK(CurrencyInputFormatter::amountOf(shown.text) >= 0);

    IntegerInputFormatter integer;
    const TextEditingValue whole = integer.formatEditUpdate({QStringLiteral("0"), 1}, {typed, typed.size()});
    FUZZ_CHECK(!whole.text.isEmpty());
    // A zero may stand alone but not lead: "0" and "70" pass, "07" does not.
    FUZZ_CHECK(whole.text == QStringLiteral("0") || (whole.text.front() != u'0'));
    // Compared with '0' to '9' because QChar::isDigit() would also accept the digits of other
    // scripts.
    for (QChar c : whole.text)
        FUZZ_CHECK(c >= u'0' && c <= u'9');
}

} // namespace

// The fuzzer calls this once before the first input. The application is static so that it outlives
// this call and serves every later input.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication application(*argc, *argv);
    FakePlatform::install();
    return 0;
}

// Splits the input into typed text, status, picture bytes and a JSON reply, and runs each through
// its own readers. The reply gives either a product list, whose products are checked one by one,
// or no list, in which case the body stands in as a single variant.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const QString typed = input.text();
    const QString status = input.text();
    const QByteArray picture = input.bytes();
    const QByteArray bytes = input.rest();
    checkFormatters(typed);

    // A picture reference as the list and the editor read it.
    const QString reference = QString::fromLatin1(picture);
    // Latin-1 turns each byte into one character, so any bytes make a reference. The part may hold
    // no comma, so a data URL cannot come through whole.
    const QString part = ProductImageView::base64Part(reference);
    FUZZ_CHECK(part.size() <= reference.size() && !part.contains(u','));
    // Either decoding step may refuse its input; the size bound applies only to an image that was
    // really decoded.
    if (const std::optional<QByteArray> decoded = ImageDecoding::base64(part)) {
        if (const std::optional<QImage> image = ImageDecoding::decode(*decoded, QSize(56, 56)))
            FUZZ_CHECK(image->width() <= 56 && image->height() <= 56);
    }
    // The same bytes go straight to the decoder as well, without having to be valid base64 first.
    if (const std::optional<QImage> image = ImageDecoding::decode(picture, QSize(110, 110)))
        FUZZ_CHECK(image->width() <= 110 && image->height() <= 110);

    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const QJsonObject body = document.object();
    (void)ProductRules::refusalReason(body);
    FUZZ_CHECK(BackendApi::bodyExcerpt(bytes).size() <= 300 + 32);
    const std::optional<ProductList> products = ProductRecord::listFromReply(body);
    // No value means the reply was refused; an empty list is a valid answer and simply skips the
    // loop below.
    if (!products) {
        // No list of products: the body itself goes through the steps as an edited variant.
        checkVariants({body}, status);
        return 0;
    }
    for (const ProductRef &product : *products) {
        const std::optional<qint64> id = product->wholeId();
        // The id text may be written differently from the whole number: "1e3" is accepted for 1000
        // through the comparison as doubles.
        if (id)
            FUZZ_CHECK(product->idText() == QString::number(*id) || product->idText().toDouble() == double(*id));
        // A negative stock is accepted only when the reply has its own totalStock field; the same
        // goes for a non-finite minPrice below.
        FUZZ_CHECK(product->totalStock() >= 0 || product->fields().contains(QStringLiteral("totalStock")));
        FUZZ_CHECK(std::isfinite(product->minPrice()) || product->fields().contains(QStringLiteral("minPrice")));
        // An empty abbreviation is allowed, a null one is not.
        FUZZ_CHECK(!ProductRules::unitAbbreviation(product->unit()).isNull());
        // The key may be empty only if the product carries at least one of these members as text,
        // which may itself be empty.
        FUZZ_CHECK(!ProductsPageState::_productSelectionKey(*product).isEmpty()
                   || product->fields().value(QStringLiteral("id")).isString()
                   || product->fields().value(QStringLiteral("product_id")).isString()
                   || product->fields().value(QStringLiteral("title")).isString());
        (void)product->isActive();
        (void)product->countsAsDraft();
        (void)product->isAlwaysAvailable();
        (void)product->imageUrl();
        (void)product->publishStatus();
        checkVariants(product->variants(), status);
    }
    return 0;
}
