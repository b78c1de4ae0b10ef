/*
 * Turns order answers into driver order records and sorts their statuses into classes. A list
 * answer goes to the fast reader first, whose visitor makes a record per row; what that reader
 * refuses takes the general JSON path, which makes the same checks. A row read fast keeps its
 * source text and a few ready values, and is unpacked into a map only when the map is needed. Id
 * text and normalized status are derived at construction and again after a change. After a reload,
 * keepUnchanged puts earlier record objects back where the new rows are the same.
 */
#include "modules/rovento/records/driver_order_record.h"

#include "core/json/fast_json_values.h"
#include "core/json/json_fields.h"
#include "modules/rovento/records/record_ids.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

// --- statuses ----------------------------------------------------------------------------------

namespace DriverStatus {

// Lowered first, because the prefix test and the class tests below are case-sensitive:
// "Rovento_ROVENTO_Ready" ends as "ready". The tests below expect a status that has been through
// here.
QString normalized(const QString &status)
{
    QString lower = status.toLower();
    // Every leading prefix: "rovento_rovento_x" would otherwise read differently a second time.
    while (lower.startsWith("rovento_"_L1))
        lower.remove(0, 8);
    return lower;
}

// The class words are looked for in the status of every row of a long list as it is filtered:
// as UTF-16 words, which are compared as they are, not turned into UTF-16 first for every row
// as a Latin-1 word is.
bool isPickupPending(const QString &status)
{
    return status.contains(u"accepted") || status.contains(u"ready");
}

bool isReady(const QString &status)
{
    return status.contains(u"ready");
}

bool isInTransit(const QString &status)
{
    return status.contains(u"picked");
}

bool isOpen(const QString &status)
{
    return isPickupPending(status) || isInTransit(status);
}

bool isDelivered(const QString &status)
{
    return status.contains(u"delivered");
}

bool isShownOnAllPage(const QString &status)
{
    return isOpen(status) || isDelivered(status);
}

bool isVisibleInAll(const QString &status)
{
    // Without a status there is nothing to judge, and the row is left out.
    if (status.isEmpty())
        return false;
    if (isShownOnAllPage(status))
        return true;
    // These words widen the list beyond open and delivered rows: "awaiting_bids" is shown through
    // "await", while "cancelled" holds none of them and is not.
    for (QStringView word : {u"pending", u"request", u"auction", u"split", u"await"}) {
        if (status.contains(word))
            return true;
    }
    return false;
}

bool isNavigable(const QString &status)
{
    // Whole statuses are compared here, unlike in the class tests above: "picked_up_late" counts
    // as in transit but is not navigable.
    return status == "ready_for_pickup"_L1 || status == "accepted"_L1 || status == "picked_up"_L1
        || status == "delivered"_L1;
}

Label labelOf(const QString &status)
{
    static constexpr Label ready{u"readyForPickup", u"Ready for Pickup"};
    static constexpr Label accepted{u"acceptedReadyForPickup", u"Accepted - Ready for pickup"};
    static constexpr Label picked{u"pickedUpInTransitRovento", u"Picked up - In transit"};
    static constexpr Label delivered{u"deliveredCompleted", u"Delivered - Completed"};
    static constexpr Label cancelled{u"cancelled", u"Cancelled"};
    if (status == "ready_for_pickup"_L1)
        return ready;
    if (status == "accepted"_L1)
        return accepted;
    if (status == "picked_up"_L1)
        return picked;
    if (status == "delivered"_L1)
        return delivered;
    if (status == "cancelled"_L1)
        return cancelled;
    // For statuses that match none of the names above, the order of these tests decides:
    // "accepted_ready" holds two of the words and gets the accepted label because that one is
    // asked first. The shorter "cancel" also catches "canceled".
    if (status.contains("accepted"_L1))
        return accepted;
    if (status.contains("ready"_L1))
        return ready;
    if (status.contains("picked"_L1))
        return picked;
    if (status.contains("delivered"_L1))
        return delivered;
    if (status.contains("cancel"_L1))
        return cancelled;
    return {u"unknownStatus", u"Unknown Status"};
}

} // namespace DriverStatus

