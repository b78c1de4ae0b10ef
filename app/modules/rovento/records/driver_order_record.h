// An order as the driver side reads it: a row of `acceptances` (`GET
// /api/rovento/driver-acceptances/{driverId}`), the `order` of `GET /api/rovento/orders/{id}`,
// or the batch a multi-order trip is made of. Kept as it arrived and read through the
// accessors below, each with its aliases; absent means missing or null everywhere.
//
// A row read from an answer (`acceptancesFromJsonBytes`) keeps its text inside the answer's
// bytes and reads at once only what the lists filter and compare by (the id, the status); any
// other key is read from that text when asked (drawing a card), and the whole map is made only
// when it is needed (writing a key, reading the whole map), so a long list loads quickly and
// holds little.
//
// One record per order is shared (`DriverOrderRef`): the orders page's lists, its cards and
// sheets and the navigation screen hold the same object, so a key one of them writes (a
// fresh status, a loaded security code, an uploaded certificate) is seen by all until the
// next load brings fresh records.
//
// Statuses go through one normaliser (`DriverStatus::normalized`: lower case, the "rovento_"
// prefix dropped) before any comparison, so every class, filter, tint and check agrees on
// what "ready", "ROVENTO_READY_FOR_PICKUP" and "rovento_ready_for_pickup" mean.
//
// Ids compare as canonical text: 17 and "17" are the same order.
#pragma once

#include "core/json/fast_list_reader.h"
#include "shared/records/order_item_record.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <span>
#include <utility>

class DriverOrderRecord;
class DriverAcceptancesReader;

using DriverOrderRef = std::shared_ptr<DriverOrderRecord>;
using DriverOrderList = QList<DriverOrderRef>;

namespace DriverStatus {

// Lower case with every leading "rovento_" dropped; the same text again gives the same answer.
QString normalized(const QString &status);

// The status classes, on a normalised status.
bool isPickupPending(const QString &status);   // "accepted" or "ready" in it
bool isReady(const QString &status);           // "ready" in it: the header's open count
bool isInTransit(const QString &status);       // "picked" in it
bool isOpen(const QString &status);            // pickup pending or in transit
bool isDelivered(const QString &status);       // "delivered" in it
// The All filter of the current list keeps these ("pending", "request", "auction", "split",
// "await" too); the All tab page only the four of the open and delivered classes.
bool isVisibleInAll(const QString &status);
bool isShownOnAllPage(const QString &status);
// One of the four statuses a saved navigation may still run on.
bool isNavigable(const QString &status);

// The translation key and English text of the status label.
struct Label {
    const char16_t *key;
    const char16_t *english;
};
Label labelOf(const QString &status);

} // namespace DriverStatus

class DriverOrderRecord {
    // Only the reader of the answers names it: the constructor that takes it trusts what it gives.
    struct ReaderKey {
        explicit ReaderKey() = default;
    };

public:
    DriverOrderRecord() = default;
    explicit DriverOrderRecord(QJsonObject fields);
    // A row of an answer read fast, with the values of its slots (`order_id`, `id`, `status`,
    // taken from `slotValues`, which are left undefined), the normalised status the reader made
    // once for every row with that status text (nothing: made here), and whether the row holds
    // `batch_orders` (then read whole at once).
    DriverOrderRecord(ReaderKey, Json::FastObject source, std::span<QJsonValue> slotValues,
                      const QString *normalizedStatus, bool hasBatch);

    // A trip of several orders: `order_id` "multi_" + `epochMs`, `batch_orders` the given
    // records themselves (shared, not copied), in stop order.
    static DriverOrderRef batch(DriverOrderList orders, qint64 epochMs);

    // --- the map --------------------------------------------------------------------------------
    // The whole map as it arrived (a batch: its `order_id` alone; see `batchOrders`).
    const QJsonObject &fields() const;
    // The value of `key` as it arrived; undefined when absent.
    QJsonValue value(QStringView key) const;
    bool has(QStringView key) const;
    // The one way a key is written; the status and id read afresh afterwards.
    void setField(const QString &key, const QJsonValue &value);
    // How often it was written: what a view drew from it is current while this stays.
    int revision() const { return m_revision; }
    // The map with `batch_orders` as a list of maps, for what reads the whole trip as JSON.
    QJsonObject toJson() const;

    // --- identity -------------------------------------------------------------------------------
    // `order_id`, else `id`, as it arrived; undefined without either.
    QJsonValue idValue() const;
    // The same as canonical text (17 and "17" both "17"); empty without an id.
    const QString &idText() const { return m_idText; }
    bool sameOrder(const DriverOrderRecord &other) const { return !m_idText.isEmpty() && m_idText == other.m_idText; }
    // The id as a whole number: a whole JSON number, else text of digits; nothing otherwise.
    std::optional<qint64> integerId() const;
    // Whether a later load's `fresh` brings nothing new for this record: nothing was written
    // to either since it arrived, and both arrived with the same keys and values. A batch is
    // never taken as unchanged (its orders may have been written one by one).
    bool unchangedBy(const DriverOrderRecord &fresh) const;
    // The id is a text beginning with "multi_": a trip of several orders.
    bool hasMultiId() const;
    // It holds `batch_orders`.
    bool isBatch() const { return m_isBatch; }
    const DriverOrderList &batchOrders() const { return m_batchOrders; }

