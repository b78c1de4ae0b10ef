// One order as the merchant side reads it: an element of `orders` in the reply of
// `GET /api/ravevidi/orders`, kept exactly as it arrived and read through the accessors below,
// each with the aliases and defaults of its field. Absent means missing or null everywhere.
//
// The list of the orders page and the details sheets opened from it share one record per
// order (`OrderRef`), so the two changes a sheet makes (`rovento` 0 after the switch to
// self-shipping, `waiting_charges_paid` after a transfer) show in both.
//
// An order read from an answer (`OrdersReply::fromJsonBytes`) keeps its text inside the answer's
// bytes and reads the few fields the list sorts, counts and measures by at once; any other field
// is read from that text when asked (drawing a card), and the whole map is made only when it is
// needed (opening the order, changing it), so a long list loads quickly and holds little.
#pragma once

#include "core/json/fast_list_reader.h"
#include "shared/records/order_item_record.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

class MerchantOrdersReader;

// The delivery address with the e-mail and phone it carries.
struct OrderAddress {
    QString address;
    QString email;
    QString phone;
};

class MerchantOrderRecord {
    // Only the readers of this file name it: the constructor that takes it trusts what they give.
    struct ReaderKey {
        explicit ReaderKey() = default;
    };

public:
    MerchantOrderRecord() = default;
    explicit MerchantOrderRecord(QJsonObject fields);
    // An order of an answer read fast, with the values of its slots (`slotNames`, taken from
    // `slotValues`, which are left undefined) and, when the reader gave them, the texts of
    // those that are strings.
    MerchantOrderRecord(Json::FastObject source, std::span<QJsonValue> slotValues,
                        std::span<const QString> slotTexts = {});
    // The same with the status's lower case, which the reader made once for every order with
    // that status (given with the texts only).
    MerchantOrderRecord(ReaderKey, Json::FastObject source, std::span<QJsonValue> slotValues,
                        std::span<const QString> slotTexts, const QString *statusLower);

    // The whole map, as it arrived.
    const QJsonObject &fields() const;
    // The value of `key` as it arrived; undefined when absent.
    QJsonValue value(QStringView key) const;
    // The one way a sheet changes an order.
    void setField(const QString &key, const QJsonValue &value);
    // How often it was changed: what a view drew from it is current while this stays.
    int revision() const { return m_revision; }

    // --- identity -----------------------------------------------------------------------------
    // `id`, else `order_id`, written as text; empty when the order has neither.
    const QString &idText() const { return m_idText; }
    // `id`, else `order_id`, as it arrived (a number and a text of the same digits differ).
    QJsonValue idValue() const;
    // The id as sent in a message body: the value as it arrived, or `fallback` without one.
    QJsonValue idOr(const QString &fallback) const;
    // "#" is followed by this: the parent id (else the id) and ".part" for a part of a split
    // order; empty when neither id reads as a whole number.
    QString displayNumber() const;
    std::optional<qint64> baseOrderId() const;

    // --- state --------------------------------------------------------------------------------
    // `status` written as text; nothing when absent.
    std::optional<QString> status() const;
    // In lower case; empty when absent.
    const QString &statusLower() const { return m_statusLower; }
    // `is_read` is the number 1 (true and "1" do not count).
    bool isReadOnBackend() const;
    // `seller_info_completed` is the number 1.
    bool sellerInfoCompleted() const;
    // The filter's reading: the number 1 or true.
    bool sellerInfoCompletedOrTrue() const { return m_sellerInfoCompletedOrTrue; }
    // `rovento` absent or the number 0 / absent or the number 1; any other value is neither.
    bool isSelfShipped() const;
    bool isPlatformDelivered() const;
    // Exactly the number 1 (the card's test: absent counts 0).
    bool roventoIsOne() const { return m_roventoIsOne; }
    // `rovento` reads as a number other than 0; the seller form's test (absent counts 0).
    bool roventoNonZero() const;
    // Whether any of the four driver fields holds a driver (not absent, 0, false or "").
    bool hasDriver() const;
    // The switch to self-shipping is allowed: `driver_id` and `assigned_driver_id` both absent.
    bool driverKeysAbsent() const;

    // --- money --------------------------------------------------------------------------------
    // `amount`, else `total_amount`; 0 when absent or not a number.
    double amount() const;
    // The list's revenue: the first present of amount, total_amount, seller_subtotal,
    // product_subtotal, sellerAmount and (with `withSellerAmount`) seller_amount.
    double revenueAmount(bool withSellerAmount = true) const;
    // "seller_pays" while the merchant still pays the driver's shipping.
    bool sellerPaysShipping() const { return m_sellerPaysShipping; }
    std::optional<double> shippingCost() const;

    // --- people and places --------------------------------------------------------------------
    // "@" + username, else customer_name, else user_name, else `fallback`.
    QString customerLabel(const QString &fallback) const;
    // The delivery address, e-mail and phone read from `address` (JSON text or an object). An
    // address that cannot be read gives its text form and the e-mail read before the failure.
    OrderAddress deliveryAddress() const;
    // The contact section's e-mail and phone: from `address`; when `address` is there but
    // cannot be read, from customer_email / email and customer_phone / phone.
    OrderAddress contactDetails() const;

    // --- dates --------------------------------------------------------------------------------
    // `date`, else `created_at`, else `order_date`, as text.
    std::optional<QString> orderDate() const;

    // --- items --------------------------------------------------------------------------------
    // `items` when a list; else `cart` when a list or text holding one; nothing otherwise.
    // `cart` text that is no JSON list gives an empty list and `*decodeFailed` true.
    std::optional<QList<OrderItemRecord>> items(bool *decodeFailed = nullptr) const;

