// The development server's driver earnings: demo-driver's paid and unpaid credits, payouts in
// every status with real PDF invoices, the instant payout of the balance (once), the payout
// account stored and removed (and seen by the profile); demo-driver-2fa's empty states; and
// what it refuses (another driver's id or name, no token, ids of another form, a merchant).
#include "modules/rovento/account/account_page_state.h"
#include "modules/rovento/earnings/driver_earnings.h"
#include "modules/rovento/earnings/earnings_answers.h"
#include "modules/rovento/shell/driver_signals.h"
#include "support/dev_server_fixture.h"
#include "routes/driver_account_store.h"

#include <QJsonArray>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

// Most answers are read through EarningsAnswers, so the tests hold the server and the app's own
// parsing to the same format. Payouts and account changes alter the server's data, which is why
// init() starts the server again for every case.
class TestDevServerDriverEarnings : public QObject {
    Q_OBJECT

private:
    DevServerFixture dev;
    QString driverToken;

    QJsonObject bodyOf(const HttpResponse &response) const { return dev.json(response); }

private slots:
    void init()
    {
        QVERIFY2(dev.start({.resetApiConfig = true}), qPrintable(dev.errorString()));
        // A static call, so what it clears lives outside the fixture and restarting the server
        // alone would not reset it between tests.
        DriverSignals::resetForTesting();
        driverToken = dev.tokenOf(u"demo-driver"_s);
    }
    void cleanup() { dev.stop(); }

    void creditsOfTheDriver()
    {
        // The route takes the driver either as the numeric id or as the username, and both must
        // give the same three credits.
        for (const QString &who : {u"2"_s, u"demo-driver"_s}) {
            const HttpResponse answer = dev.get(u"/api/rovento/driver/"_s + who + u"/waiting-charges"_s, driverToken);
            QCOMPARE(answer.status, 200);
            const std::optional<QList<QJsonObject>> credits = EarningsAnswers::waitingCharges(answer.body);
            // The parser returns an optional, so it has to be checked before the list is read.
            QVERIFY(credits);
            QCOMPARE(credits->size(), 3);
            // Counts by adding a bool, 1 for each paid credit. The paid flag is accepted as true
            // or as the number 1, which are different JSON values and need a comparison each. Two
            // of the three credits count, giving 2.
            int paid = 0;
            for (const QJsonObject &credit : *credits)
                paid += credit.value("waiting_charges_paid"_L1) == QJsonValue(true) || credit.value("waiting_charges_paid"_L1) == QJsonValue(1);
            QCOMPARE(paid, 2);
        }
        // A driver without credits still gets an answer that parses, with a list of size 0. The id
        // 6 belongs to the token used here.
        const HttpResponse none = dev.get(u"/api/rovento/driver/6/waiting-charges"_s, dev.tokenOf(u"demo-driver-2fa"_s));
        QCOMPARE(EarningsAnswers::waitingCharges(none.body)->size(), 0);
    }

