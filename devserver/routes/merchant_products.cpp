// The merchant's product catalogue: the list, deleting a product, and saving one from the
// editor (new, or in place of the merchant's own product it names as `productId`). Products
// are kept as the editor sends them (`publishStatus` and the variants); the dashboard's older
// seed products, which hold only a name, a price and a stock, are shown as one variant each.
// Every product belongs to one merchant, the caller of the token.
#include "dev_routes.h"
#include "dev_seed.h"

#include <QJsonArray>
#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString productsKey = u"products"_s;
constexpr qsizetype maxVariants = 50;
constexpr qsizetype maxImagesPerVariant = 10;

double numberOf(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toDouble();
    bool ok = false;
    const double parsed = value.toString().toDouble(&ok);
    return ok ? parsed : 0.0;
}

bool isOn(const QJsonValue &value)
{
    return value.isBool() ? value.toBool() : value.toInteger() == 1;
}

// The variants of a stored product; an older seed product becomes one variant.
QJsonArray variantsOf(const QJsonObject &product)
{
    const QJsonArray stored = product.value("variants"_L1).toArray();
    if (!stored.isEmpty())
        return stored;
    return {QJsonObject{{u"title"_s, product.value("name"_L1)},
                        {u"category"_s, product.value("category"_L1)},
                        {u"price"_s, product.value("price"_L1)},
                        {u"stock"_s, product.value("stock"_L1)},
                        {u"unit"_s, product.value("unit"_L1).toString(u"piece"_s)},
                        {u"images"_s, QJsonArray{}}}};
}

QString publishStatusOf(const QJsonObject &product)
{
    if (product.contains("publish_status"_L1))
        return product.value("publish_status"_L1).toString();
    return product.value("status"_L1).toString() == "published"_L1 ? u"publish"_s : u"draft"_s;
}

// A product as the list shows it: the figures over its variants, the first variant's title,
// unit and picture, and the variants the editor opens with (their `longDesc` back as
// `description`, the field the editor edits).
QJsonObject presented(const QJsonObject &product)
{
    const QJsonArray variants = variantsOf(product);
    const QJsonObject first = variants.first().toObject();
    double minPrice = std::numeric_limits<double>::infinity();
    qint64 totalStock = 0;
    bool alwaysAvailable = false;
    QJsonArray shown;
    for (const QJsonValue &entry : variants) {
        QJsonObject variant = entry.toObject();
        minPrice = std::min(minPrice, numberOf(variant.value("price"_L1)));
        totalStock += qint64(numberOf(variant.value("stock"_L1)));
        alwaysAvailable = alwaysAvailable || isOn(variant.value("alwaysAvailable"_L1));
        if (!variant.contains("description"_L1) && variant.contains("longDesc"_L1))
            variant.insert(u"description"_s, variant.value("longDesc"_L1));
        shown.append(variant);
    }
    const QString title = first.value("title"_L1).toString().trimmed();
    const QString publish = publishStatusOf(product);
    const QString picture = first.value("images"_L1).toArray().first().toString();
    QJsonObject answer{
        {u"id"_s, product.value("id"_L1)},
        {u"title"_s, title.isEmpty() ? product.value("name"_L1).toString() : title},
        {u"minPrice"_s, std::isfinite(minPrice) ? minPrice : 0.0},
        {u"unit"_s, first.value("unit"_L1).toString(u"piece"_s)},
        {u"totalStock"_s, totalStock},
        {u"alwaysAvailable"_s, alwaysAvailable ? 1 : 0},
        {u"status"_s, publish == "publish"_L1 ? u"active"_s : u"draft"_s},
        {u"isActive"_s, publish == "publish"_L1 ? 1 : 0},
        {u"publish_status"_s, publish},
        {u"variants"_s, shown},
    };
    // The list shows only inline pictures; an address stays in the variants.
    if (picture.startsWith("data:image/"_L1))
        answer.insert(u"imageUrl"_s, picture);
    return answer;
}

FakeResponse listProducts(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    QJsonArray products;
    const QJsonArray &stored = seed.collection(productsKey);
    // Newest first.
    for (qsizetype i = stored.size() - 1; i >= 0; --i) {
        const QJsonObject product = stored.at(i).toObject();
        if (product.value("merchantId"_L1).toInteger() == Dev::callerId(caller))
            products.append(presented(product));
    }
    return Dev::success({{u"products"_s, products}});
}

