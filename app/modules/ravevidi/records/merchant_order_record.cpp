#include "modules/ravevidi/records/merchant_order_record.h"

#include "core/json/fast_json_values.h"
#include "core/json/json_fields.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>
#include <utility>
#include <vector>
#include <simdjson.h>

using namespace Qt::Literals::StringLiterals;

namespace {

bool isNumber(const QJsonValue &value, double number)
{
    return value.isDouble() && value.toDouble() == number;
}

bool isAbsent(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

// A whole number: a number truncated, or text holding a whole decimal number.
std::optional<qint64> toOrderInt(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double number = std::trunc(value.toDouble());
        if (std::fabs(number) >= 9.2e18)
            return std::nullopt;
        return qint64(number);
    }
    if (!value.isString())
        return std::nullopt;
    bool ok = false;
    const qint64 parsed = value.toString().trimmed().toLongLong(&ok, 10);
    return ok ? std::optional(parsed) : std::nullopt;
}

// A field of an address object: text, empty when absent, `ok` false for any other type.
QString addressField(const QJsonObject &object, QStringView key, bool &ok)
{
    const QJsonValue value = object.value(key);
    if (isAbsent(value))
        return {};
    if (!value.isString()) {
        ok = false;
        return {};
    }
    return value.toString();
}

QString addressField(const QJsonObject &object, QStringView key, QStringView alias, bool &ok)
{
    return isAbsent(object.value(key)) ? addressField(object, alias, ok) : addressField(object, key, ok);
}

// The `address` value as an object: directly, or decoded from JSON text.
std::optional<QJsonObject> addressObject(const QJsonValue &raw)
{
    if (raw.isObject())
        return raw.toObject();
    if (!raw.isString())
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(raw.toString().toUtf8());
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

QString textForm(const QJsonValue &value)
{
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return Json::asText(value).value_or(QString());
}

double numberOr0(const std::optional<QJsonValue> &value)
{
    return value ? Json::asNumber(*value).value_or(0.0) : 0.0;
}

// The first present of `names` read as a number (or numeric text); 0 otherwise.
double firstNumber(const QJsonObject &object, Json::Names names)
{
    const std::optional<QJsonValue> found = Json::value(object, names);
    return found ? Json::asNumber(*found).value_or(0.0) : 0.0;
}

} // namespace

// The keys of the record's slots, in their order.
constexpr std::array<std::string_view, 12> slotNames{"id",           "order_id",         "status",       "seller_info_completed",
                                                     "amount",       "total_amount",     "seller_subtotal",
                                                     "product_subtotal", "sellerAmount", "seller_amount",
                                                     "rovento",      "shipping_payment_status"};

// An order inside a parsed answer, which it keeps alive.
struct OrderSource {
    std::shared_ptr<const simdjson::dom::document> document;
    simdjson::dom::element element;
};

MerchantOrderRecord::MerchantOrderRecord(QJsonObject fields)
    : m_fields(std::move(fields))
{
    refresh();
}

MerchantOrderRecord::MerchantOrderRecord(std::shared_ptr<const OrderSource> source)
    : m_source(std::move(source))
{
    // One pass over the order's fields; a later duplicate wins, as in the whole map.
    for (const simdjson::dom::key_value_pair field : simdjson::dom::object(m_source->element)) {
        const auto at = std::find(slotNames.begin(), slotNames.end(), field.key);
        if (at != slotNames.end())
            m_slots[size_t(at - slotNames.begin())] = Json::fromFastElement(field.value);
    }
    refresh();
}

int MerchantOrderRecord::slotOf(QStringView key)
{
    return Json::slotIndex(slotNames, key);
}

void MerchantOrderRecord::materialize() const
{
    if (!m_source)
        return;
    m_fields = Json::fromFastElement(m_source->element).toObject();
    m_source.reset();
}

const QJsonObject &MerchantOrderRecord::fields() const
{
    materialize();
    return m_fields;
}

std::optional<QJsonValue> MerchantOrderRecord::first(std::initializer_list<QStringView> names) const
{
    for (QStringView name : names) {
        const QJsonValue found = value(name);
        if (!isAbsent(found))
            return found;
    }
    return std::nullopt;
}

void MerchantOrderRecord::refresh()
{
    const std::optional<QJsonValue> id = first({u"id", u"order_id"});
    m_idText = id ? textForm(*id) : QString();
    m_statusLower = status().value_or(QString()).toLower();
    const QJsonValue sellerInfo = value(u"seller_info_completed");
    m_sellerInfoCompletedOrTrue = isNumber(sellerInfo, 1) || (sellerInfo.isBool() && sellerInfo.toBool());
    m_roventoIsOne = isNumber(value(u"rovento"), 1);
    const QJsonValue shippingPayment = value(u"shipping_payment_status");
    m_sellerPaysShipping = shippingPayment.isString() && shippingPayment.toString() == "seller_pays"_L1;
}

QJsonValue MerchantOrderRecord::value(QStringView key) const
{
    if (m_source) {
        const int slot = slotOf(key);
        return slot >= 0 ? m_slots[size_t(slot)] : Json::fastField(m_source->element, key);
    }
    return m_fields.value(key);
}

void MerchantOrderRecord::setField(const QString &key, const QJsonValue &value)
{
    materialize();
    m_fields.insert(key, value);
    ++m_revision;
    refresh();
}

QJsonValue MerchantOrderRecord::idValue() const
{
    return first({u"id", u"order_id"}).value_or(QJsonValue(QJsonValue::Undefined));
}

QJsonValue MerchantOrderRecord::idOr(const QString &fallback) const
{
    return first({u"id", u"order_id"}).value_or(QJsonValue(fallback));
}

std::optional<qint64> MerchantOrderRecord::baseOrderId() const
{
    if (const auto parent = toOrderInt(value(u"parent_order_id")))
        return parent;
    return toOrderInt(value(u"id"));
}

QString MerchantOrderRecord::displayNumber() const
{
    const std::optional<qint64> base = baseOrderId();
    if (!base)
        return {};
    const std::optional<qint64> part = toOrderInt(value(u"split_order_part"));
    if (part && *part >= 1)
        return QString::number(*base) + u'.' + QString::number(*part);
    return QString::number(*base);
}

std::optional<QString> MerchantOrderRecord::status() const
{
    const QJsonValue raw = value(u"status");
    return isAbsent(raw) ? std::nullopt : std::optional(textForm(raw));
}

bool MerchantOrderRecord::isReadOnBackend() const
{
    return isNumber(value(u"is_read"), 1);
}

bool MerchantOrderRecord::sellerInfoCompleted() const
{
    return isNumber(value(u"seller_info_completed"), 1);
}

bool MerchantOrderRecord::isSelfShipped() const
{
    const QJsonValue raw = value(u"rovento");
    return isAbsent(raw) || isNumber(raw, 0);
}

bool MerchantOrderRecord::isPlatformDelivered() const
{
    const QJsonValue raw = value(u"rovento");
    return isAbsent(raw) || isNumber(raw, 1);
}

bool MerchantOrderRecord::roventoNonZero() const
{
    const std::optional<double> flag = Json::asNumber(value(u"rovento"));
    return flag && *flag != 0;
}

bool MerchantOrderRecord::hasDriver() const
{
    for (QStringView key : {u"driver_id", u"order_driver_id", u"driverId", u"assigned_driver_id"}) {
        const QJsonValue raw = value(key);
        if (isAbsent(raw) || isNumber(raw, 0) || raw == QJsonValue(false) || raw == QJsonValue(QString()))
            continue;
        return true;
    }
    return false;
}

bool MerchantOrderRecord::driverKeysAbsent() const
{
    return isAbsent(value(u"driver_id")) && isAbsent(value(u"assigned_driver_id"));
}

double MerchantOrderRecord::amount() const
{
    return numberOr0(first({u"amount", u"total_amount"}));
}

double MerchantOrderRecord::revenueAmount(bool withSellerAmount) const
{
    if (withSellerAmount)
        return numberOr0(first({u"amount", u"total_amount", u"seller_subtotal", u"product_subtotal", u"sellerAmount",
                                u"seller_amount"}));
    return numberOr0(first({u"amount", u"total_amount", u"seller_subtotal", u"product_subtotal", u"sellerAmount"}));
}

std::optional<double> MerchantOrderRecord::shippingCost() const
{
    return Json::asNumber(value(u"shipping_cost"));
}

QString MerchantOrderRecord::customerLabel(const QString &fallback) const
{
    const QJsonValue username = value(u"username");
    if (!isAbsent(username))
        return u'@' + textForm(username);
    if (const auto name = first({u"customer_name", u"user_name"}))
        return textForm(*name);
    return fallback;
}

OrderAddress MerchantOrderRecord::deliveryAddress() const
{
    const QJsonValue raw = value(u"address");
    OrderAddress result;
    if (!raw.isString() && !raw.isObject())
        return result;
    const std::optional<QJsonObject> object = addressObject(raw);
    bool ok = object.has_value();
    if (ok) {
        const QJsonObject &a = *object;
        QString line = addressField(a, u"address", ok);
        if (ok && line.isEmpty()) {
            const QString street = addressField(a, u"street", ok);
            const QString house = addressField(a, u"houseNumber", u"house_number", ok);
            const QString zip = addressField(a, u"zip", u"zip_code", ok);
            const QString city = addressField(a, u"city", ok);
            const QString country = addressField(a, u"country", ok);
            line = street;
            if (!house.isEmpty())
                line += u' ' + house;
            if (!zip.isEmpty() || !city.isEmpty())
                line += u", "_s + zip + u' ' + city;
            if (!country.isEmpty())
                line += u", "_s + country;
            line = line.trimmed();
        }
        if (ok) {
            result.address = line;
            result.email = addressField(a, u"email", ok);
        }
        if (ok)
            result.phone = addressField(a, u"phone", ok);
    }
    if (!ok) {
        result.address = textForm(raw);
        result.phone.clear();
    }
    return result;
}

OrderAddress MerchantOrderRecord::contactDetails() const
{
    const QJsonValue raw = value(u"address");
    OrderAddress result;
    if (!raw.isString() && !raw.isObject())
        return result;
    if (const std::optional<QJsonObject> object = addressObject(raw)) {
        bool ok = true;
        result.email = addressField(*object, u"email", ok);
        result.phone = addressField(*object, u"phone", ok);
        if (ok)
            return result;
    }
    const std::optional<QJsonValue> email = first({u"customer_email", u"email"});
    const std::optional<QJsonValue> phone = first({u"customer_phone", u"phone"});
    result.email = email ? textForm(*email) : QString();
    result.phone = phone ? textForm(*phone) : QString();
    return result;
}

std::optional<QString> MerchantOrderRecord::orderDate() const
{
    const std::optional<QJsonValue> found = first({u"date", u"created_at", u"order_date"});
    return found ? std::optional(textForm(*found)) : std::nullopt;
}

std::optional<QList<OrderItemRecord>> MerchantOrderRecord::items(bool *decodeFailed) const
{
    if (decodeFailed)
        *decodeFailed = false;
    QJsonArray list;
    const QJsonValue items = value(u"items");
    const QJsonValue cart = value(u"cart");
    if (items.isArray()) {
        list = items.toArray();
    } else if (cart.isArray()) {
        list = cart.toArray();
    } else if (cart.isString()) {
        const QJsonDocument document = QJsonDocument::fromJson(cart.toString().toUtf8());
        if (!document.isArray()) {
            if (decodeFailed)
                *decodeFailed = true;
            return QList<OrderItemRecord>();
        }
        list = document.array();
    } else {
        return std::nullopt;
    }
    QList<OrderItemRecord> result;
    result.reserve(list.size());
    for (const QJsonValue &entry : list) {
        if (!entry.isObject()) {
            // A line that is no record cannot be shown: the list counts as undecodable.
            if (decodeFailed)
                *decodeFailed = true;
            return QList<OrderItemRecord>();
        }
        result.append(OrderItemRecord{entry.toObject()});
    }
    return result;
}

QString MerchantOrderRecord::textOf(QStringView key) const
{
    return textForm(value(key));
}

double MerchantOrderRecord::numberOf(QStringView key, double fallback) const
{
    return Json::asNumber(value(key)).value_or(fallback);
}

bool MerchantOrderRecord::waitingChargesPaid() const
{
    const QJsonValue raw = value(u"waiting_charges_paid");
    return raw == QJsonValue(true) || isNumber(raw, 1);
}

double MerchantOrderRecord::waitingChargesTotal() const
{
    return numberOf(u"seller_waiting_charges") + numberOf(u"buyer_waiting_charges");
}

// --- the orders reply ------------------------------------------------------------------------

std::optional<OrdersReply> OrdersReply::fromJson(const QJsonObject &body, QString *why)
{
    const auto fail = [why](const QString &reason) -> std::optional<OrdersReply> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    if (body.value("success"_L1) != QJsonValue(true))
        return fail(u"success is not true"_s);
    const QJsonValue orders = body.value("orders"_L1);
    if (!orders.isArray())
        return fail(isAbsent(orders) ? u"no orders in the reply"_s : u"orders is not a list"_s);
    OrdersReply reply;
    const QJsonArray list = orders.toArray();
    reply.orders.reserve(list.size());
    for (const QJsonValue &entry : list) {
        if (!entry.isObject())
            return fail(u"an order is not an object"_s);
        reply.orders.append(std::make_shared<MerchantOrderRecord>(entry.toObject()));
    }
    reply.readStats(body.value("stats"_L1));
    return reply;
}

void OrdersReply::readStats(const QJsonValue &stats)
{
    if (!stats.isObject())
        return;
    const QJsonObject s = stats.toObject();
    hasStats = true;
    statsTotalOrders = toOrderInt(s.value("total_orders"_L1));
    statsRevenue = firstNumber(s, {u"gross_revenue", u"total_revenue", u"revenue"});
}

std::optional<OrdersReply> OrdersReply::fromJsonBytes(const QByteArray &bytes, QString *why, const OrderList *previous)
{
    const auto fail = [why](const QString &reason) -> std::optional<OrdersReply> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    const std::optional<Json::FastAnswer> fast = Json::parseFast(bytes);
    const simdjson::dom::element root = fast ? fast->root : simdjson::dom::element();
    if (!fast) {
        const QJsonDocument general = QJsonDocument::fromJson(bytes);
        if (!general.isObject())
            return fail(u"the reply is not a JSON object"_s);
        return fromJson(general.object(), why);
    }
    if (!root.is_object())
        return fail(u"the reply is not a JSON object"_s);
    // The last of duplicate keys counts, as in the general reader's map.
    std::optional<simdjson::dom::element> success, orders, stats;
    for (const simdjson::dom::key_value_pair field : simdjson::dom::object(root)) {
        if (field.key == "success")
            success = field.value;
        else if (field.key == "orders")
            orders = field.value;
        else if (field.key == "stats")
            stats = field.value;
    }
    if (!success || !success->is_bool() || !bool(*success))
        return fail(u"success is not true"_s);
    if (!orders || orders->is_null())
        return fail(u"no orders in the reply"_s);
    if (!orders->is_array())
        return fail(u"orders is not a list"_s);
    OrdersReply reply;
    const simdjson::dom::array list(*orders);
    reply.orders.reserve(qsizetype(list.size()));
    const std::shared_ptr<const simdjson::dom::document> &shared = fast->document;
    // An earlier record is looked for where the last one kept was followed (a reload mostly
    // brings the same orders in the same order, new ones on top), else by its id.
    const OrderList empty;
    const OrderList &before = previous ? *previous : empty;
    std::vector<bool> taken(size_t(before.size()), false);
    QHash<QString, qsizetype> beforeById;
    bool indexed = false;
    qsizetype next = 0;
    const auto sameAs = [&](qsizetype index, simdjson::dom::element entry) {
        const MerchantOrderRecord &old = *before[index];
        return !taken[size_t(index)] && old.m_source && Json::sameFastElement(old.m_source->element, entry);
    };
    if (previous)
        reply.unchanged.reserve(qsizetype(list.size()));
    for (const simdjson::dom::element entry : list) {
        if (!entry.is_object())
            return fail(u"an order is not an object"_s);
        qsizetype kept = -1;
        OrderRef record;
        if (next < before.size() && sameAs(next, entry)) {
            kept = next;
        } else {
            record = std::make_shared<MerchantOrderRecord>(std::make_shared<const OrderSource>(OrderSource{shared, entry}));
            if (!before.isEmpty()) {
                if (!std::exchange(indexed, true)) {
                    beforeById.reserve(before.size());
                    for (qsizetype i = before.size() - 1; i >= 0; --i)
                        beforeById.insert(before[i]->idText(), i);   // the first of duplicates
                }
                const qsizetype found = beforeById.value(record->idText(), -1);
                if (found >= 0 && sameAs(found, entry))
                    kept = found;
            }
        }
        if (kept >= 0) {
            taken[size_t(kept)] = true;
            next = kept + 1;
            before[kept]->m_source = std::make_shared<const OrderSource>(OrderSource{shared, entry});
            reply.orders.append(before[kept]);
        } else {
            reply.orders.append(std::move(record));
        }
        if (previous)
            reply.unchanged.append(kept >= 0);
    }
    if (stats)
        reply.readStats(Json::fromFastElement(*stats));
    return reply;
}

qint64 OrdersReply::totalOrders() const
{
    return statsTotalOrders.value_or(orders.size());
}

double OrdersReply::totalRevenue() const
{
    if (hasStats)
        return statsRevenue.value_or(0.0);
    double total = 0;
    for (const OrderRef &order : orders) {
        if (order->statusLower() == "delivered"_L1)
            total += order->revenueAmount();
    }
    return total;
}