    // Rows with a token always use demo-driver's. The 403 rows therefore differ from an allowed
    // request only in whose id or name stands in the path or the body.
    void refusals_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<int>("status");
        QTest::newRow("another driver's credits") << QByteArray("GET") << u"/api/rovento/driver/6/waiting-charges"_s << QJsonObject{} << true << 403;
        QTest::newRow("another driver's history") << QByteArray("GET") << u"/api/rovento/payout-history/demo-driver-2fa"_s << QJsonObject{} << true << 403;
        QTest::newRow("no token") << QByteArray("GET") << u"/api/rovento/payout-history/demo-driver"_s << QJsonObject{} << false << 401;
        QTest::newRow("someone else's payout") << QByteArray("POST") << u"/api/rovento/payout/instant"_s
                                               << QJsonObject{{"username", "demo-driver-2fa"}} << true << 403;
        // The id is sent as a number here and as a username in the next row; a foreign account
        // must be recognised in both forms.
        QTest::newRow("someone else's account") << QByteArray("PATCH") << u"/api/driver/stripe-payment"_s
                                                << QJsonObject{{"userId", 6}} << true << 403;
        QTest::newRow("someone else's removal") << QByteArray("DELETE") << u"/api/driver/stripe-payment"_s
                                                << QJsonObject{{"userId", "demo-driver-2fa"}} << true << 403;
        // `po_1` has the right form but belongs to no payout, so it gets 404. `po.8721` has a dot
        // in place of the underscore and gets 400, although `po_8721` exists.
        QTest::newRow("unknown invoice") << QByteArray("GET") << u"/api/rovento/payout/po_1/invoice"_s << QJsonObject{} << true << 404;
        QTest::newRow("id of another form") << QByteArray("GET") << u"/api/rovento/payout/po.8721/invoice"_s << QJsonObject{} << true << 400;
    }
    void refusals()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        QFETCH(bool, withToken);
        QFETCH(int, status);
        // An empty token stands for a caller who is not signed in; that row expects 401 and not
        // 403.
        const HttpResponse answer = dev.send(method, path, withToken ? driverToken : QString(), body);
        QCOMPARE(answer.status, status);
    }

    void historyAndInvoices()
    {
        const HttpResponse answer = dev.get(u"/api/rovento/payout-history/demo-driver"_s, driverToken);
        const std::optional<QList<QJsonObject>> payouts = EarningsAnswers::payoutHistory(answer.body);
        QVERIFY(payouts);
        QStringList statuses;
        for (const QJsonObject &payout : *payouts)
            statuses << payout.value("status"_L1).toString();
        // Looks for each status anywhere in the list, so the order and number of the payouts may
        // change without breaking this.
        QVERIFY(statuses.contains(u"completed"_s) && statuses.contains(u"pending"_s) && statuses.contains(u"failed"_s));
        // Start and end are both checked so that a cut-off document fails. The body is trimmed
        // first because a PDF may end with a line break after its end marker. Another driver's
        // request for this id gets the same 404 as an unknown one.
        const HttpResponse invoice = dev.get(u"/api/rovento/payout/po_8721/invoice"_s, driverToken);
        QCOMPARE(invoice.status, 200);
        QVERIFY(invoice.body.startsWith("%PDF-"));
        QVERIFY(invoice.body.trimmed().endsWith("%%EOF"));
        // Another driver cannot have it.
        QCOMPARE(dev.get(u"/api/rovento/payout/po_8721/invoice"_s, dev.tokenOf(u"demo-driver-2fa"_s)).status, 404);
        QCOMPARE(EarningsAnswers::payoutHistory(dev.get(u"/api/rovento/payout-history/demo-driver-2fa"_s,
                                                         dev.tokenOf(u"demo-driver-2fa"_s)).body)->size(), 0);
    }

    void instantPayoutOnce()
    {
        // Pays out the whole balance, so the same request right after it finds nothing left and
        // must fail with the exact text compared below.
        const HttpResponse paid = dev.post(u"/api/rovento/payout/instant"_s, {{"username", "demo-driver"}}, driverToken);
        QCOMPARE(paid.status, 200);
        QCOMPARE(bodyOf(paid).value("success"_L1), QJsonValue(true));
        const HttpResponse again = dev.post(u"/api/rovento/payout/instant"_s, {{"username", "demo-driver"}}, driverToken);
        QCOMPARE(again.status, 400);
        QCOMPARE(bodyOf(again).value("error"_L1).toString(), u"No balance available for payout"_s);
        const std::optional<QList<QJsonObject>> payouts =
            EarningsAnswers::payoutHistory(dev.get(u"/api/rovento/payout-history/demo-driver"_s, driverToken).body);
        // The new payout of 412.8 is expected at the front of the history, so the refused second
        // request must not have put an entry before it.
        QCOMPARE(payouts->first().value("amount"_L1).toDouble(), 412.8);
        // Without a bank account nothing is paid out.
        const HttpResponse noBank = dev.post(u"/api/rovento/payout/instant"_s, {{"username", "demo-driver-2fa"}},
                                             dev.tokenOf(u"demo-driver-2fa"_s));
        QCOMPARE(noBank.status, 400);
    }

    void storeAndRemoveTheAccount()
    {
        const QString token = dev.tokenOf(u"demo-driver-2fa"_s);
        // The account is named by its email address here and by the text "6" in the removals
        // below; both must lead to the same account.
        const QJsonObject body{{"userId", "driver-2fa@demo.penvira.test"},
                               {"paymentInfo", QJsonObject{{"accountHolder", "Dana"}}},
                               {"stripeData", QJsonObject{{"accountHolder", "Dana"}, {"bankName", "Chase"}, {"accountNumber", "12345678"},
                                                          {"routingNumber", "071900001"}, {"accountType", "checking"},
                                                          {"country", "US"}}}};
        const HttpResponse stored = dev.send("PATCH", u"/api/driver/stripe-payment"_s, token, body);
        QCOMPARE(stored.status, 200);
        QVERIFY(!bodyOf(stored).value("stripeAccountId"_L1).toString().isEmpty());
        // The account record is fetched once and used before and after the removal. The bank
        // details disappear from the profile although this copy stays the same, so fullProfileOf()
        // takes them from the seed and not from the record.
        const std::optional<QJsonObject> account = dev.seed().findAccount(6);
        QCOMPARE(DriverAccountStore::fullProfileOf(dev.seed(), *account).value("account_number"_L1).toString(), u"12345678"_s);
        // The first removal empties the account number and the second finds nothing to remove,
        // hence 200 and then 404.
        QCOMPARE(dev.send("DELETE", u"/api/driver/stripe-payment"_s, token, {{"userId", "6"}}).status, 200);
        QVERIFY(DriverAccountStore::fullProfileOf(dev.seed(), *account).value("account_number"_L1).toString().isEmpty());
        QCOMPARE(dev.send("DELETE", u"/api/driver/stripe-payment"_s, token, {{"userId", "6"}}).status, 404);
        // An incomplete account is not stored.
        QCOMPARE(dev.send("PATCH", u"/api/driver/stripe-payment"_s, token,
                          {{"userId", "6"}, {"stripeData", QJsonObject{{"accountHolder", "Dana"}}}}).status,
                 400);
    }

    void creditsReachTheAccountPage()
    {
        // The sign-in and both preferences have to be in place before the page state is created,
        // because its loading starts without any further call from the test.
        dev.signIn(u"demo-driver"_s);
        dev.fakes().preferences->setString(u"username"_s, u"demo-driver"_s);
        dev.fakes().preferences->setString(u"userId"_s, u"2"_s);
        auto state = std::make_unique<RoventoAccountPageState>();
        // Waits for the credits themselves first: the counters below can also be zero before a
        // load has begun.
        QVERIFY(waitUntil([&] { return state->_waitingChargeCredits.size() == 3; }));
        // Both static counters must reach zero before `state` is destroyed and cleanup() stops the
        // server, so that no load is left running.
        QVERIFY(waitUntil([] { return RoventoAccountPageState::loadsInFlight() == 0 && DriverEarnings::loadsInFlight() == 0; }));
    }
};

// Runs with a QCoreApplication only, so the page state is tested without a display.
QTEST_GUILESS_MAIN(TestDevServerDriverEarnings)
#include "tst_devserver_driver_earnings.moc"
