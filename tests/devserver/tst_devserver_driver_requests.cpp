// The development server's driver requests, prices and joins: the requests in the loose form
// (the list as JSON text of JSON text) read back by the client's own decoding, accepting one
// (it becomes one of the driver's acceptances) and rejecting one, the prices loaded and saved,
// joining by code, and what it refuses: another driver's id in path or body, no token, a
// merchant, a request that is not the caller's, malformed prices, wrong codes past the limit.
#include "modules/rovento/orders/request_rules.h"
#include "dev_routes.h"
#include "support/dev_server_fixture.h"

#include <QJsonArray>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Reads the answer with the client's own decoder, so the tests compare the ids that the client
// would get, in their order. An answer that is no success gives a marker text instead of an empty
// list; a failed request therefore cannot pass for a driver without requests.
QStringList requestIdsOf(const QJsonObject &answer)
{
    QStringList ids;
    const std::optional<DriverRequestRules::RequestsAnswer> parsed = DriverRequestRules::requestsAnswerFrom(answer);
    if (!parsed)
        return {u"(not a success)"_s};
    for (const DriverOrderRef &row : parsed->rows)
        ids << row->idText();
    return ids;
}

} // namespace

// The tests lean on the seeded ids: demo-driver is 2 and holds the requests 7301 to 7303,
// demo-driver-2fa is 6 and holds 7311. Accepting, rejecting and joining change the server's data,
// which is why it is started anew around each test.
class TestDevServerDriverRequests : public QObject {
    Q_OBJECT

private:
    DevServerFixture dev;
    // Token of demo-driver, fetched again by init() because each test talks to a newly started
    // server.
    QString driverToken;

    // The order ids that demo-driver has taken on, asked from the server at each call, so a test
    // can compare before and after. The ids go through Dev::idText() to be compared as text. An
    // answer without acceptances gives an empty list.
    QStringList acceptanceIds()
    {
        QStringList ids;
        const HttpResponse reply = dev.get(u"/api/rovento/driver-acceptances/2"_s, driverToken);
        for (const QJsonValue &row : dev.json(reply).value("acceptances"_L1).toArray())
            ids << Dev::idText(row.toObject().value("order_id"_L1));
        return ids;
    }

private slots:
    void init()
    {
        // The check returns from init() on failure, so the token below is asked for only from a
        // server that runs.
        QVERIFY2(dev.start({.resetApiConfig = true}), qPrintable(dev.errorString()));
        driverToken = dev.tokenOf(u"demo-driver"_s);
    }
    void cleanup() { dev.stop(); }

    void requestsInTheLooseForm()
    {
        const HttpResponse reply = dev.get(u"/api/rovento/driver-requests/2"_s, driverToken);
        QCOMPARE(reply.status, 200);
        const QJsonObject answer = dev.json(reply);
        // The list itself arrives as text, twice over.
        QVERIFY(answer.value("requests"_L1).isString());
        QCOMPARE(requestIdsOf(answer), (QStringList{"7301", "7302", "7303"}));
        // By user name too.
        QCOMPARE(requestIdsOf(dev.json(dev.get(u"/api/rovento/driver-requests/demo-driver"_s, driverToken))),
                 (QStringList{"7301", "7302", "7303"}));
        // Nothing of another driver's, and the other driver has none of these.
        QCOMPARE(requestIdsOf(dev.json(dev.get(u"/api/rovento/driver-requests/6"_s, dev.tokenOf(u"demo-driver-2fa"_s)))),
                 QStringList{"7311"});
    }

