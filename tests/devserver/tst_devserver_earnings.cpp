// The development server's merchant money, driven by the page's own loaders and requests: the
// seeded earnings, history and waiting charges answered from the token, refusals of a name
// that is not the caller's, the group members' earnings for the admin alone, the payout
// schedule, the instant payout and the invoice PDF it leaves.
#include "core/net/http_client.h"
#include "modules/ravevidi/account/ravevidi_account_page_state.h"
#include "modules/ravevidi/payments/earnings_loaders.h"
#include "modules/ravevidi/payments/payment_actions.h"
#include "platform/pdf_files.h"
#include "support/dev_server_fixture.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

// Checks what a merchant can read and take out of the development server's earnings, with a newly
// started server and demo-merchant signed in before each test and each data row. Requests reach
// the server in two ways: through the page's loaders, which put their answers into an account page
// state that the test then reads, or sent directly, where the status counts. The payout test joins
// both, as it pays through the page's action, tries again directly and then reloads the state.
class TestDevServerEarnings : public QObject {
    Q_OBJECT

private:
    DevServerFixture dev;

    // QVERIFY leaves its function with a bare return, which cannot compile in one that returns a
    // pointer, so it sits in a lambda of its own. A timeout marks the test as failed, yet the
    // state is still handed back and the caller goes on.
    std::unique_ptr<RavevidiAccountPageState> loadedState()
    {
        auto state = std::make_unique<RavevidiAccountPageState>(QList<AccountLoader>{}, nullptr);
        [&] { QVERIFY(waitUntil([&] { return !state->isProfileLoadRunning(); })); }();
        return state;
    }

private slots:
    void init()
    {
        QVERIFY2(dev.start(), qPrintable(dev.errorString()));
        dev.signIn(u"demo-merchant"_s);
    }
    void cleanup() { dev.stop(); }

    // The plain paths answer for the token's merchant: one request each.
    void loadersReadTheSeed()
    {
        auto state = loadedState();
        QVERIFY(state->_userData);
        // Whatever was asked for up to the end of the profile load is dropped from the record, so
        // that the count of three below belongs to the three loaders alone.
        dev.server().clearRequests();
        QCoro::waitFor(EarningsLoaders::loadEarningsData(*state));
        QCoro::waitFor(EarningsLoaders::loadEarningsHistory(*state));
        QCoro::waitFor(EarningsLoaders::loadWaitingChargeDeductions(*state));
        QCOMPARE(dev.server().requests().size(), 3);
        QCOMPARE(state->_earningsData.value("availableBalance"_L1).toDouble(), 1284.75);
        QCOMPARE(state->_earningsData.value("totalWaitingCharges"_L1).toDouble(), 14.58);
        QCOMPARE(state->_groupEarnings->value("groupName"_L1).toString(), u"Spree Valley Bakers"_s);
        QCOMPARE(state->_recentPayouts.size(), 6);
        QCOMPARE(state->_earningsHistory.size(), 6);
        QCOMPARE(state->_earningsHistory[1].value("amount"_L1).toDouble(), 23.5);
        QCOMPARE(state->_waitingChargeDeductions.size(), 2);

        // The group's owner sees the members' earnings.
        state->_currentGroup = QJsonObject{{"id", 31}, {"role", "admin"}};
        const QList<QJsonObject> members = QCoro::waitFor(PaymentActions::loadGroupMemberEarnings(*state));
        QCOMPARE(members.size(), 4);
    }