    // --- state ----------------------------------------------------------------------------------
    // The normalised status; empty when absent.
    const QString &status() const { return m_status; }

    // --- reading --------------------------------------------------------------------------------
    // The text form of `key` (numbers as digits); empty when absent or a list or object.
    QString textOf(QStringView key) const;
    // `key` present with a text that is not empty once trimmed.
    bool hasText(QStringView key) const;
    // The driver's pay in US dollars: bid_amount, else shipping_cost, else delivery_fee; 0 when
    // the first present does not read as a number.
    double pay() const;
    // true or 1.
    bool hasIssue() const;
    // true, 1 or "1".
    bool requiresCleaningCertificate() const;
    bool hasCleaningCertificate() const;
    // The cleaned section's name; nothing for the entire truck ("full_truck" or absent).
    std::optional<QString> cleanedSection() const;
    // The payment badge shows: `incoterm` or `delivery_payment_by` present.
    bool hasPaymentTerms() const;
    QString incotermOrExw() const;
    bool sellerPaysDelivery() const;
    // The buyer's user name; nothing when absent.
    std::optional<QString> username() const;
    // `cart`: a list, or text holding one; entries that are not objects are skipped. Anything
    // else is an empty list; `*decodeFailed` says a text did not decode to a list.
    QList<OrderItemRecord> cart(bool *decodeFailed = nullptr) const;
    // The business name of the trip sheets: ravevidiName, sellerRavevidiName, else "Ravevidi #"
    // and the id.
    QString tripLabel() const;

    // --- the security code ----------------------------------------------------------------------
    // The request for this record's code was started (the key `_loading_security_code`).
    bool securityCodeRequested() const { return has(u"_loading_security_code"); }

private:
    friend class DriverAcceptancesReader;
    enum Slot { orderIdSlot, idSlot, statusSlot, slotCount };
    static int slotOf(QStringView key);
    void materialize() const;
    // The arrived order as compact JSON text; empty for a record made from a map.
    QByteArray arrivalText() const;
    std::optional<QJsonValue> first(std::initializer_list<QStringView> names) const;
    void refresh();
    void refreshId();
    void refreshStatus();

    mutable QJsonObject m_fields;
    mutable Json::FastObject m_source;   // until the map is made
    mutable QByteArray m_arrival;        // kept when the map is made
    // Undefined until given: the reader's values are swapped in, and what the reader gets back
    // in their place is what it expects of a field it has not read yet.
    template<size_t... Slot>
    static std::array<QJsonValue, sizeof...(Slot)> undefinedSlots(std::index_sequence<Slot...>)
    {
        return {((void)Slot, QJsonValue(QJsonValue::Undefined))...};
    }
    std::array<QJsonValue, slotCount> m_slots = undefinedSlots(std::make_index_sequence<slotCount>());
    DriverOrderList m_batchOrders;
    QString m_idText;
    QString m_status;
    int m_revision = 0;
    bool m_isBatch = false;
};

// A row of the driver's accepted orders: the order itself, plus the vehicle section it was
// loaded into. Rows are held as `DriverOrderRef` like every order; these read their extra keys.
class DriverAcceptanceRecord final : public DriverOrderRecord {
public:
    using DriverOrderRecord::DriverOrderRecord;

    // `section_name`; empty when absent.
    static QString sectionNameOf(const DriverOrderRecord &row);
    // `section_index` as a whole number; nothing when absent or not one.
    static std::optional<qint64> sectionIndexOf(const DriverOrderRecord &row);
    QString sectionName() const { return sectionNameOf(*this); }
    std::optional<qint64> sectionIndex() const { return sectionIndexOf(*this); }
};

// The answers the orders page reads. Each gives nothing for an answer that does not count and
// names why in `why` (a short text of this side, never the body).
namespace DriverOrderReplies {

// `success` true and `acceptances` a list of objects (rows in the answer's order). Read by the
// fast list reader: each row is kept as its text in the answer's bytes, made a map only when
// first needed.
std::optional<DriverOrderList> acceptancesFromJsonBytes(const QByteArray &body, QString *why = nullptr);
std::optional<DriverOrderList> acceptancesFromJson(const QJsonObject &body, QString *why = nullptr);
// `fresh` with each row that `previous` already held unchanged (same canonical id, listed
// once in each, `unchangedBy`) replaced by the previous record itself, so what was drawn from
// it stays current; the order is that of `fresh`.
DriverOrderList keepUnchanged(const DriverOrderList &previous, DriverOrderList fresh);
// `success` true and an `order` object.
std::optional<DriverOrderRef> orderFromJson(const QJsonObject &body, QString *why = nullptr);
// `success` true and `security_code` a text or number: its text.
std::optional<QString> securityCodeFromJson(const QJsonObject &body, QString *why = nullptr);
// `success` true and `active_orders` a list: its objects (other entries skipped).
std::optional<QList<QJsonObject>> activeOrdersFromJson(const QJsonObject &body, QString *why = nullptr);

// The texts a refusal shows in the error view.
inline constexpr char16_t successFalse[] = u"API returned success: false";

} // namespace DriverOrderReplies
