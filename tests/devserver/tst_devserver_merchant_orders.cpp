// The development server's order desk, driven by the orders page's own state as the
// application uses it: the seeded orders, read marks, seller data, the switch to
// self-shipping, the driver's acceptance and position, waiting charges, messages and the
// driver's shipping; and what it refuses (no token, another merchant's order, wrong amounts).
#include "core/net/http_client.h"
#include "modules/ravevidi/orders/orders_page_state.h"
#include "modules/ravevidi/orders/revenue_chart.h"
#include "shared/services/app_settings.h"
#include "support/dev_server_fixture.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

// Checks the order desk from both sides: what the orders page's state makes of the seeded orders,
// and what the server answers when a request goes past the page. Tests of lasting changes load a
// state, pick an order by its id, act on it and load a second state to see that the server kept
// the change. Each order number stands for a situation in the seed, such as 7104 with a driver and
// 7105 with unpaid waiting charges, so the numbers cannot be swapped freely.
class TestDevServerMerchantOrders : public QObject {
    Q_OBJECT

private:
    DevServerFixture dev;

    // Waits for the loading flag to fall, which says that the load has ended and not that it went
    // well; the seed test therefore looks at _loadError as well.
    std::unique_ptr<OrdersPageState> loadedState()
    {
        auto state = std::make_unique<OrdersPageState>();
        [&] { QVERIFY(waitUntil([&] { return !state->_isLoading; })); }();
        return state;
    }

    // An id that is not in the list gives an empty reference, so a caller may only ask for orders
    // that the signed-in merchant has.
    OrderRef orderWithId(const OrdersPageState &state, const QString &id)
    {
        for (const OrderRef &order : state._orders) {
            if (order->idText() == id)
                return order;
        }
        return {};
    }

    template<typename T>
    T await(QCoro::Task<T> task)
    {
        return QCoro::waitFor(std::move(task));
    }

private slots:
    void init()
    {
        QVERIFY2(dev.start(), qPrintable(dev.errorString()));
        dev.signIn(u"demo-merchant"_s);
    }
    void cleanup() { dev.stop(); }

    void theSeedHasEveryKindOfOrder()
    {
        auto state = loadedState();
        QVERIFY(state->_loadError.isEmpty());
        QSet<QString> statuses;
        for (const OrderRef &order : state->_orders)
            statuses.insert(order->statusLower());
        for (const char *status : {"pending", "accepted", "ready_for_pickup", "driver_accepted", "rovento_accepted",
                                   "picked_up", "delivered", "completed", "confirmed", "processing", "shipping",
                                   "cancelled"})
            QVERIFY2(statuses.contains(QString::fromLatin1(status)), status);
        QVERIFY(state->needsInfoCount() > 0);
        // A split family, waiting charges and history for the chart.
        QCOMPARE(orderWithId(*state, u"7122"_s)->displayNumber(), u"7120.2"_s);
        QCOMPARE(orderWithId(*state, u"7105"_s)->waitingChargesTotal(), 5.0);
        // The year is counted from the present moment, so the ten filled buckets asked for below
        // can only be had while the seed's order dates move with the clock.
        const auto year = RevenueChart::computeSeries(state->_orders, u"1Y", QDateTime::currentDateTime());
        QCOMPARE(year.size() >= 12, true);
        QVERIFY(RevenueChart::figuresOf(year).activeBuckets >= 10);
        QVERIFY(state->_totalRevenue > 0);
    }

    void anotherMerchantSeesNoneOfThem()
    {
        dev.signIn(u"demo-static"_s);
        auto state = loadedState();
        QVERIFY(state->_orders.isEmpty());
        const HttpResponse foreign = dev.send("PATCH", u"/api/ravevidi/orders/7101/read"_s, dev.tokenOf(u"demo-static"_s));
        QCOMPARE(foreign.status, 404);
        QCOMPARE(dev.send("GET", u"/api/ravevidi/orders"_s, {}).status, 401);
    }

    void readMarksStick()
    {
        auto state = loadedState();
        OrderRef order = orderWithId(*state, u"7101"_s);
        QVERIFY(state->isNew(*order));
        state->_markOrderRead(order);
        // The mark is sent in the background, so the test watches for the request to arrive before
        // it goes on.
        QVERIFY(waitUntil([&] { return dev.server().requests(QByteArrayView("PATCH"), u"/api/ravevidi/orders/7101/read"_s).size() == 1; }));
        // Read marks could also come from the local preferences; with those emptied, the second
        // state can know of the mark from the server alone.
        dev.fakes().preferences->values.clear();
        auto again = loadedState();
        QVERIFY(orderWithId(*again, u"7101"_s)->isReadOnBackend());
    }