    // Naming another merchant gives 403, while a group the caller is not in, or a payout that is
    // not the caller's, gives 404. Group 31 shows both: its member demo-both gets 403, the
    // outsider demo-mail 404.
    void refusesWhatIsNotTheCallers_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::newRow("own name") << u"demo-merchant"_s << u"/api/ravevidi/earnings?username=demo-merchant"_s << 200;
        QTest::newRow("another name") << u"demo-merchant"_s << u"/api/ravevidi/earnings?username=demo-static"_s << 403;
        QTest::newRow("another account path") << u"demo-merchant"_s << u"/api/ravevidi/account/demo-static/waiting-charges"_s << 403;
        QTest::newRow("own account path") << u"demo-merchant"_s << u"/api/ravevidi/account/demo-merchant/earnings-history"_s << 200;
        QTest::newRow("no token") << QString() << u"/api/ravevidi/earnings"_s << 401;
        QTest::newRow("member, not admin") << u"demo-both"_s << u"/api/ravevidi/group/31/member-earnings"_s << 403;
        QTest::newRow("not a member") << u"demo-mail"_s << u"/api/ravevidi/group/31/member-earnings"_s << 404;
        QTest::newRow("another's invoice") << u"demo-static"_s << u"/api/ravevidi/payout/9106/invoice"_s << 404;
    }
    void refusesWhatIsNotTheCallers()
    {
        QFETCH(QString, user);
        QFETCH(QString, path);
        const HttpResponse answer = dev.send("GET", path, user.isEmpty() ? QString() : dev.tokenOf(user));
        QTEST(answer.status, "status");
    }

    void payoutSchedule_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("manual") << QByteArray(R"({"schedule":"manual","minimumAmount":10.0})") << 200;
        QTest::newRow("unknown") << QByteArray(R"({"schedule":"yearly","minimumAmount":10.0})") << 400;
        QTest::newRow("no minimum") << QByteArray(R"({"schedule":"daily"})") << 400;
    }
    void payoutSchedule()
    {
        QFETCH(QByteArray, body);
        HttpRequest request;
        request.method = "POST";
        request.url = QUrl(dev.origin() + u"/ravevidi_groups/update-payout-schedule"_s);
        request.bearerToken = dev.tokenOf(u"demo-merchant"_s);
        request.headers = {{"Content-Type", "application/json"}};
        request.body = body;
        const HttpResponse answer = QCoro::waitFor(Http::send(request));
        QTEST(answer.status, "status");
        if (answer.status != 200)
            QVERIFY(!answer.jsonObject()->value("error"_L1).toString().isEmpty());
    }

    // The whole balance goes, less its tier's margin; the new payout has a real invoice.
    void instantPayoutAndItsInvoice()
    {
        auto state = loadedState();
        const PaymentActions::Outcome paid =
            QCoro::waitFor(PaymentActions::requestInstantPayout(*state, dev.tokenOf(u"demo-merchant"_s)));
        QVERIFY(paid.ok);
        // The seeded 1284.75 less 1.5 percent: 1284.75 x 0.015 is 19.27 in margin, which leaves
        // 1265.48. The invoice below must show the same amount, there without the thousands
        // separator.
        QCOMPARE(paid.message, u"✅ Instant payout completed! $1,265.48 transferred."_s);
        const HttpResponse again = dev.send("POST", u"/api/ravevidi/instant-payout"_s, dev.tokenOf(u"demo-merchant"_s));
        QCOMPARE(again.status, 400);

        // The reload comes after the refused second request, so the zero balance and the payout at
        // the head of the list are what both requests together left behind.
        QCoro::waitFor(EarningsLoaders::loadEarningsData(*state));
        QCOMPARE(state->_earningsData.value("availableBalance"_L1).toDouble(), 0.0);
        // An empty list gives an empty object here, so a missing payout fails the comparison
        // instead of reading out of bounds; the variant takes the id as a number or as text.
        const QString id = state->_recentPayouts.value(0).value("id"_L1).toVariant().toString();
        QCOMPARE(id, u"9107"_s);
        const HttpResponse invoice = dev.send("GET", u"/api/ravevidi/payout/"_s + id + u"/invoice"_s, dev.tokenOf(u"demo-merchant"_s));
        QCOMPARE(invoice.status, 200);
        QVERIFY(PdfFiles::isPdf(invoice.body));
        // Tj is the PDF operator that shows text, and this plain search can find it only while the
        // page's content stream is written uncompressed.
        QVERIFY(invoice.body.contains("(Amount: USD 1265.48) Tj"));
        QVERIFY(invoice.body.endsWith("%%EOF\n"));
        // Every offset of the cross-reference table points at its object.
        const qsizetype xref = invoice.body.lastIndexOf("\nxref\n") + 1;
        const QList<QByteArray> lines = invoice.body.mid(xref).split('\n');
        QCOMPARE(lines.value(1), QByteArray("0 6"));
        for (int object = 1; object <= 5; ++object) {
            const qsizetype offset = lines.value(2 + object).left(10).toLongLong();
            QVERIFY2(invoice.body.mid(offset).startsWith(QByteArray::number(object) + " 0 obj"), lines.value(2 + object));
        }
        QVERIFY(invoice.body.contains("startxref\n" + QByteArray::number(xref) + "\n"));

        // Without a bank account nothing is paid out.
        const HttpResponse noBank = dev.send("POST", u"/api/ravevidi/instant-payout"_s, dev.tokenOf(u"demo-static"_s));
        QCOMPARE(noBank.status, 400);
    }
};

QTEST_MAIN(TestDevServerEarnings)
#include "tst_devserver_earnings.moc"
