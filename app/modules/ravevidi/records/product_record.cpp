/*
 * Reads one product's JSON fields on demand and turns a products reply into a list of shared
 * records. Nothing is converted or checked when a record is built: the accessors here look their
 * key up in the kept object at each call and apply their own fallback. The id and the stock pass
 * through one strict text-to-integer check, the numeric flags through one exact comparison.
 */
#include "modules/ravevidi/records/product_record.h"

#include "core/json/json_fields.h"

using namespace Qt::Literals::StringLiterals;

namespace {

bool isTheNumber(const QJsonValue &value, double number)
{
    return value.isDouble() && value.toDouble() == number;
}

} // namespace

QString ProductRecord::idText() const
{
    return Json::asText(m_fields.value("id"_L1)).value_or(QString());
}

std::optional<qint64> ProductRecord::wholeNumberOfText(const QString &text)
{
    const QString trimmed = text.trimmed();
    // A lone sign leaves no digits: for "-" size and start are both 1, for blank text both are 0.
    const qsizetype start = trimmed.startsWith(u'-') || trimmed.startsWith(u'+') ? 1 : 0;
    if (trimmed.size() == start)
        return std::nullopt;
    for (qsizetype i = start; i < trimmed.size(); ++i) {
        if (trimmed.at(i) < u'0' || trimmed.at(i) > u'9')
            return std::nullopt;
    }
    bool ok = false;
    // Digits alone can still overflow: "9223372036854775808" is one past the qint64 maximum, so
    // `ok` is false and nothing is returned.
    const qint64 number = trimmed.toLongLong(&ok);
    return ok ? std::optional(number) : std::nullopt;
}

std::optional<qint64> ProductRecord::wholeId() const
{
    return wholeNumberOfText(idText());
}

std::optional<QString> ProductRecord::title() const
{
    return Json::asText(m_fields.value("title"_L1));
}

qint64 ProductRecord::totalStock() const
{
    return wholeNumberOfText(Json::asText(m_fields.value("totalStock"_L1)).value_or(QString())).value_or(0);
}

QString ProductRecord::imageUrl() const
{
    return Json::asText(m_fields.value("imageUrl"_L1)).value_or(QString());
}

double ProductRecord::minPrice() const
{
    return Json::asNumber(m_fields.value("minPrice"_L1)).value_or(0.0);
}

QString ProductRecord::unit() const
{
    return Json::asText(m_fields.value("unit"_L1)).value_or(u"pc"_s);
}

bool ProductRecord::isActive() const
{
    const QString status = m_fields.value("status"_L1).toString();
    return status == "active"_L1 || status == "published"_L1 || isTheNumber(m_fields.value("isActive"_L1), 1);
}

bool ProductRecord::countsAsDraft() const
{
    return m_fields.value("status"_L1).toString() == "draft"_L1 || isTheNumber(m_fields.value("isActive"_L1), 0);
}

bool ProductRecord::isAlwaysAvailable() const
{
    return isTheNumber(m_fields.value("alwaysAvailable"_L1), 1);
}

std::optional<QString> ProductRecord::publishStatus() const
{
    return Json::asText(m_fields.value("publish_status"_L1));
}

QList<QJsonObject> ProductRecord::variants() const
{
    QList<QJsonObject> list;
    // toArray() gives an empty array for a value of another type, so no check is needed before the
    // loop.
    for (const QJsonValue &entry : m_fields.value("variants"_L1).toArray()) {
        if (entry.isObject())
            list << entry.toObject();
    }
    return list;
}

std::optional<ProductList> ProductRecord::listFromReply(const QJsonObject &body)
{
    const QJsonValue products = body.value("products"_L1);
    if (products.isUndefined() || products.isNull())
        return ProductList{};
    if (!products.isArray())
        return std::nullopt;
    ProductList list;
    // One entry that is no object refuses the whole reply, whereas variants() skips such entries.
    for (const QJsonValue &entry : products.toArray()) {
        if (!entry.isObject())
            return std::nullopt;
        list << std::make_shared<const ProductRecord>(entry.toObject());
    }
    return list;
}