    void sellerDataMovesTheOrderOn()
    {
        // The dates below are typed in this format: 03/05/2026 is read as 3 May and stored as
        // 2026-05-03. With the month first it would be 5 March, so the format has to be set before
        // the save.
        AppSettings::instance().selectedDateFormat = u"dd/MM/yyyy"_s;
        auto state = loadedState();
        OrderRef order = orderWithId(*state, u"7102"_s);
        QVERIFY(await(state->_saveSellerInfo(order, {u"03/05/2026"_s, u"01/05/2026"_s, u"B-1"_s, {}})));
        auto again = loadedState();
        const OrderRef saved = orderWithId(*again, u"7102"_s);
        QCOMPARE(saved->statusLower(), u"ready_for_pickup"_s);
        QVERIFY(saved->sellerInfoCompleted());
        QCOMPARE(saved->textOf(u"best_before_date"), u"2026-05-03"_s);

        // Unpaid waiting charges refuse the save on the backend too.
        const HttpResponse refused = dev.send("PUT", u"/api/ravevidi/orders/7105"_s, dev.tokenOf(u"demo-merchant"_s),
                                              {{"best_before_date", "2026-05-03"}, {"production_date", "2026-05-01"},
                                               {"batch_number", "B-2"}, {"seller_notes", ""}, {"status", "ready_for_pickup"}});
        QCOMPARE(refused.status, 402);
    }

    void selfShippingAndItsLimits()
    {
        auto state = loadedState();
        QVERIFY(await(state->_toggleRoventoShipping(u"7120"_s, false)));
        auto again = loadedState();
        QVERIFY(orderWithId(*again, u"7120"_s)->isSelfShipped());
        // A driver has the order already.
        QVERIFY(!await(state->_toggleRoventoShipping(u"7104"_s, false)));
    }

    void theDriverAndWhereHeIs()
    {
        // These lookups need no page state, only the order number. An order without a driver's
        // acceptance, such as 7101, gives an empty result for both.
        const auto acceptance = await(OrdersPageState::_loadDriverAcceptanceInfo(u"7104"_s));
        QVERIFY(acceptance);
        QCOMPARE(acceptance->plateText(), u"B-RD 2024 (DE / BE)"_s);
        QVERIFY(!acceptance->acceptedAt.isEmpty());
        QVERIFY(!await(OrdersPageState::_loadDriverAcceptanceInfo(u"7101"_s)));
        const auto location = await(OrdersPageState::_loadDriverLiveLocation(u"7104"_s));
        QVERIFY(location && location->hasPosition());
        // A tolerance of 0.02 degrees of latitude is about 2.2 km, which leaves the driver's
        // position room to vary.
        QVERIFY(std::abs(*location->latitude - 52.52) < 0.02);
        QVERIFY(!await(OrdersPageState::_loadDriverLiveLocation(u"7101"_s)));
    }

    void waitingCharges()
    {
        auto state = loadedState();
        OrderRef order = orderWithId(*state, u"7105"_s);
        // The wrong amount goes first: its refusal must leave the debt open, or the payment of the
        // full 5.0 that follows could not succeed.
        const HttpResponse wrong = dev.send("POST", u"/api/ravevidi/orders/7105/pay-waiting-charges"_s,
                                            dev.tokenOf(u"demo-merchant"_s), {{"amount", 1.0}});
        QCOMPARE(wrong.status, 400);
        QVERIFY(await(state->_transferWaitingCharges(order, 5.0)));
        QVERIFY(order->waitingChargesPaid());
        QVERIFY(!await(state->_transferWaitingCharges(order, 5.0)));   // already paid
    }

    void messages()
    {
        auto state = loadedState();
        QVERIFY(await(state->_sendMessage(u"@lina.k"_s, u"Customer"_s, QJsonValue(7101), u"Ready at noon"_s)));
        QCOMPARE(dev.seed().collection(u"sentMessages"_s).size(), 1);
        QVERIFY(!await(state->_sendMessage(u"@lina.k"_s, u"Customer"_s, QJsonValue(9999), u"Hello"_s)));
    }

    void driverShipping()
    {
        const QString token = dev.tokenOf(u"demo-merchant"_s);
        const HttpResponse methods = dev.send("GET", u"/api/ravevidi/payment-methods"_s, token);
        QCOMPARE(methods.status, 200);
        QCOMPARE(methods.jsonObject()->value("methods"_L1).toArray().size(), 4);
        // The order of the three payments matters: the card with method id 99 is refused and
        // leaves the shipping unpaid, the wallet then pays it, and the repeat is answered with
        // already_paid.
        QCOMPARE(dev.send("POST", u"/api/rovento/orders/7103/pay-shipping"_s, token,
                          {{"seller_username", "demo-merchant"}, {"payment_type", "card"}, {"payment_method_id", "99"}})
                     .status,
                 400);
        const HttpResponse paid = dev.send("POST", u"/api/rovento/orders/7103/pay-shipping"_s, token,
                                           {{"seller_username", "demo-merchant"}, {"payment_type", "wallet"}});
        QCOMPARE(paid.status, 200);
        const HttpResponse again = dev.send("POST", u"/api/rovento/orders/7103/pay-shipping"_s, token,
                                            {{"seller_username", "demo-merchant"}, {"payment_type", "wallet"}});
        QCOMPARE(again.jsonObject()->value("already_paid"_L1), QJsonValue(true));
    }
};

QTEST_MAIN(TestDevServerMerchantOrders)
#include "tst_devserver_merchant_orders.moc"
