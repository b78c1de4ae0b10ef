// The order desk's readers: any JSON answer reads as an orders reply (or is refused) without a
// crash, every accessor of every order answers, the filters keep a subset with the pinned
// orders first, and the revenue series stays within its 600 buckets; the answer read in steps
// gives what it gives read at once; the driver, position and payment-method replies read the
// same way.
#include "fuzz_support.h"

#include "modules/ravevidi/orders/order_rules.h"
#include "modules/ravevidi/orders/revenue_chart.h"
#include "modules/ravevidi/records/order_driver_record.h"
#include "modules/ravevidi/records/merchant_order_record.h"
#include "modules/ravevidi/records/payment_method_record.h"
#include "support/fake_platform.h"

#include <QCoreApplication>
#include <QJsonDocument>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication application(*argc, *argv);
    FakePlatform::install();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const QString pinnedId = input.text();
    const QByteArray bytes = input.rest();
    const QJsonObject body = QJsonDocument::fromJson(bytes).object();

    (void)OrderDriverRecord::fromReply(body);
    (void)OrderDriverRecord::shippingCostOf(body);
    if (const auto location = DriverLocationRecord::fromReply(pinnedId, body))
        FUZZ_CHECK(location->orderId == pinnedId);
    (void)PaymentMethodRecord::listFromReply(body);

    const std::optional<OrdersReply> reply = OrdersReply::fromJson(body);
    // The fast reader of the answer's bytes agrees with the general one.
    const std::optional<OrdersReply> fast = OrdersReply::fromJsonBytes(bytes);
    FUZZ_CHECK(fast.has_value() == (reply.has_value() && QJsonDocument::fromJson(bytes).isObject()));
    // Read in steps, as the page reads a long answer between frames, it gives what one reading
    // at once gives.
    OrdersReplyReading reading(bytes, OrdersReply(), OrderList());
    while (!reading.advance(OrdersReplyReading::Clock::now())) {
    }
    const std::optional<OrdersReply> inSteps = reading.take();
    FUZZ_CHECK(inSteps.has_value() == fast.has_value());
    if (!reply)
        return 0;
    if (fast) {
        FUZZ_CHECK(fast->orders.size() == reply->orders.size());
        // The same answer again keeps every record the fast reader made, and says so for each;
        // what the fast reader refuses, the general one reads, keeping and telling nothing.
        const std::optional<OrdersReply> again = OrdersReply::fromJsonBytes(bytes, nullptr, &fast->orders);
        FUZZ_CHECK(again && again->orders.size() == fast->orders.size());
        if (!again->unchanged.isEmpty()) {
            FUZZ_CHECK(again->orders == fast->orders);
            FUZZ_CHECK(again->unchanged == QList<bool>(fast->orders.size(), true));
        }
        for (qsizetype i = 0; i < fast->orders.size(); ++i) {
            // Each field read from the parsed answer is the map's, before the map is made.
            const QJsonObject &general = reply->orders[i]->fields();
            for (auto field = general.begin(); field != general.end(); ++field)
                FUZZ_CHECK(fast->orders[i]->value(field.key()) == field.value());
            FUZZ_CHECK(fast->orders[i]->idText() == reply->orders[i]->idText());
            FUZZ_CHECK(fast->orders[i]->statusLower() == reply->orders[i]->statusLower());
            // Numbers as numbers: Qt's reader keeps a whole number written with a fraction as an
            // integer, the fast reader as a double, and QJsonObject's == tells them apart.
            FUZZ_CHECK(sameJson(fast->orders[i]->fields(), reply->orders[i]->fields()));
        }
        // Only now, once the records have been kept again: opening one in full means the next
        // reading makes it anew.
        FUZZ_CHECK(inSteps->orders.size() == fast->orders.size());
        for (qsizetype i = 0; i < fast->orders.size(); ++i) {
            FUZZ_CHECK(inSteps->orders[i]->idText() == fast->orders[i]->idText());
            FUZZ_CHECK(sameJson(inSteps->orders[i]->fields(), fast->orders[i]->fields()));
        }
        FUZZ_CHECK(inSteps->totalOrders() == fast->totalOrders());
    }
    FUZZ_CHECK(reply->totalOrders() >= 0 || reply->hasStats);
    (void)reply->totalRevenue();
    for (const OrderRef &order : reply->orders) {
        const QString number = order->displayNumber();
        for (QChar c : number)
            FUZZ_CHECK(c.isDigit() || c == u'.' || c == u'-');
        (void)order->customerLabel(QStringLiteral("Customer"));
        (void)order->deliveryAddress();
        (void)order->contactDetails();
        (void)order->items();
        (void)order->amount();
        (void)order->revenueAmount();
        (void)order->waitingChargesTotal();
        (void)order->hasDriver();
        FUZZ_CHECK(!(order->isSelfShipped() && order->roventoIsOne()));
        (void)OrderRules::cardStatus(order->status());
        (void)OrderRules::statusBadge(order->status().value_or(QStringLiteral("pending")));
        (void)OrderRules::formatOrderDate(order->orderDate());
    }
    const QSet<QString> pinned{pinnedId};
    for (const OrderRules::OrderFilter &filter : OrderRules::orderFilters()) {
        const OrderList shown = OrderRules::applyFilter(reply->orders, QString(filter.key), pinned);
        FUZZ_CHECK(shown.size() <= reply->orders.size());
        bool pastPinned = false;
        for (const OrderRef &order : shown) {
            const bool isPinned = order->idText() == pinnedId;
            FUZZ_CHECK(!(pastPinned && isPinned));
            pastPinned = pastPinned || !isPinned;
        }
    }
    const QDateTime now(QDate(2024, 3, 31), QTime(12, 0));
    for (QLatin1StringView period : RevenueChart::periodCodes()) {
        const auto series = RevenueChart::computeSeries(reply->orders, QString(period), now);
        FUZZ_CHECK(series.size() <= 600);
        (void)RevenueChart::computeTrend(series);
        FUZZ_CHECK(RevenueChart::figuresOf(series).activeBuckets <= series.size());
    }
    return 0;
}