    void refusals_data()
    {
        // An empty user stands for a request without a token; refusals() turns it into one.
        QTest::addColumn<QString>("user");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("requests of another driver") << "demo-driver" << QByteArray("GET") << "/api/rovento/driver-requests/6" << QJsonObject{} << 403;
        QTest::newRow("requests without token") << "" << QByteArray("GET") << "/api/rovento/driver-requests/2" << QJsonObject{} << 401;
        // A merchant gets 404 here and not the 403 of a driver who asks for someone else's list:
        // there are no driver requests under this id at all.
        QTest::newRow("requests of a merchant") << "demo-merchant" << QByteArray("GET") << "/api/rovento/driver-requests/1" << QJsonObject{} << 404;
        // This row and the next name the same request of driver 6. Naming driver 6 in the body
        // contradicts the token and gives 403; naming oneself is allowed, but then the request is
        // not among one's own and gives 404, as if it did not exist.
        QTest::newRow("accept as another driver") << "demo-driver" << QByteArray("POST") << "/api/rovento/accept-order"
                                                  << QJsonObject{{"orderId", 7311}, {"driverId", "6"}} << 403;
        QTest::newRow("accept another's request") << "demo-driver" << QByteArray("POST") << "/api/rovento/accept-order"
                                                  << QJsonObject{{"orderId", 7311}, {"driverId", "2"}} << 404;
        // The driver is right here, so the 400 is about the missing order id alone.
        QTest::newRow("accept without id") << "demo-driver" << QByteArray("POST") << "/api/rovento/accept-order"
                                           << QJsonObject{{"driverId", "2"}} << 400;
        // A missing driver id is not filled in from the token; it counts as not being the caller.
        QTest::newRow("reject without driver") << "demo-driver" << QByteArray("POST") << "/api/rovento/reject-order"
                                               << QJsonObject{{"orderId", 7301}} << 403;
        QTest::newRow("prices of another driver") << "demo-driver" << QByteArray("GET") << "/api/rovento/driver/6/pricing-settings"
                                                  << QJsonObject{} << 403;
        // The prices in the body are acceptable, so the id in the path is what causes the refusal.
        QTest::newRow("save another's prices") << "demo-driver" << QByteArray("PUT") << "/api/rovento/driver/6/pricing-settings"
                                               << QJsonObject{{"price_per_km", 1}, {"cleaning_certificate_price", 1}} << 403;
        // A number written as text is refused, so a client has to send prices as JSON numbers.
        QTest::newRow("price as text") << "demo-driver" << QByteArray("PUT") << "/api/rovento/driver/2/pricing-settings"
                                       << QJsonObject{{"price_per_km", "1"}, {"cleaning_certificate_price", 1}} << 400;
        QTest::newRow("negative price") << "demo-driver" << QByteArray("PUT") << "/api/rovento/driver/2/pricing-settings"
                                        << QJsonObject{{"price_per_km", -1}, {"cleaning_certificate_price", 1}} << 400;
        // The code is the one that joiningByCode() succeeds with, so what is refused is the other
        // driver's id.
        QTest::newRow("join as another driver") << "demo-driver" << QByteArray("POST") << "/api/rovento/orders/join"
                                                << QJsonObject{{"security_code", "JOIN42"}, {"driver_id", "6"}} << 403;
        QTest::newRow("join without code") << "demo-driver" << QByteArray("POST") << "/api/rovento/orders/join"
                                           << QJsonObject{{"driver_id", "2"}} << 400;
    }
    void refusals()
    {
        QFETCH(QString, user);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        const QString token = user.isEmpty() ? QString() : dev.tokenOf(user);
        // QTEST compares with the column "status" of the current row by itself, which is why that
        // column is not fetched above.
        QTEST(dev.send(method, path, token, body).status, "status");
        // Nothing refused was stored: the requests are all still there.
        QCOMPARE(requestIdsOf(dev.json(dev.get(u"/api/rovento/driver-requests/2"_s, driverToken))),
                 (QStringList{"7301", "7302", "7303"}));
    }

    void acceptingMakesAnOrder()
    {
        // Checked before the accept, so that finding 7301 below proves that the accept put it
        // there.
        QVERIFY(!acceptanceIds().contains(u"7301"_s));
        const HttpResponse reply =
            dev.post(u"/api/rovento/accept-order"_s, {{"orderId", 7301}, {"driverId", "2"}}, driverToken);
        QCOMPARE(reply.status, 200);
        QCOMPARE(requestIdsOf(dev.json(dev.get(u"/api/rovento/driver-requests/2"_s, driverToken))),
                 (QStringList{"7302", "7303"}));
        // The request has moved: it is gone from the open list and now stands among the
        // acceptances.
        QVERIFY(acceptanceIds().contains(u"7301"_s));
        // Accepting it again finds nothing.
        QCOMPARE(dev.post(u"/api/rovento/accept-order"_s, {{"orderId", 7301}, {"driverId", "2"}}, driverToken).status, 404);
    }

    void rejectingRemovesTheRequest()
    {
        // Sends the order id as text and the driver by user name, while the accept above uses a
        // number and "2". The route has to take both forms.
        const HttpResponse reply = dev.post(u"/api/rovento/reject-order"_s,
                                            {{"orderId", "7302"}, {"driverId", "demo-driver"}, {"reason", "rejected_in_orders_requests_tab"}},
                                            driverToken);
        QCOMPARE(reply.status, 200);
        QCOMPARE(requestIdsOf(dev.json(dev.get(u"/api/rovento/driver-requests/2"_s, driverToken))),
                 (QStringList{"7301", "7303"}));
        // A rejected request leaves the list without becoming an order.
        QVERIFY(!acceptanceIds().contains(u"7302"_s));
    }