// The stored product of `id` that the caller may change, or the answer that refuses it.
struct Owned {
    qsizetype index = -1;
    std::optional<FakeResponse> refusal;
};
Owned ownedProduct(const DevSeed &seed, const Dev::Caller &caller, const QString &id)
{
    const QJsonArray &stored = seed.collection(productsKey);
    const qsizetype at = DevSeed::indexOf(stored, id);
    if (at < 0)
        return {-1, Dev::failure(404, u"Product not found"_s)};
    if (stored.at(at).toObject().value("merchantId"_L1).toInteger() != Dev::callerId(caller))
        return {-1, Dev::failure(403, u"You can only change your own products"_s)};
    return {at, std::nullopt};
}

FakeResponse deleteProduct(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    const Owned owned = ownedProduct(seed, caller, request.params.value(u"id"_s));
    if (owned.refusal)
        return *owned.refusal;
    seed.collection(productsKey).removeAt(owned.index);
    return Dev::success({{u"message"_s, u"Product deleted"_s}});
}

// What is wrong with the variants of a save; empty when nothing is.
QString variantsProblem(const QJsonValue &value)
{
    if (!value.isArray() || value.toArray().isEmpty())
        return u"A product needs at least one variant"_s;
    const QJsonArray variants = value.toArray();
    if (variants.size() > maxVariants)
        return u"A product has at most "_s + QString::number(maxVariants) + u" variants"_s;
    for (const QJsonValue &entry : variants) {
        if (!entry.isObject())
            return u"Every variant must be an object"_s;
        const QJsonValue images = entry.toObject().value("images"_L1);
        if (images.isUndefined())
            continue;
        if (!images.isArray() || images.toArray().size() > maxImagesPerVariant)
            return u"A variant has a list of at most "_s + QString::number(maxImagesPerVariant) + u" pictures"_s;
        for (const QJsonValue &picture : images.toArray()) {
            const QString reference = picture.toString();
            if (!reference.startsWith("data:image/"_L1) && !reference.startsWith("https://"_L1)
                && !reference.startsWith("http://"_L1))
                return u"A picture must be a data URI or a web address"_s;
        }
    }
    return {};
}

FakeResponse saveProduct(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    if (caller.account->value("userType"_L1).toString() != "Ravevidi"_L1)
        return Dev::failure(403, u"Only merchants can save products"_s);
    const QJsonValue parsed = request.json();
    if (!parsed.isObject())
        return Dev::failure(400, u"The body must be a JSON object"_s);
    const QJsonObject body = parsed.toObject();
    const QString publish = body.value("publishStatus"_L1).toString();
    if (publish != "publish"_L1 && publish != "draft"_L1)
        return Dev::failure(400, u"publishStatus must be \"publish\" or \"draft\""_s);
    const QString problem = variantsProblem(body.value("variants"_L1));
    if (!problem.isEmpty())
        return Dev::failure(400, problem);

    const QJsonArray variants = body.value("variants"_L1).toArray();
    QJsonObject product{{u"merchantId"_s, Dev::callerId(caller)},
                        {u"name"_s, variants.first().toObject().value("title"_L1).toString()},
                        {u"publish_status"_s, publish},
                        {u"variants"_s, variants}};
    QJsonArray &stored = seed.collection(productsKey);
    const QJsonValue productId = body.value("productId"_L1);
    if (!productId.isUndefined() && !productId.isNull()) {
        const QString id = productId.isDouble() ? QString::number(productId.toInteger()) : productId.toString();
        const Owned owned = ownedProduct(seed, caller, id);
        if (owned.refusal)
            return *owned.refusal;
        product.insert(u"id"_s, stored.at(owned.index).toObject().value("id"_L1));
        stored.replace(owned.index, product);
        return Dev::success({{u"message"_s, u"Product updated"_s}, {u"product"_s, presented(product)}});
    }
    product.insert(u"id"_s, DevSeed::nextId(stored));
    stored.append(product);
    return Dev::success({{u"message"_s, u"Product created"_s}, {u"product"_s, presented(product)}}, 201);
}

const DevRouteGroup merchantProducts(u"merchant_products"_s, [] {
    return QList<DevRoute>{
        {"GET", u"/api/ravevidi/products"_s, listProducts},
        {"POST", u"/api/ravevidi/products"_s, saveProduct},
        {"DELETE", u"/api/ravevidi/products/:id"_s, deleteProduct},
    };
});

} // namespace
