/*
 * Answers typed questions about a merchant's orders from loosely typed JSON, and builds the order
 * list from the backend's reply. A record reads either from its order's raw text with some preread
 * slots, or from a whole map; asking for the map or changing a field switches it to the map for
 * good. A reply is read at once, read in steps, or recognised as the same bytes as the last one.
 * These ways share one reader, which keeps records of the previous list whose text is unchanged,
 * so holders of the old list share them with the new one.
 */
#include "modules/ravevidi/records/merchant_order_record.h"

#include "core/json/fast_json_values.h"
#include "core/json/json_fields.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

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
        // The limit lies just under 2^63 (about 9.22e18), since converting a double outside the
        // range of qint64 is undefined. So 12.9 gives 12, -3.7 gives -3 and 1e19 gives nothing.
        if (std::fabs(number) >= 9.2e18)
            return std::nullopt;
        return qint64(number);
    }
    if (!value.isString())
        return std::nullopt;
    bool ok = false;
    // The text " 42 " gives 42, while "4.2" and an empty text give nothing.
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
        // `ok` is lowered here and otherwise left as it is, so one flag can run through a series
        // of calls and tell at the end whether one of them met a wrong type.
        ok = false;
        return {};
    }
    return value.toString();
}

// The alias is used when `key` is absent or null. An empty text under `key` still wins, and a
// wrong type there lowers `ok` without a look at the alias.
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

// Objects and arrays become compact JSON, so an id or status of an unexpected type still gives a
// text to show and compare.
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
    // The value found decides: if it is no number the result is 0, without trying the next name.
    const std::optional<QJsonValue> found = Json::value(object, names);
    return found ? Json::asNumber(*found).value_or(0.0) : 0.0;
}

} // namespace

// The keys of the record's slots, in their order.
constexpr std::array<std::string_view, 12> slotNames{"id",           "order_id",         "status",       "seller_info_completed",
                                                     "amount",       "total_amount",     "seller_subtotal",
                                                     "product_subtotal", "sellerAmount", "seller_amount",
                                                     "rovento",      "shipping_payment_status"};

MerchantOrderRecord::MerchantOrderRecord(QJsonObject fields)
    : m_fields(std::move(fields))
{
    refresh();
}

MerchantOrderRecord::MerchantOrderRecord(Json::FastObject source, std::span<QJsonValue> slotValues,
                                         std::span<const QString> slotTexts)
    : MerchantOrderRecord(ReaderKey(), std::move(source), slotValues, slotTexts, nullptr)
{
}

MerchantOrderRecord::MerchantOrderRecord(ReaderKey, Json::FastObject source, std::span<QJsonValue> slotValues,
                                         std::span<const QString> slotTexts, const QString *statusLower)
    : m_source(std::move(source))
{
    // Swapped, not copied: a copy of a shared text is a reference count, for each slot of
    // every order of a long answer.
    const size_t given = std::min(slotValues.size(), m_slots.size());
    // Slots beyond the given ones keep their default null, which `isAbsent` treats as missing.
    // After the swap the caller's span holds the old slot contents and no longer the order's
    // values.
    for (size_t slot = 0; slot < given; ++slot)
        m_slots[slot].swap(slotValues[slot]);
    // The texts are indexed by slot, so they are used as a complete set or not at all; without
    // them `statusLower` is dropped too and `refresh` works from the values.
    const bool textsGiven = slotTexts.size() == m_slots.size();
    refresh(textsGiven ? slotTexts : std::span<const QString>(), textsGiven ? statusLower : nullptr);
}

int MerchantOrderRecord::slotOf(QStringView key)
{
    return Json::slotIndex(slotNames, key);
}

void MerchantOrderRecord::materialize() const
{
    // A null source means that the map already holds the fields. Without this return, a second
    // call would replace the map and lose what `setField` had put there.
    if (m_source.isNull())
        return;
    m_fields = m_source.object();
    // Dropping the source makes `value` and `refresh` read the map from now on. It also keeps the
    // reader from matching this record by its text later, see `sameAs`.
    m_source = Json::FastObject();
}