// --- the record --------------------------------------------------------------------------------

namespace {

bool driverAbsent(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

QString driverTextForm(const QJsonValue &value)
{
    return Json::asText(value).value_or(QString());
}

// The Slot values index both this array and m_slots, so the three must keep one order. The field
// names the acceptances reader asks for begin with the same three.
constexpr std::array<std::string_view, 3> driverSlotNames{"order_id", "id", "status"};

DriverOrderList batchFromJson(const QJsonValue &value)
{
    DriverOrderList orders;
    for (const QJsonValue &entry : value.toArray()) {
        if (entry.isObject())
            orders.append(std::make_shared<DriverOrderRecord>(entry.toObject()));
    }
    return orders;
}

} // namespace

DriverOrderRecord::DriverOrderRecord(QJsonObject fields)
    : m_fields(std::move(fields))
{
    // The key's presence alone makes a batch, even when its value is null or an empty list. The
    // orders are taken out of the map so that they exist once, as records; toJson puts them back.
    if (m_fields.contains("batch_orders"_L1)) {
        m_isBatch = true;
        m_batchOrders = batchFromJson(m_fields.take("batch_orders"_L1));
    }
    refresh();
}

DriverOrderRecord::DriverOrderRecord(ReaderKey, Json::FastObject source, std::span<QJsonValue> slotValues,
                                     const QString *normalizedStatus, bool hasBatch)
    : m_source(std::move(source))
{
    // Swapped, not copied: a copy of a shared text is a reference count, for each slot of
    // every row of a long answer.
    const size_t given = std::min(slotValues.size(), m_slots.size());
    for (size_t slot = 0; slot < given; ++slot)
        m_slots[slot].swap(slotValues[slot]);
    // A batch is rare in an answer: read it whole at once.
    if (hasBatch) {
        // Has to come before the take below: until the source is unpacked m_fields is empty. From
        // here on the values are read from the map, no longer from the slots.
        materialize();
        m_isBatch = true;
        m_batchOrders = batchFromJson(m_fields.take("batch_orders"_L1));
        // Drops the status handed in, so that it is derived from the unpacked map like the id.
        normalizedStatus = nullptr;
    }
    refreshId();
    // The reader hands over a status it has already normalized, which saves doing that again for
    // each row; without one the record works it out itself.
    if (normalizedStatus)
        m_status = *normalizedStatus;
    else
        refreshStatus();
}

DriverOrderRef DriverOrderRecord::batch(DriverOrderList orders, qint64 epochMs)
{
    // The made-up id marks the trip for hasMultiId: at 1000 ms it is "multi_1000". The batch flag
    // and orders are set afterwards, since the map given to the constructor has no batch_orders.
    auto trip = std::make_shared<DriverOrderRecord>(QJsonObject{{u"order_id"_s, u"multi_"_s + QString::number(epochMs)}});
    trip->m_isBatch = true;
    trip->m_batchOrders = std::move(orders);
    return trip;
}

int DriverOrderRecord::slotOf(QStringView key)
{
    return Json::slotIndex(driverSlotNames, key);
}

void DriverOrderRecord::materialize() const
{
    if (m_source.isNull())
        return;
    // The compact text is saved before the source is let go, because unchangedBy still needs it
    // after the row has been unpacked. Clearing the source last makes later calls return at once
    // and switches value over to the map.
    m_arrival = m_source.minified();
    m_fields = m_source.object();
    m_source = Json::FastObject();
}

const QJsonObject &DriverOrderRecord::fields() const
{
    materialize();
    return m_fields;
}

QJsonValue DriverOrderRecord::value(QStringView key) const
{
    // While the source is held the map is still empty, so reading the map would find nothing. The
    // slot values were moved into the record at construction; any other key is looked up in the
    // source without unpacking the row.
    if (!m_source.isNull()) {
        const int slot = slotOf(key);
        return slot >= 0 ? m_slots[size_t(slot)] : m_source.field(key);
    }
    return m_fields.value(key);
}

bool DriverOrderRecord::has(QStringView key) const
{
    return !driverAbsent(value(key));
}

void DriverOrderRecord::setField(const QString &key, const QJsonValue &value)
{
    // Without this the new value would go into a map that value does not read yet, and a later
    // unpacking would overwrite it.
    materialize();
    m_fields.insert(key, value);
    // A changed revision makes unchangedBy answer false, so a reload replaces a row edited here
    // instead of keeping it.
    ++m_revision;
    // The key may have been the id or the status, whose derived texts would otherwise be stale.
    refresh();
}

QJsonObject DriverOrderRecord::toJson() const
{
    QJsonObject object = fields();
    if (m_isBatch) {
        QJsonArray orders;
        // The constructor removed batch_orders from the map, so it is rebuilt from the records and
        // carries changes made to them.
        for (const DriverOrderRef &order : m_batchOrders)
            orders.append(order->toJson());
        object.insert(u"batch_orders"_s, orders);
    }
    return object;
}

std::optional<QJsonValue> DriverOrderRecord::first(std::initializer_list<QStringView> names) const
{
    for (QStringView name : names) {
        const QJsonValue found = value(name);
        // Null is passed over like a missing key, but an empty text or a 0 is a find and ends the
        // search.
        if (!driverAbsent(found))
            return found;
    }
    return std::nullopt;
}

void DriverOrderRecord::refresh()
{
    refreshId();
    refreshStatus();
}

void DriverOrderRecord::refreshId()
{
    // The slots directly, without looking their names up: this runs for every row of a long
    // answer. As `first({u"order_id", u"id"})` reads them.
    const auto slotValue = [this](Slot slot) {
        if (!m_source.isNull())
            return m_slots[size_t(slot)];
        const std::string_view name = driverSlotNames[size_t(slot)];
        return m_fields.value(QLatin1StringView(name.data(), qsizetype(name.size())));
    };
    QJsonValue id = slotValue(orderIdSlot);
    // Only a missing or null order_id gives way to id; an empty order_id text leaves the id text
    // empty.
    if (driverAbsent(id))
        id = slotValue(idSlot);
    m_idText = driverAbsent(id) ? QString() : driverTextForm(id);
}

void DriverOrderRecord::refreshStatus()
{
    const QJsonValue status = value(u"status");
    m_status = driverAbsent(status) ? QString() : DriverStatus::normalized(driverTextForm(status));
}

QByteArray DriverOrderRecord::arrivalText() const
{
    // Empty for a record that was built from a map, which tells unchangedBy to compare maps
    // instead.
    return m_source.isNull() ? m_arrival : m_source.minified();
}

bool DriverOrderRecord::unchangedBy(const DriverOrderRecord &fresh) const
{
    // Batches are never taken as unchanged: their orders are kept outside the map, so comparing
    // maps would not see a difference in them.
    if (m_revision != 0 || fresh.m_revision != 0 || m_isBatch || fresh.m_isBatch || m_idText != fresh.m_idText)
        return false;
    // Both still in their answers and written byte for byte alike: nothing more to compare (a
    // reload mostly brings the same rows again).
    if (!m_source.isNull() && !fresh.m_source.isNull() && m_source.sameText(fresh.m_source))
        return true;
    const QByteArray mine = arrivalText();
    const QByteArray theirs = fresh.arrivalText();
    // Both read from an answer: their compact texts tell; otherwise their maps.
    if (!mine.isEmpty() && !theirs.isEmpty())
        return mine == theirs;
    // Reached when at least one of the two was built from a map; this unpacks the other if it is
    // still in its source.
    return fields() == fresh.fields();
}

QJsonValue DriverOrderRecord::idValue() const
{
    return first({u"order_id", u"id"}).value_or(QJsonValue(QJsonValue::Undefined));
}

std::optional<qint64> DriverOrderRecord::integerId() const
{
    return RoventoIds::integerId(idValue());
}

bool DriverOrderRecord::hasMultiId() const
{
    return idValue().isString() && m_idText.startsWith("multi_"_L1);
}

QString DriverOrderRecord::textOf(QStringView key) const
{
    return driverTextForm(value(key));
}

bool DriverOrderRecord::hasText(QStringView key) const
{
    return !textOf(key).trimmed().isEmpty();
}

double DriverOrderRecord::pay() const
{
    // The first key with a value settles the pay. With bid_amount null and shipping_cost 8 the pay
    // is 8, but a bid_amount of 0 gives 0 and shipping_cost is not asked. An unreadable bid_amount
    // gives 0 as well.
    const std::optional<QJsonValue> found = first({u"bid_amount", u"shipping_cost", u"delivery_fee"});
    if (!found)
        return 0;
    const double amount = Json::asNumber(*found).value_or(0.0);
    return std::isfinite(amount) ? amount : 0.0;
}

bool DriverOrderRecord::hasIssue() const
{
    const QJsonValue raw = value(u"has_issue");
    return raw == QJsonValue(true) || (raw.isDouble() && raw.toDouble() == 1);
}

bool DriverOrderRecord::requiresCleaningCertificate() const
{
    const QJsonValue raw = value(u"requires_cleaning_certificate");
    // Accepts the text "1" besides true and the number 1, which hasIssue does not.
    return raw == QJsonValue(true) || (raw.isDouble() && raw.toDouble() == 1) || raw == QJsonValue(u"1"_s);
}

bool DriverOrderRecord::hasCleaningCertificate() const
{
    const QJsonValue raw = value(u"cleaning_certificate_url");
    return raw.isString() && !raw.toString().isEmpty();
}

std::optional<QString> DriverOrderRecord::cleanedSection() const
{
    const QJsonValue raw = value(u"cleaning_scope");
    // Nothing means that no single section is named, either because the whole truck was cleaned or
    // because no text was sent.
    if (!raw.isString() || raw.toString() == "full_truck"_L1)
        return std::nullopt;
    return raw.toString();
}

bool DriverOrderRecord::hasPaymentTerms() const
{
    return has(u"incoterm") || has(u"delivery_payment_by");
}

QString DriverOrderRecord::incotermOrExw() const
{
    return has(u"incoterm") ? textOf(u"incoterm") : u"EXW"_s;
}

bool DriverOrderRecord::sellerPaysDelivery() const
{
    return textOf(u"delivery_payment_by") == "seller"_L1;
}

std::optional<QString> DriverOrderRecord::username() const
{
    const QJsonValue raw = value(u"username");
    // Nothing only for a missing or null name; an empty name is returned as an empty text.
    return driverAbsent(raw) ? std::nullopt : std::optional(driverTextForm(raw));
}

QList<OrderItemRecord> DriverOrderRecord::cart(bool *decodeFailed) const
{
    if (decodeFailed)
        *decodeFailed = false;
    QJsonValue raw = value(u"cart");
    // The cart may come as a list or as a text that holds one, such as "[{...}]". Only a text that
    // does not decode to a list sets decodeFailed; a missing cart is simply empty.
    if (raw.isString()) {
        const QJsonDocument document = QJsonDocument::fromJson(raw.toString().toUtf8());
        if (!document.isArray()) {
            if (decodeFailed)
                *decodeFailed = true;
            return {};
        }
        raw = document.array();
    }
    QList<OrderItemRecord> items;
    // Entries that are not objects are skipped without setting decodeFailed, so the result may be
    // shorter than the list sent.
    for (const QJsonValue &entry : raw.toArray()) {
        if (entry.isObject())
            items.append(OrderItemRecord{entry.toObject()});
    }
    return items;
}

QString DriverOrderRecord::tripLabel() const
{
    // The fallback uses order_id alone: with neither name and order_id 7 the label is "Ravevidi
    // #7".
    if (const std::optional<QJsonValue> name = first({u"ravevidiName", u"sellerRavevidiName"}))
        return driverTextForm(*name);
    return u"Ravevidi #"_s + textOf(u"order_id");
}

// --- the acceptance row ------------------------------------------------------------------------

QString DriverAcceptanceRecord::sectionNameOf(const DriverOrderRecord &row)
{
    return row.textOf(u"section_name");
}

std::optional<qint64> DriverAcceptanceRecord::sectionIndexOf(const DriverOrderRecord &row)
{
    return RoventoIds::integerId(row.value(u"section_index"));
}

// --- the answers -------------------------------------------------------------------------------

namespace {

constexpr std::array<std::string_view, 1> acceptancesMembers{"success"};
// The record's slots, in their order, and then what tells a batch.
constexpr std::array<std::string_view, 4> acceptanceFieldNames{"order_id", "id", "status", "batch_orders"};
// The position of batch_orders in the names above; it has to move along when a slot is added
// before it.
constexpr size_t batchField = 3;

} // namespace

// Makes the rows' records while an acceptances answer is read.
class DriverAcceptancesReader : public Json::FastListVisitor {
public:
    // Starting from none keeps rows of an earlier list out of the result should a list begin
    // again.
    void listBegins() override { rows.clear(); }

