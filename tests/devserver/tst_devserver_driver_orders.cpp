// The development server's driver orders, as the orders page reads them: demo-driver's
// acceptances are the merchant desk's orders of that driver (one store) plus orders in every
// status, read by the page's own state into its tabs; one order and its code; the orders under
// way; demo-driver-2fa's empty list; and what it refuses (no token, another driver's id, an
// order of another driver).
#include "core/json/json_fields.h"
#include "core/net/http_client.h"
#include "modules/rovento/orders/orders_page_state.h"
#include "support/dev_server_fixture.h"
#include "support/task_result.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

// Half of the cases read the server's JSON directly, the others let the page's state read it.
// Every slot and data row gets its own server from init(), so nothing carries over.
class TestDevServerDriverOrders : public QObject {
    Q_OBJECT

private:
    DevServerFixture dev;
    QString driverToken;

    // Fetches a path and checks its status in one step. A failed check is recorded, but the body
    // is still returned, so the caller runs on and may report further failures.
    QJsonObject answer(const QString &path, const QString &token, int status = 200)
    {
        const HttpResponse reply = dev.get(path, token);
        // QCOMPARE leaves the function with a plain return when it fails, which would not compile
        // in a function that returns an object; the lambda gives it a void function to leave.
        [&] { QCOMPARE(reply.status, status); }();
        return dev.json(reply);
    }

    // The identity is the driver's id or user name, as both are valid in the path. The status is
    // checked as 200 on the way, so an empty list here is not a refusal in disguise.
    QJsonArray rowsOf(const QString &identity, const QString &token)
    {
        return answer(u"/api/rovento/driver-acceptances/"_s + identity, token).value("acceptances"_L1).toArray();
    }

private slots:
    void init()
    {
        QVERIFY2(dev.start({.resetApiConfig = true}), qPrintable(dev.errorString()));
        driverToken = dev.signIn(u"demo-driver"_s);
    }
    // Loads of a page state may outlast the test that began them; waiting for the count to reach
    // zero keeps them out of the next one.
    void cleanup()
    {
        dev.stop();
        QVERIFY(waitUntil([] { return RoventoOrdersPageState::loadsInFlight() == 0; }));
    }

    void theAcceptancesShareTheMerchantsStore()
    {
        const QJsonArray rows = rowsOf(u"2"_s, driverToken);
        QStringList ids;
        for (const QJsonValue &row : rows)
            ids << Json::asText(row.toObject().value("order_id"_L1)).value_or(QString());
        // Checks only that these orders are present; the list may hold more, such as 7207, which
        // the page's open tab shows.
        for (const QString &id : {u"7104"_s, u"7105"_s, u"7106"_s, u"7107"_s, u"7201"_s, u"7202"_s, u"7203"_s, u"7204"_s})
            QVERIFY2(ids.contains(id), qPrintable(id));
        // The merchant's order keeps its status; the driver reads it with the driver's keys.
        const QJsonObject first = rows.first().toObject();
        // This relies on the order of the list: the first row has to be the merchant's order that
        // the driver accepted.
        QCOMPARE(first.value("status"_L1).toString(), u"driver_accepted"_s);
        QVERIFY(first.value("cart"_L1).isArray());
        QVERIFY(first.value("deliveryAddress"_L1).isString());
        QCOMPARE(first.value("section_name"_L1).toString(), u"Front"_s);
        // By user name too.
        QCOMPARE(rowsOf(u"demo-driver"_s, driverToken).size(), rows.size());
    }

    // The state loads by itself once it exists, so the preference with the user id comes first and
    // the spy is attached before the event loop runs.
    void thePageShowsTheDriversTabs()
    {
        dev.fakes().preferences->setString(u"user_id"_s, u"2"_s);
        dev.fakes().clock->scale = 1.0;
        RoventoOrdersPageState state;
        QSignalSpy finished(&state, &RoventoOrdersPageState::loadFinished);
        QVERIFY(waitUntil([&] { return finished.count() >= 1; }));
        QVERIFY(!state._errorMessage);
        QStringList open;
        for (const DriverOrderRef &order : state._filterOrdersByType(u"open"_s))
            open << order->idText();
        // Compares both the members and their sequence. 7107, 7203 and 7204 are among the
        // acceptances but must not appear in this tab.
        QCOMPARE(open, (QStringList{u"7104"_s, u"7105"_s, u"7106"_s, u"7201"_s, u"7202"_s, u"7207"_s}));
        // The count is not the length of the tab: six orders are listed as open, but only two are
        // counted.
        QCOMPARE(state._getOpenOrdersCount(), 2);
        const DriverOrderList delivered = state._filterOrdersByType(u"delivered"_s);
        QCOMPARE(delivered.size(), 2);
        QCOMPARE(state._getRavevidiName(*delivered.first()), u"Backstube Demo"_s);
        // The code of an order in transit comes from the server once.
        const DriverOrderRef inTransit = state._filterOrdersByType(u"open"_s).at(2);
        // Index 2 is 7106 in the list checked above. The first call can give only the placeholder,
        // and it sets off the request; the code then lands on the order object, and the second
        // call reads it from there.
        QCOMPARE(state._getSecurityCode(inTransit), u"Loading..."_s);
        QVERIFY(waitUntil([&] { return inTransit->has(u"securityCode"); }));
        QCOMPARE(state._getSecurityCode(inTransit), u"3159"_s);
    }