const QJsonObject &MerchantOrderRecord::fields() const
{
    // Asking for the whole map costs the record its source, so the next reload makes a new record
    // for this order instead of keeping this one. Reading single fields through `value` has no
    // such effect.
    materialize();
    return m_fields;
}

std::optional<QJsonValue> MerchantOrderRecord::first(std::initializer_list<QStringView> names) const
{
    for (QStringView name : names) {
        const QJsonValue found = value(name);
        // Null counts as absent: `id` null with `order_id` 7 gives 7 when asked for in that order.
        if (!isAbsent(found))
            return found;
    }
    return std::nullopt;
}

void MerchantOrderRecord::refresh(std::span<const QString> slotTexts, const QString *statusLower)
{
    // The slots directly, without looking their names up or copying their values (a copy of a
    // text is a reference count): this runs for every order of a long answer. Values of the
    // map are looked up once and held here.
    std::array<std::optional<QJsonValue>, slotCount> fromMap;
    const auto slotValue = [this, &fromMap](Slot slot) -> const QJsonValue & {
        if (!m_source.isNull())
            return m_slots[size_t(slot)];
        // The looked-up value is held in `fromMap` because the lambda returns a reference: a
        // temporary would be gone before `id` and `status` are read. The array outlives all uses
        // in this function.
        std::optional<QJsonValue> &held = fromMap[size_t(slot)];
        if (!held) {
            const std::string_view name = slotNames[size_t(slot)];
            held = m_fields.value(QLatin1StringView(name.data(), qsizetype(name.size())));
        }
        return *held;
    };
    const QJsonValue *id = &slotValue(idSlot);
    // The same choice as in `idValue`: a missing or null `id` gives way to `order_id`. With
    // neither, the id text is empty.
    if (isAbsent(*id))
        id = &slotValue(orderIdSlot);
    m_idText = isAbsent(*id) ? QString() : textForm(*id);
    const QJsonValue &status = slotValue(statusSlot);
    // A status the reader gave as text is shared by the orders that have it; in lower case
    // already, it stays that one string.
    if (!slotTexts.empty() && status.isString())
        m_statusLower = statusLower ? *statusLower : slotTexts[statusSlot].toLower();
    else
        m_statusLower = isAbsent(status) ? QString() : textForm(status).toLower();
    const QJsonValue &sellerInfo = slotValue(sellerInfoSlot);
    // The number 1 and the boolean true both count here, while `sellerInfoCompleted` accepts the
    // number alone.
    m_sellerInfoCompletedOrTrue = isNumber(sellerInfo, 1) || (sellerInfo.isBool() && sellerInfo.toBool());
    m_roventoIsOne = isNumber(slotValue(roventoSlot), 1);
    const QJsonValue &shippingPayment = slotValue(shippingPaymentSlot);
    m_sellerPaysShipping = shippingPayment.isString()
                           && (slotTexts.empty() ? shippingPayment.toString() : slotTexts[shippingPaymentSlot]) == "seller_pays"_L1;
}

QJsonValue MerchantOrderRecord::value(QStringView key) const
{
    if (!m_source.isNull()) {
        // Keys outside `slotNames` have a negative index and are asked of the source, so callers
        // need not know which fields are slots.
        const int slot = slotOf(key);
        return slot >= 0 ? m_slots[size_t(slot)] : m_source.field(key);
    }
    return m_fields.value(key);
}

void MerchantOrderRecord::setField(const QString &key, const QJsonValue &value)
{
    // The map must exist before the insert: with the source still set, `value` would go on
    // answering from the old slots, and a later `materialize` would overwrite the change.
    materialize();
    m_fields.insert(key, value);
    ++m_revision;
    // Comes after the insert, because the cached id text, lower-case status and flags are derived
    // from the map as it is now.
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
    // A split order is counted under its parent. A parent id that is missing or no whole number
    // falls back to the order's own `id`; `order_id` plays no part here.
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
    // Base 120 with part 2 gives "120.2"; a missing, zero or negative part gives plain "120".
    if (part && *part >= 1)
        return QString::number(*base) + u'.' + QString::number(*part);
    return QString::number(*base);
}