    void pricesLoadAndSave()
    {
        HttpResponse reply = dev.get(u"/api/rovento/driver/2/pricing-settings"_s, driverToken);
        QCOMPARE(reply.status, 200);
        DriverRequestRules::PricingAnswer prices = DriverRequestRules::pricingAnswerFrom(dev.json(reply));
        // Both are checked before a price is read: the decoder has to accept the answer and report
        // no failure.
        QVERIFY(prices.counts && !prices.failure);
        QCOMPARE(prices.pricePerKm, 1.35);
        // A price with many decimals shows that the server does not round: 1.20 instead of
        // 1.1992464 would fail the comparison below. The zero is a price in its own right, whereas
        // a negative one is refused.
        reply = dev.send("PUT", u"/api/rovento/driver/2/pricing-settings"_s, driverToken,
                         {{"price_per_km", 1.1992464}, {"cleaning_certificate_price", 0}});
        QCOMPARE(reply.status, 200);
        prices = DriverRequestRules::pricingAnswerFrom(dev.json(dev.get(u"/api/rovento/driver/2/pricing-settings"_s, driverToken)));
        QCOMPARE(prices.pricePerKm, 1.1992464);
        // QCOMPARE allows doubles a tiny relative difference, but against 0.0 that leaves room for
        // nothing except zero itself.
        QCOMPARE(prices.cleaningCertificatePrice, 0.0);
        // The other driver's prices are untouched (the defaults).
        prices = DriverRequestRules::pricingAnswerFrom(
            dev.json(dev.get(u"/api/rovento/driver/6/pricing-settings"_s, dev.tokenOf(u"demo-driver-2fa"_s))));
        QCOMPARE(prices.pricePerKm, 1.2);
        QCOMPARE(prices.cleaningCertificatePrice, 25.0);
    }

    void joiningByCode()
    {
        const HttpResponse reply =
            dev.post(u"/api/rovento/orders/join"_s, {{"security_code", "JOIN42"}, {"driver_id", "2"}}, driverToken);
        QCOMPARE(reply.status, 200);
        // The status and body go through the client's own reading of a join, so the test also
        // covers that the server answers in a form the client understands.
        const DriverRequestRules::JoinOutcome outcome = DriverRequestRules::joinOutcomeOf(reply.status, reply.body, {});
        // A missing order id turns into an empty text, so the comparison fails with a message
        // instead of reading an empty optional.
        QCOMPARE(outcome.orderId.value_or(QString()), u"7401"_s);
        QVERIFY(acceptanceIds().contains(u"7401"_s));
        // A second time: the driver already has it.
        const HttpResponse again =
            dev.post(u"/api/rovento/orders/join"_s, {{"security_code", "JOIN42"}, {"driver_id", "2"}}, driverToken);
        QCOMPARE(again.status, 409);
        // The refusal has to arrive as a reason that the client has a banner for; the text
        // compared is the key of that banner, not a shown sentence.
        QCOMPARE(QString::fromUtf16(DriverRequestRules::joinFailureBanner(
                     DriverRequestRules::joinOutcomeOf(again.status, again.body, {}).failure).key),
                 u"youAlreadyHaveThisOrder"_s);
        // The driver who holds it keeps it.
        QVERIFY(!acceptanceIds().isEmpty());
    }

    void wrongCodesAreLimited()
    {
        const QJsonObject wrong{{"security_code", "NOPE00"}, {"driver_id", "2"}};
        // This is the first wrong attempt, which is why the loop below starts counting at 2.
        HttpResponse reply = dev.post(u"/api/rovento/orders/join"_s, wrong, driverToken);
        QCOMPARE(reply.status, 400);
        QCOMPARE(QString::fromUtf16(
                     DriverRequestRules::joinFailureBanner(DriverRequestRules::joinOutcomeOf(400, reply.body, {}).failure).key),
                 u"invalidSecurityCode"_s);
        int refusedAt = 0;
        // Stops at the first 429, or after the eighth attempt, so a server without a limit ends
        // the test with refusedAt still 0 instead of looping on.
        for (int attempt = 2; attempt <= 8 && refusedAt == 0; ++attempt) {
            reply = dev.post(u"/api/rovento/orders/join"_s, wrong, driverToken);
            if (reply.status == 429)
                refusedAt = attempt;
        }
        // Attempts 1 to 4 are still judged on their code and the fifth is turned away, so four
        // wrong codes are allowed.
        QCOMPARE(refusedAt, 5);
        // The loop ended on the blocked answer, so this is the header of the 429. It tells the
        // client how long to wait.
        QVERIFY(!reply.header("retry-after").isEmpty());
        // Blocked: even the right code is refused now.
        QCOMPARE(dev.post(u"/api/rovento/orders/join"_s, {{"security_code", "JOIN42"}, {"driver_id", "2"}}, driverToken).status, 429);
        // Another driver is not blocked by it.
        QCOMPARE(dev.post(u"/api/rovento/orders/join"_s, {{"security_code", "NOPE00"}, {"driver_id", "6"}},
                          dev.tokenOf(u"demo-driver-2fa"_s)).status,
                 400);
    }
};

QTEST_MAIN(TestDevServerDriverRequests)
#include "tst_devserver_driver_requests.moc"