    void oneOrderAndItsCode()
    {
        const QJsonObject order = answer(u"/api/rovento/orders/7201"_s, driverToken).value("order"_L1).toObject();
        QCOMPARE(order.value("status"_L1).toString(), u"ROVENTO_READY_FOR_PICKUP"_s);
        // One code is a number and the other is text, and each check fixes the type: toInt() on
        // text gives 0, toString() on a number gives an empty string.
        QCOMPARE(answer(u"/api/rovento/orders/7201/security-code"_s, driverToken).value("security_code"_L1).toInt(), 90412);
        QCOMPARE(answer(u"/api/rovento/orders/7104/security-code"_s, driverToken).value("security_code"_L1).toString(),
                 u"4821"_s);
        // 7203 is one of this driver's own orders, so the 404 means that it has no code to give,
        // not that it is out of reach.
        answer(u"/api/rovento/orders/7203/security-code"_s, driverToken, 404);
        answer(u"/api/rovento/orders/99999"_s, driverToken, 404);
    }

    void theOrdersUnderWay()
    {
        const QJsonArray active =
            answer(u"/api/rovento/driver/2/active-orders"_s, driverToken).value("active_orders"_L1).toArray();
        // Without this check an empty list would pass, because the loop below would have nothing
        // to test.
        QVERIFY(!active.isEmpty());
        for (const QJsonValue &entry : active) {
            // Statuses come in both cases, such as driver_accepted and ROVENTO_READY_FOR_PICKUP,
            // so they are lowered before the search. The stem "cancel" covers either spelling of
            // cancelled.
            const QString status = entry.toObject().value("status"_L1).toString().toLower();
            QVERIFY2(!status.contains("delivered"_L1) && !status.contains("cancel"_L1), qPrintable(status));
            QVERIFY(entry.toObject().contains("current_phase"_L1));
        }
    }

    void theSecondDriverHasNone()
    {
        const QString other = dev.signIn(u"demo-driver-2fa"_s);
        QCOMPARE(rowsOf(u"6"_s, other).size(), 0);
        // Nor may it read the first driver's orders or codes.
        answer(u"/api/rovento/orders/7104"_s, other, 404);
        answer(u"/api/rovento/orders/7104/security-code"_s, other, 404);
    }

    // The rows with a token all use demo-driver's, so the 403 comes from the id or name in the
    // path.
    void refusals_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<int>("status");
        QTest::newRow("no token") << "/api/rovento/driver-acceptances/2" << false << 401;
        QTest::newRow("another driver") << "/api/rovento/driver-acceptances/6" << true << 403;
        QTest::newRow("another name") << "/api/rovento/driver-acceptances/demo-driver-2fa" << true << 403;
        QTest::newRow("active of another") << "/api/rovento/driver/6/active-orders" << true << 403;
        QTest::newRow("order without token") << "/api/rovento/orders/7104" << false << 401;
    }
    void refusals()
    {
        QFETCH(QString, path);
        QFETCH(bool, withToken);
        QFETCH(int, status);
        const QJsonObject body = answer(path, withToken ? driverToken : QString(), status);
        QCOMPARE(body.value("success"_L1), QJsonValue(false));
    }

    // The token is valid but its account is not a driver, and the answer is 404, where a driver
    // asking for someone else's list gets 403.
    void aMerchantIsNoDriver()
    {
        const QString merchant = dev.tokenOf(u"demo-merchant"_s);
        answer(u"/api/rovento/driver-acceptances/1"_s, merchant, 404);
    }
};

// The guiless variant creates a QCoreApplication: the event loop that the requests need, without a
// display.
QTEST_GUILESS_MAIN(TestDevServerDriverOrders)
#include "tst_devserver_driver_orders.moc"