std::optional<QString> MerchantOrderRecord::status() const
{
    const QJsonValue raw = value(u"status");
    // Keeps the spelling as sent and tells a missing status from an empty one, which the cached
    // lower-case text does not.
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

// Not the opposite of `isPlatformDelivered`: a missing or null `rovento` makes both true. The
// number 0 makes this one true and the other false, 1 the reverse, and 2 makes both false.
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
    // Numeric text is read too, so "1" counts here, although `isPlatformDelivered` asks for the
    // number itself. A missing value gives false.
    const std::optional<double> flag = Json::asNumber(value(u"rovento"));
    return flag && *flag != 0;
}

bool MerchantOrderRecord::hasDriver() const
{
    for (QStringView key : {u"driver_id", u"order_driver_id", u"driverId", u"assigned_driver_id"}) {
        const QJsonValue raw = value(key);
        // Zero, false and an empty text mean no driver under this key, and the search goes on:
        // `driver_id` 0 with `driverId` 15 still gives true.
        if (isAbsent(raw) || isNumber(raw, 0) || raw == QJsonValue(false) || raw == QJsonValue(QString()))
            continue;
        return true;
    }
    return false;
}

// Asks for presence and not for a driver, and of two of the keys that `hasDriver` tries.
// `driver_id` 0 makes this false, though `hasDriver` does not count it as a driver.
bool MerchantOrderRecord::driverKeysAbsent() const
{
    return isAbsent(value(u"driver_id")) && isAbsent(value(u"assigned_driver_id"));
}

double MerchantOrderRecord::amount() const
{
    return numberOr0(first({u"amount", u"total_amount"}));
}

// The first present field decides, even when it is 0 or no number: `amount` 0 with `total_amount`
// 50 gives 0, while `amount` null with `total_amount` 50 gives 50. The flag adds `seller_amount`
// as the last resort.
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
    // An address of another type, or none, leaves all the texts empty.
    if (!raw.isString() && !raw.isObject())
        return result;
    const std::optional<QJsonObject> object = addressObject(raw);
    // From here `ok` means that the address was an object and the fields read so far had usable
    // types. Once it is false, the raw address is shown instead of a half-built line.
    bool ok = object.has_value();
    if (ok) {
        const QJsonObject &a = *object;
        QString line = addressField(a, u"address", ok);
        // The ready-made line wins; the parts are read when it is missing or empty, so a wrong
        // type among the parts does no harm while a line is there.
        if (ok && line.isEmpty()) {
            const QString street = addressField(a, u"street", ok);
            const QString house = addressField(a, u"houseNumber", u"house_number", ok);
            const QString zip = addressField(a, u"zip", u"zip_code", ok);
            const QString city = addressField(a, u"city", ok);
            const QString country = addressField(a, u"country", ok);
            // Street "Main St", house "5", zip "1010", city "Wien" and country "AT" give "Main St
            // 5, 1010 Wien, AT".
            line = street;
            if (!house.isEmpty())
                line += u' ' + house;
            if (!zip.isEmpty() || !city.isEmpty())
                line += u", "_s + zip + u' ' + city;
            if (!country.isEmpty())
                line += u", "_s + country;
            // Removes the space left in front by a house number without a street, or at the end by
            // a zip with neither city nor country.
            line = line.trimmed();
        }
        if (ok) {
            result.address = line;
            result.email = addressField(a, u"email", ok);
        }
        if (ok)
            result.phone = addressField(a, u"phone", ok);
    }
    // Plain text such as "Main St 5" ends up here, as it is no JSON object, and is shown as sent.
    // So does an address with a field of the wrong type; an email read before a bad phone is kept.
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
        // Two usable fields end the search even when both are empty. The order's own contact
        // fields serve when the address is no object, or when its email or phone has a wrong type.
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