    // --- seller data and waiting charges -------------------------------------------------------
    QString textOf(QStringView key) const;                 // text form; empty when absent
    double numberOf(QStringView key, double fallback = 0) const;  // number or numeric text
    bool waitingChargesPaid() const;                        // true or 1
    double waitingChargesTotal() const;                     // seller + buyer charges

private:
    friend struct OrdersReply;
    friend class MerchantOrdersReader;
    // The fields read at once from an answer: those the list filters, pins and totals use.
    enum Slot { idSlot, orderIdSlot, statusSlot, sellerInfoSlot, amountSlot, totalAmountSlot, sellerSubtotalSlot,
                productSubtotalSlot, sellerAmountCamelSlot, sellerAmountSlot, roventoSlot, shippingPaymentSlot,
                slotCount };
    static int slotOf(QStringView key);
    void materialize() const;
    std::optional<QJsonValue> first(std::initializer_list<QStringView> names) const;
    // `statusLower`, when given: the lower case of the status text the reader gave.
    void refresh(std::span<const QString> slotTexts = {}, const QString *statusLower = nullptr);

    mutable QJsonObject m_fields;
    mutable Json::FastObject m_source;   // until the map is made
    // Undefined until given: the reader's values are swapped in, and what the reader gets back
    // in their place is what it expects of a field it has not read yet.
    template<size_t... Slot>
    static std::array<QJsonValue, sizeof...(Slot)> undefinedSlots(std::index_sequence<Slot...>)
    {
        return {((void)Slot, QJsonValue(QJsonValue::Undefined))...};
    }
    std::array<QJsonValue, slotCount> m_slots = undefinedSlots(std::make_index_sequence<slotCount>());
    QString m_idText;
    QString m_statusLower;
    int m_revision = 0;
    // Read with the id and status: the filters, the needs-info count and every card's height
    // ask them of the whole list on each change of filter.
    bool m_sellerInfoCompletedOrTrue = false;
    bool m_roventoIsOne = false;
    bool m_sellerPaysShipping = false;
};

using OrderRef = std::shared_ptr<MerchantOrderRecord>;
using OrderList = QList<OrderRef>;

// The orders reply: `success` true and `orders` present, with the optional `stats` totals.
struct OrdersReply {
    OrderList orders;
    std::optional<qint64> statsTotalOrders;  // set only with `stats`; see `totalOrders`
    std::optional<double> statsRevenue;
    bool hasStats = false;

    // Nothing for a reply that is not a success (no `success` true, no `orders` list, an entry
    // that is not an object); `why` then names the reason.
    static std::optional<OrdersReply> fromJson(const QJsonObject &body, QString *why = nullptr);
    // The same from the answer's bytes, read by the fast reader; what it refuses (integers
    // beyond 64 bits, text that is not UTF-8) is read by the general one, so both accept alike.
    // With `previous` (the list this answer replaces), an order written byte for byte as before
    // keeps its record, which then reads the new answer: a reload that changed nothing makes no
    // record, and what a view drew from a kept record stays current. `unchanged` tells which.
    static std::optional<OrdersReply> fromJsonBytes(const QByteArray &body, QString *why = nullptr,
                                                    const OrderList *previous = nullptr);
    // Per order, with `previous`: the record is one of `previous`, its order written as before.
    QList<bool> unchanged;
    // The answer when the fast reader read it, and where each order lies in it (both empty when
    // the general reader did): what `repeated` needs of a reply.
    QByteArray answer;
    QList<Json::FastObject> sources;
    // A poll mostly brings the last answer again, byte for byte: then it is not read again.
    // Gives what `fromJsonBytes(body, nullptr, previous)` gives when `body` is the answer `last`
    // was read from, nothing otherwise (another answer, or `last` not read by the fast reader).
    static std::optional<OrdersReply> repeated(const QByteArray &body, const OrdersReply &last,
                                               const OrderList *previous = nullptr);
    // From `stats`, else from the orders: their count and the revenue of the delivered ones.
    qint64 totalOrders() const;
    double totalRevenue() const;

private:
    friend class OrdersReplyReading;
    // The reply from what the fast reader found (nothing: it refused the bytes, which the
    // general reader then reads).
    static std::optional<OrdersReply> fromFastRead(const std::optional<Json::FastListTop> &top, MerchantOrdersReader &reader,
                                                   const QByteArray &bytes, QString *why);
    static std::optional<OrdersReply> again(MerchantOrdersReader &reader, const OrdersReply &last);
    void readStats(const QJsonValue &stats);
};

// An orders answer read in steps, so that a long one is read between the frames of the window
// and none of them waits for all of it: what `repeated(body, last, &previous)` gives when the
// answer is `last`'s again, else what `fromJsonBytes(body, why, &previous)` gives. A record of
// `previous` kept for an order written as before takes the new answer's text (the same text);
// one changed or opened in full while the reading ran is made again from the answer, as
// `fromJsonBytes` would have made it.
class OrdersReplyReading {
public:
    using Clock = std::chrono::steady_clock;

    OrdersReplyReading(QByteArray body, const OrdersReply &last, const OrderList &previous);
    ~OrdersReplyReading();
    OrdersReplyReading(const OrdersReplyReading &) = delete;
    OrdersReplyReading &operator=(const OrdersReplyReading &) = delete;

    // Reads on until `until` has passed (at least one step) or the end; true at the end.
    bool advance(Clock::time_point until);
    // Once `advance` gave true: the reply, or nothing with `why` saying what was wrong.
    std::optional<OrdersReply> take(QString *why = nullptr);

private:
    struct Work;
    std::unique_ptr<Work> m_work;
};