    void entry(Json::FastObject object, std::span<QJsonValue> fields, std::span<const QString> texts) override
    {
        const QString &statusText = texts[DriverOrderRecord::statusSlot];
        // A null text passes no status, and the record then derives its own. The pointer is needed
        // only while the record is being constructed, which copies the text.
        const QString *normalized = statusText.isNull() ? nullptr : &m_statuses.of(statusText);
        const bool hasBatch = !fields[batchField].isUndefined();
        // Only the slot fields are passed on, since the constructor swaps their values away; the
        // batch field has already been reduced to a flag.
        rows.append(std::make_shared<DriverAcceptanceRecord>(DriverOrderRecord::ReaderKey(), std::move(object),
                                                             fields.first(DriverOrderRecord::slotCount), normalized,
                                                             hasBatch));
    }

    DriverOrderList rows;

private:
    // A status is normalised once, and the rows that have it share the result (a row of 10,000
    // no longer makes its own copies).
    Json::RepeatedTextForms m_statuses{[](const QString &text) { return DriverStatus::normalized(text); }};
};


namespace DriverOrderReplies {

namespace {

template <typename T>
std::optional<T> refuse(QString *why, const QString &reason)
{
    if (why)
        *why = reason;
    return std::nullopt;
}

bool succeeded(const QJsonObject &body)
{
    // Only a true boolean counts: 1, "true" or a missing key refuses the answer.
    return body.value("success"_L1) == QJsonValue(true);
}

} // namespace

std::optional<DriverOrderList> acceptancesFromJson(const QJsonObject &body, QString *why)
{
    if (!succeeded(body))
        return refuse<DriverOrderList>(why, QString::fromUtf16(successFalse));
    const QJsonValue rows = body.value("acceptances"_L1);
    if (!rows.isArray())
        return refuse<DriverOrderList>(why, driverAbsent(rows) ? u"no acceptances in the answer"_s
                                                               : u"acceptances is not a list"_s);
    DriverOrderList list;
    const QJsonArray array = rows.toArray();
    list.reserve(array.size());
    for (const QJsonValue &entry : array) {
        // One bad entry refuses the whole list, so a caller never takes a shortened list for the
        // complete one.
        if (!entry.isObject())
            return refuse<DriverOrderList>(why, u"an acceptance is not an object"_s);
        list.append(std::make_shared<DriverAcceptanceRecord>(entry.toObject()));
    }
    return list;
}

std::optional<DriverOrderList> acceptancesFromJsonBytes(const QByteArray &bytes, QString *why)
{
    DriverAcceptancesReader reader;
    const std::optional<Json::FastListTop> top =
        Json::readFastList(bytes, "acceptances", acceptancesMembers, acceptanceFieldNames, reader);
    if (!top) {
        // What the fast reader refuses (integers beyond 64 bits, text that is not UTF-8) the
        // general one may still read, so both accept alike.
        const QJsonDocument general = QJsonDocument::fromJson(bytes);
        if (!general.isObject())
            return refuse<DriverOrderList>(why, u"the answer is not a JSON object"_s);
        return acceptancesFromJson(general.object(), why);
    }
    // The last of duplicate keys counts, as in the general reader's map.
    if (top->members[0] != QJsonValue(true))
        return refuse<DriverOrderList>(why, QString::fromUtf16(successFalse));
    // These checks follow the order and the reasons of acceptancesFromJson, so the caller is told
    // the same whichever reader was used.
    if (top->list == Json::FastListTop::List::Absent || top->list == Json::FastListTop::List::Null)
        return refuse<DriverOrderList>(why, u"no acceptances in the answer"_s);
    if (top->list != Json::FastListTop::List::Array)
        return refuse<DriverOrderList>(why, u"acceptances is not a list"_s);
    if (!top->entriesAreObjects)
        return refuse<DriverOrderList>(why, u"an acceptance is not an object"_s);
    // A member of a local object is not moved by a plain return, hence the explicit move.
    return std::move(reader.rows);
}

DriverOrderList keepUnchanged(const DriverOrderList &previous, DriverOrderList fresh)
{
    // An id listed twice in either list matches nothing: which of the two would it keep?
    QHash<QString, DriverOrderRef> before;
    QSet<QString> twice;
    for (const DriverOrderRef &order : previous) {
        const QString &id = order->idText();
        if (id.isEmpty() || twice.contains(id))
            continue;
        // With ids A, B, B only A remains in before. Remembering B in twice keeps a third B from
        // being inserted again.
        if (before.contains(id)) {
            before.remove(id);
            twice.insert(id);
        } else {
            before.insert(id, order);
        }
    }
    // A pass of its own, finished before anything is replaced: otherwise the first of two equal
    // ids in fresh would already have been swapped when the second turned up.
    QSet<QString> seen;
    for (const DriverOrderRef &order : std::as_const(fresh)) {
        if (!order->idText().isEmpty() && !seen.contains(order->idText()))
            seen.insert(order->idText());
        else
            before.remove(order->idText());
    }
    for (DriverOrderRef &order : fresh) {
        const auto kept = before.constFind(order->idText());
        // Putting the earlier object back means that holders of that pointer and the new list
        // share one record. The order and length of fresh stay as they are.
        if (kept != before.cend() && kept.value() != order && kept.value()->unchangedBy(*order))
            order = kept.value();
    }
    return fresh;
}

std::optional<DriverOrderRef> orderFromJson(const QJsonObject &body, QString *why)
{
    if (!succeeded(body))
        return refuse<DriverOrderRef>(why, QString::fromUtf16(successFalse));
    const QJsonValue order = body.value("order"_L1);
    if (!order.isObject())
        return refuse<DriverOrderRef>(why, u"no order in the answer"_s);
    return std::make_shared<DriverOrderRecord>(order.toObject());
}

std::optional<QString> securityCodeFromJson(const QJsonObject &body, QString *why)
{
    if (!succeeded(body))
        return refuse<QString>(why, QString::fromUtf16(successFalse));
    const QJsonValue code = body.value("security_code"_L1);
    // Both kinds are returned as text; a missing code, null, a boolean or a list is refused.
    if (!code.isString() && !code.isDouble())
        return refuse<QString>(why, u"no security code in the answer"_s);
    return driverTextForm(code);
}

std::optional<QList<QJsonObject>> activeOrdersFromJson(const QJsonObject &body, QString *why)
{
    if (!succeeded(body))
        return refuse<QList<QJsonObject>>(why, QString::fromUtf16(successFalse));
    const QJsonValue orders = body.value("active_orders"_L1);
    if (!orders.isArray())
        return refuse<QList<QJsonObject>>(why, u"no active orders in the answer"_s);
    QList<QJsonObject> list;
    for (const QJsonValue &entry : orders.toArray()) {
        // Entries of another kind are skipped here, unlike in the acceptances, where one of them
        // refuses the answer.
        if (entry.isObject())
            list.append(entry.toObject());
    }
    return list;
}

} // namespace DriverOrderReplies