// Nothing means that the order carries neither a usable `items` nor a `cart`. An empty list with
// `decodeFailed` true means that there were lines but they could not be read, and with false that
// there were none.
std::optional<QList<OrderItemRecord>> MerchantOrderRecord::items(bool *decodeFailed) const
{
    if (decodeFailed)
        *decodeFailed = false;
    QJsonArray list;
    const QJsonValue items = value(u"items");
    const QJsonValue cart = value(u"cart");
    // A list under `items` wins even when it is empty. `cart` comes next, as a list or as JSON
    // text holding one.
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
    // Stricter than a check for failure: a missing `success`, or 1 in its place, refuses the reply
    // as well.
    if (body.value("success"_L1) != QJsonValue(true))
        return fail(u"success is not true"_s);
    const QJsonValue orders = body.value("orders"_L1);
    if (!orders.isArray())
        return fail(isAbsent(orders) ? u"no orders in the reply"_s : u"orders is not a list"_s);
    OrdersReply reply;
    const QJsonArray list = orders.toArray();
    reply.orders.reserve(list.size());
    for (const QJsonValue &entry : list) {
        // One entry of another type refuses the whole reply; the records made so far are dropped
        // with it.
        if (!entry.isObject())
            return fail(u"an order is not an object"_s);
        // These records hold their whole map and have no source, so a later reading cannot keep
        // them by comparing texts. `answer` and `sources` stay empty as well.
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
    // Set for an object of whatever content. Statistics without a revenue field therefore give a
    // revenue of 0, and `totalRevenue` does not add up the orders.
    hasStats = true;
    statsTotalOrders = toOrderInt(s.value("total_orders"_L1));
    statsRevenue = firstNumber(s, {u"gross_revenue", u"total_revenue", u"revenue"});
}

// Makes the records of the orders while the answer is read; with a list it replaces, an order
// written exactly as before keeps its record, which then reads the new answer.
class MerchantOrdersReader : public Json::FastListVisitor {
public:
    explicit MerchantOrdersReader(const OrderList *previous)
        : m_before(previous ? *previous : OrderList())
        , m_tell(previous != nullptr)
        , m_taken(size_t(m_before.size()), false)
    {
    }

    void listBegins() override
    {
        orders.clear();
        unchanged.clear();
        sources.clear();
        // The index by id is left alone, as it describes the list being replaced and not the one
        // being read.
        std::fill(m_taken.begin(), m_taken.end(), false);
        m_kept.clear();
        m_next = 0;
    }

    void entry(Json::FastObject object, std::span<QJsonValue> slotValues, std::span<const QString> slotTexts) override
    {
        // The record is made in a callback, so that an order matched at the expected place costs
        // no new record. `take` calls it before returning, while the slot spans are still valid.
        take(std::move(object), [&](Json::FastObject source) {
            const QString *statusLower = nullptr;
            if (slotTexts.size() == MerchantOrderRecord::slotCount && !slotTexts[MerchantOrderRecord::statusSlot].isNull())
                statusLower = &m_lowerStatuses.of(slotTexts[MerchantOrderRecord::statusSlot]);
            return std::make_shared<MerchantOrderRecord>(MerchantOrderRecord::ReaderKey(), std::move(source), slotValues,
                                                         slotTexts, statusLower);
        });
    }

    // An order of an answer read before: its slots are read only when a record is made.
    void entryAgain(const Json::FastObject &object) { take(object, &MerchantOrdersReader::readAgain); }

    // A kept record that was changed or made into its whole map after it was kept (a reading
    // in steps lets the window run meanwhile) is made again from its order's text.
    void renewChangedKept()
    {
        for (qsizetype i = 0; i < orders.size(); ++i) {
            // Newly made records are passed over. Kept ones are shared with the holders of the old
            // list, and a lost source is the sign that `setField` or `fields` was called on one of
            // them.
            if (!m_kept[size_t(i)] || !orders[i]->m_source.isNull())
                continue;
            // `sources` runs parallel to `orders`, so the same index gives the text from this
            // answer.
            orders[i] = readAgain(sources[i]);
            if (m_tell)
                unchanged[i] = false;
        }
    }

    OrderList orders;
    QList<bool> unchanged;
    QList<Json::FastObject> sources;

private:
    // A record of an order's text, its slots read from it.
    static OrderRef readAgain(const Json::FastObject &source)
    {
        std::array<QJsonValue, MerchantOrderRecord::slotCount> values;
        for (size_t slot = 0; slot < values.size(); ++slot)
            values[slot] = source.field(QString::fromLatin1(slotNames[slot].data(), qsizetype(slotNames[slot].size())));
        return std::make_shared<MerchantOrderRecord>(source, values);
    }

    template<typename Make>
    void take(Json::FastObject object, Make makeRecord)
    {
        // An earlier record is looked for where the last one kept was followed (a reload mostly
        // brings the same orders in the same order, new ones on top), else by its id.
        // The object is handed on, not copied: a copy is a reference count on the answer.
        sources.append(object);
        const Json::FastObject &source = sources.constLast();
        qsizetype kept = -1;
        OrderRef record;
        // With A, B, C before and N, A, B, C now, N does not match A and gets a new record.
        // `m_next` stays at 0, so A matches there, and B and C follow at 1 and 2 without a lookup
        // by id.
        if (m_next < m_before.size() && sameAs(m_next, source)) {
            kept = m_next;
        } else {
            // The lookup needs the id text, which the new record works out. If the old record
            // turns out to fit, the new one is thrown away.
            record = makeRecord(std::move(object));
            if (!m_before.isEmpty()) {
                // The index is built once, at the first order that misses its expected place; a
                // reload without changes does without it.
                if (!std::exchange(m_indexed, true)) {
                    m_beforeById.reserve(m_before.size());
                    for (qsizetype i = m_before.size() - 1; i >= 0; --i)
                        m_beforeById.insert(m_before[i]->idText(), i);   // the first of duplicates
                }
                const qsizetype found = m_beforeById.value(record->idText(), -1);
                // An equal id is not enough: the text must match too, otherwise the order has
                // changed and the new record stands.
                if (found >= 0 && sameAs(found, source))
                    kept = found;
            }
        }
        m_kept.push_back(kept >= 0);
        if (kept >= 0) {
            m_taken[size_t(kept)] = true;
            m_next = kept + 1;
            // If a record was made, `object` has been moved away and the entry in `sources` is
            // copied; otherwise it can be handed on. The slots stay right because the two texts
            // are the same.
            m_before[kept]->m_source = record ? source : std::move(object);
            orders.append(m_before[kept]);
        } else {
            orders.append(std::move(record));
        }
        if (m_tell)
            unchanged.append(kept >= 0);
    }

    bool sameAs(qsizetype index, const Json::FastObject &object) const
    {
        const MerchantOrderRecord &old = *m_before[index];
        // A record already taken is refused, so an order listed twice does not put one record into
        // the list twice. A null source means that the record has been turned into a map, which
        // may have been changed since.
        return !m_taken[size_t(index)] && !old.m_source.isNull() && old.m_source.sameText(object);
    }

    const OrderList m_before;   // shared, not copied: the list it replaces may change meanwhile
    const bool m_tell;
    std::vector<bool> m_taken;
    std::vector<bool> m_kept;   // per order read: a record of the list it replaces
    QHash<QString, qsizetype> m_beforeById;
    bool m_indexed = false;
    qsizetype m_next = 0;
    // A status is put in lower case once, not once per order.
    Json::RepeatedTextForms m_lowerStatuses{[](const QString &text) { return text.toLower(); }};
};

namespace {

constexpr std::array<std::string_view, 2> replyMembers{"success", "stats"};

} // namespace

std::optional<OrdersReply> OrdersReply::fromFastRead(const std::optional<Json::FastListTop> &top, MerchantOrdersReader &reader,
                                                     const QByteArray &bytes, QString *why)
{
    const auto fail = [why](const QString &reason) -> std::optional<OrdersReply> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    // Without a result from the fast reader the general parser decides, either with its own reason
    // for refusing or with records made from maps.
    if (!top) {
        const QJsonDocument general = QJsonDocument::fromJson(bytes);
        if (!general.isObject())
            return fail(u"the reply is not a JSON object"_s);
        return fromJson(general.object(), why);
    }
    // The members come in the order of `replyMembers`: 0 is `success`, 1 is `stats`.
    if (top->members[0] != QJsonValue(true))
        return fail(u"success is not true"_s);
    if (top->list == Json::FastListTop::List::Absent || top->list == Json::FastListTop::List::Null)
        return fail(u"no orders in the reply"_s);
    if (top->list != Json::FastListTop::List::Array)
        return fail(u"orders is not a list"_s);
    if (!top->entriesAreObjects)
        return fail(u"an order is not an object"_s);
    OrdersReply reply;
    // The lists are moved out, which leaves the reader spent.
    reply.orders = std::move(reader.orders);
    reply.unchanged = std::move(reader.unchanged);
    // The bytes and the orders' sources are kept so that the next answer can be recognised as the
    // same and its entries gone through again without parsing.
    reply.answer = bytes;
    reply.sources = std::move(reader.sources);
    reply.readStats(top->members[1]);
    return reply;
}

std::optional<OrdersReply> OrdersReply::fromJsonBytes(const QByteArray &bytes, QString *why, const OrderList *previous)
{
    // With a null `previous` there is nothing to compare with: records are made anew and
    // `unchanged` stays empty.
    MerchantOrdersReader reader(previous);
    const std::optional<Json::FastListTop> top = Json::readFastList(bytes, "orders", replyMembers, slotNames, reader);
    return fromFastRead(top, reader, bytes, why);
}

std::optional<OrdersReply> OrdersReply::again(MerchantOrdersReader &reader, const OrdersReply &last)
{
    OrdersReply reply;
    reply.orders = std::move(reader.orders);
    reply.unchanged = std::move(reader.unchanged);
    reply.answer = last.answer;
    reply.sources = std::move(reader.sources);
    // The bytes are the same, so the statistics are carried over and not read again.
    reply.statsTotalOrders = last.statsTotalOrders;
    reply.statsRevenue = last.statsRevenue;
    reply.hasStats = last.hasStats;
    return reply;
}

std::optional<OrdersReply> OrdersReply::repeated(const QByteArray &body, const OrdersReply &last, const OrderList *previous)
{
    // A null `answer` means that the last reply did not come from the fast reader, so it has no
    // sources to go through.
    if (last.answer.isNull() || body != last.answer)
        return std::nullopt;
    // The entries of that answer again, as its reading gave them, without reading it.
    MerchantOrdersReader reader(previous);
    reader.listBegins();
    for (const Json::FastObject &source : last.sources)
        reader.entryAgain(source);
    return again(reader, last);
}

// --- an answer read in steps -----------------------------------------------------------------

struct OrdersReplyReading::Work {
    Work(QByteArray body, const OrdersReply &last, const OrderList &previous)
        : body(std::move(body))
        , reader(&previous)
    {
        // What `last` held, not `last` itself: the state's last reply may be replaced meanwhile.
        this->last.answer = last.answer;
        this->last.sources = last.sources;
        this->last.statsTotalOrders = last.statsTotalOrders;
        this->last.statsRevenue = last.statsRevenue;
        this->last.hasStats = last.hasStats;
        // Answers of different length cannot be equal and go straight to reading. The member is
        // named with `this->` because the parameter `body` has already been moved from.
        phase = !this->last.answer.isNull() && this->body.size() == this->last.answer.size() ? Phase::Compare : Phase::Read;
    }

    // Compare: is it the last answer again; Again: its entries again; Read: read anew.
    enum class Phase { Compare, Again, Read, Done };
    QByteArray body;
    OrdersReply last;
    MerchantOrdersReader reader;
    Phase phase;
    bool readAgain = false;
    // Bytes found equal so far; the next comparison starts here.
    qsizetype compared = 0;
    qsizetype nextSource = 0;
    // Declared last, so it is destroyed before the `body` and `reader` it was given.
    std::unique_ptr<Json::FastListReading> reading;

    // `until` reaches the fast reading alone; the other phases do a fixed portion per call and
    // leave the clock to `advance`.
    void step(Clock::time_point until)
    {
        switch (phase) {
        case Phase::Compare: {
            // A megabyte at a time: the same answer of a busy merchant is several.
            constexpr qsizetype chunk = 1024 * 1024;
            // The last portion is what remains: 2.5 MB takes three steps of 1, 1 and 0.5 MB.
            const qsizetype size = std::min(chunk, body.size() - compared);
            if (std::memcmp(body.constData() + compared, last.answer.constData() + compared, size_t(size)) != 0) {
                // Nothing has been given to the reader during the comparison, so the reading
                // starts with empty lists.
                phase = Phase::Read;
                return;
            }
            compared += size;
            if (compared >= body.size()) {
                reader.listBegins();
                phase = Phase::Again;
            }
            return;
        }
        case Phase::Again: {
            constexpr qsizetype batch = 256;
            // 600 orders take three steps of 256, 256 and 88. An empty list is done after the
            // first.
            const qsizetype end = std::min(last.sources.size(), nextSource + batch);
            for (; nextSource < end; ++nextSource)
                reader.entryAgain(last.sources[nextSource]);
            if (nextSource >= last.sources.size()) {
                // Tells `take` that the statistics come from the last reply and that there is no
                // fast reading to ask.
                readAgain = true;
                phase = Phase::Done;
            }
            return;
        }
        case Phase::Read:
            // Made at the first step of this phase, as an equal answer does not need it.
            if (!reading)
                reading = std::make_unique<Json::FastListReading>(body, "orders", replyMembers, slotNames, reader);
            if (reading->advance(until))
                phase = Phase::Done;
            return;
        case Phase::Done:
            return;
        }
    }
};

// The work lives on the heap, so the body and reader keep their address while the reading uses
// them.
OrdersReplyReading::OrdersReplyReading(QByteArray body, const OrdersReply &last, const OrderList &previous)
    : m_work(std::make_unique<Work>(std::move(body), last, previous))
{
}

// Defined here because destroying the pointer needs the complete `Work`, which the header does not
// have.
OrdersReplyReading::~OrdersReplyReading() = default;

bool OrdersReplyReading::advance(Clock::time_point until)
{
    Work &work = *m_work;
    while (work.phase != Work::Phase::Done) {
        work.step(until);
        // The clock is looked at after a step, so a call makes progress even when `until` has
        // already passed. A finishing step returns true however late it is.
        if (work.phase != Work::Phase::Done && Clock::now() >= until)
            return false;
    }
    return true;
}

std::optional<OrdersReply> OrdersReplyReading::take(QString *why)
{
    Work &work = *m_work;
    // Before `advance` has returned true there is no reply, and `why` is left untouched.
    if (work.phase != Work::Phase::Done)
        return std::nullopt;
    // Must come before the lists are moved into the reply. It runs this late because kept records
    // can change between steps up to now; as the lists are moved out, a reading is taken once.
    work.reader.renewChangedKept();
    if (work.readAgain)
        return OrdersReply::again(work.reader, work.last);
    return OrdersReply::fromFastRead(work.reading ? work.reading->result() : std::nullopt, work.reader, work.body, why);
}

qint64 OrdersReply::totalOrders() const
{
    // The backend's count goes before the length of the list: a total of 340 with 50 orders listed
    // gives 340.
    return statsTotalOrders.value_or(orders.size());
}

double OrdersReply::totalRevenue() const
{
    // The backend's revenue wins where statistics came. Without them the delivered orders in the
    // list are added up, which covers no more than the orders this reply holds.
    if (hasStats)
        return statsRevenue.value_or(0.0);
    double total = 0;
    for (const OrderRef &order : orders) {
        if (order->statusLower() == "delivered"_L1)
            total += order->revenueAmount();
    }
    return total;
}
