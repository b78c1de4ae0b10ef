// The driver's earnings: durations, the credits' minutes and chargeable time, the receipt's
// dates (fixed clock, a zone away from UTC), paid flags and the total received (paid credits
// only), the group role lines, the next payout day; the credits loader against a fake backend
// (whose id it asks for, what a failure keeps), and the section and receipt the driver sees.
#include "modules/rovento/account/account_page_state.h"
#include "modules/rovento/earnings/driver_earnings.h"
#include "modules/rovento/earnings/earnings_answers.h"
#include "modules/rovento/earnings/earnings_rules.h"
#include "modules/rovento/pages/driver_earnings_section.h"
#include "modules/rovento/pages/rovento_account_page.h"
#include "modules/rovento/shell/driver_signals.h"
#include "shared/widgets/velkaro_text.h"
#include "driver_backend_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <ctime>

using namespace Qt::Literals::StringLiterals;
using EarningsRules::WaitingChargeCredit;

namespace {

// Wraps a list of charges in the answer shape the loader expects. `totalCredits` is 99 whatever
// the list holds, so no total expected in these tests agrees with it; they come from the credits
// themselves.
QJsonObject creditsAnswer(const QJsonArray &charges)
{
    return {{"success", true}, {"charges", charges}, {"totalCredits", 99}};
}

// Two deliberately different credits. The first is paid, has a numeric id, both waits and a date;
// the second has its id as text, a user name instead of a name, 0 as the paid flag, and neither
// waits nor a date. Paid money is therefore 6.25, not 9.75.
const QJsonArray someCredits{
    QJsonObject{{"order_id", 7}, {"seller_name", "Hof"}, {"total_charges", 6.25}, {"seller_waiting_seconds", 45},
                {"buyer_waiting_seconds", 20}, {"waiting_charges_paid", true}, {"order_date", "2024-03-05T10:00:00Z"}},
    QJsonObject{{"order_id", "8"}, {"seller_username", "lutz"}, {"total_charges", 3.5}, {"waiting_charges_paid", 0}},
};

QString textOf(QWidget *root, const QString &name)
{
    auto *view = root->findChild<VelkaroText *>(name);
    return view ? view->text() : u"<none>"_s;
}

} // namespace

// The rule tests call the EarningsRules functions directly, mostly from data tables. The loader
// tests build a state with started(), let it talk to the fake backend and then look at the
// recorded requests and the credits list. The view tests build the page or a receipt and read its
// labels through textOf(). Stored ids and routes must be set before the state is made, as it
// starts loading on its own.
class TestDriverEarnings : public QObject, private DriverBackendFixture {
    Q_OBJECT

private:
    // Returns a state whose first loads are over: the view has left `loading` and neither class
    // has a load in flight. Tests can then count requests and read the list without racing a late
    // answer.
    std::unique_ptr<RoventoAccountPageState> started()
    {
        auto state = std::make_unique<RoventoAccountPageState>();
        // QVERIFY leaves its function with a plain `return;`, which would not compile in one that
        // returns a pointer, hence the void lambda. A timeout is recorded as a failure but ends
        // just the lambda, so the caller still gets its state.
        [&] {
            QVERIFY(waitUntil([&] { return state->view() != RoventoAccountPageState::View::loading; }));
            QVERIFY(waitUntil([] {
                return RoventoAccountPageState::loadsInFlight() == 0 && DriverEarnings::loadsInFlight() == 0;
            }));
        }();
        return state;
    }

    // Picks out the credits requests by the end of their path, so the profile request the state
    // also makes does not disturb the counts.
    QList<FakeRequest> chargesRequests() const
    {
        QList<FakeRequest> found;
        for (const FakeRequest &request : backend->requests())
            if (request.path.endsWith(u"/waiting-charges"_s))
                found << request;
        return found;
    }

private slots:
    void initTestCase()
    {
        // Away from UTC, so a date read in the wrong zone shows.
        qputenv("TZ", "America/New_York");
        // Makes the C library take up the new TZ value. With New York in force, a local reading of
        // 01:30 UTC falls on the day before, which the receipt date rows depend on.
        tzset();
    }
    // Runs before each test function and again for each of its data rows, so routes and
    // preferences set by one row do not serve the next. A test adds its own driver id and credits
    // route on top of the signed-in user and profile set here.
    void init()
    {
        startSignedInBackend();
        DriverSignals::resetForTesting();
        fakes.preferences->setString(u"username"_s, u"dario"_s);
        backend->on("GET", "/api/rovento/profile/:username")
            .reply(200, QJsonObject{{"success", true}, {"user", QJsonObject{{"id", 2}, {"username", "dario"}}}});
    }
    void cleanup()
    {
        backend.reset();
        // The counters belong to the classes, not to one state. A load left running here would
        // still be counted by the next test's waits.
        QVERIFY(waitUntil([] { return RoventoAccountPageState::loadsInFlight() == 0 && DriverEarnings::loadsInFlight() == 0; }));
    }

    // --- rules ---

    void durations_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << u"0s"_s;
        QTest::newRow("59") << qint64(59) << u"59s"_s;
        QTest::newRow("60") << qint64(60) << u"1m 0s"_s;
        QTest::newRow("125") << qint64(125) << u"2m 5s"_s;
        QTest::newRow("3599") << qint64(3599) << u"59m 59s"_s;
        // From one hour on the seconds are dropped: 3725 is 1h 2m 5s and reads "1h 2m".
        QTest::newRow("3600") << qint64(3600) << u"1h 0m"_s;
        QTest::newRow("3725") << qint64(3725) << u"1h 2m"_s;
        QTest::newRow("negative reads as nothing waited") << qint64(-5) << u"0s"_s;
        // The largest qint64 is 2562047788015215 hours and 1807 seconds, which leaves 30 whole
        // minutes. The row shows that the division does not overflow or pass through a rounding
        // floating-point type.
        QTest::newRow("huge") << std::numeric_limits<qint64>::max() << u"2562047788015215h 30m"_s;
    }
    void durations()
    {
        QFETCH(qint64, seconds);
        QTEST(EarningsRules::fmtSec(seconds), "text");
    }

    void waitedTimes_data()
    {
        QTest::addColumn<QJsonObject>("entry");
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<QString>("waited");
        QTest::addColumn<QString>("chargeable");
        // 45 + 20 gives 65 seconds: two minutes once the started one counts, yet far below the 900
        // free seconds, so nothing is chargeable.
        QTest::newRow("short waits round up, all free")
            << QJsonObject{{"seller_waiting_seconds", 45}, {"buyer_waiting_seconds", 20}} << qint64(2) << u"1m 5s"_s << u"0s"_s;
        // 1500 seconds less the default 15 minutes (900) leaves 600, or 10 minutes.
        QTest::newRow("25 minutes, default 15 free")
            << QJsonObject{{"seller_waiting_seconds", 1500}} << qint64(25) << u"25m 0s"_s << u"10m 0s"_s;
        // 60.9 is cut to 60 before the minutes are worked out. Were the fraction kept, rounding up
        // would give 2 minutes instead of 1.
        QTest::newRow("fractions truncate")
            << QJsonObject{{"seller_waiting_seconds", 60.9}, {"waiting_free_minutes", 0}} << qint64(1) << u"1m 0s"_s << u"1m 0s"_s;
        QTest::newRow("61 seconds give 2 minutes")
            << QJsonObject{{"buyer_waiting_seconds", 61}, {"waiting_free_minutes", 0}} << qint64(2) << u"1m 1s"_s << u"1m 1s"_s;
        QTest::newRow("none") << QJsonObject{} << qint64(0) << u"0s"_s << u"0s"_s;
        QTest::newRow("numbers as text")
            << QJsonObject{{"seller_waiting_seconds", "1200"}, {"waiting_free_minutes", "10"}} << qint64(20) << u"20m 0s"_s
            << u"10m 0s"_s;
        // Taken literally, -50 free minutes would add 3000 seconds to the 300 waited and charge 55
        // minutes. The chargeable time is capped at the time waited.
        QTest::newRow("negative free minutes charge no more than was waited")
            << QJsonObject{{"seller_waiting_seconds", 300}, {"waiting_free_minutes", -50}} << qint64(5) << u"5m 0s"_s
            << u"5m 0s"_s;
    }
    // Each entry goes through readCredit() first, so the rows cover the reading of the JSON as
    // well as the arithmetic. Both waits are added before they are formatted.
    void waitedTimes()
    {
        QFETCH(QJsonObject, entry);
        const WaitingChargeCredit credit = EarningsRules::readCredit(entry, u"Unknown"_s);
        QTEST(EarningsRules::creditMinutes(credit), "minutes");
        QTEST(EarningsRules::fmtSec(credit.sellerSeconds + credit.buyerSeconds), "waited");
        QTEST(EarningsRules::fmtSec(EarningsRules::chargeableSeconds(credit)), "chargeable");
    }

    void creditFields_data()
    {
        QTest::addColumn<QJsonObject>("entry");
        QTest::addColumn<QString>("seller");
        QTest::addColumn<bool>("paid");
        QTest::newRow("name first") << QJsonObject{{"seller_name", "Hof"}, {"seller_username", "hof"}, {"waiting_charges_paid", true}}
                                    << u"Hof"_s << true;
        QTest::newRow("user name next, paid as 1")
            << QJsonObject{{"seller_username", "lutz"}, {"waiting_charges_paid", 1}} << u"lutz"_s << true;
        QTest::newRow("unknown, 0") << QJsonObject{{"waiting_charges_paid", 0}} << u"Unknown"_s << false;
        QTest::newRow("false") << QJsonObject{{"waiting_charges_paid", false}} << u"Unknown"_s << false;
        // Unlike the seconds and free minutes, which are also read from text, the paid flag takes
        // true or the number 1 but not the text "1". A credit is not shown as paid on a value of
        // the wrong type.
        QTest::newRow("the text 1 is no flag") << QJsonObject{{"waiting_charges_paid", "1"}} << u"Unknown"_s << false;
        // A `seller_name` that is not text counts as missing, so the user name is used rather than
        // an empty name.
        QTest::newRow("name of another type") << QJsonObject{{"seller_name", QJsonArray{1}}, {"seller_username", "b"}}
                                              << u"b"_s << false;
    }
    // The fallback name is handed to readCredit() by the caller; it appears when neither seller
    // field can be used.
    void creditFields()
    {
        QFETCH(QJsonObject, entry);
        const WaitingChargeCredit credit = EarningsRules::readCredit(entry, u"Unknown"_s);
        QTEST(credit.seller, "seller");
        QTEST(credit.paid, "paid");
    }

    void receiptDates_data()
    {
        QTest::addColumn<QJsonObject>("entry");
        QTest::addColumn<QString>("rowDate");   // "" for no row line
        QTest::addColumn<QString>("receipt");
        QTest::newRow("UTC") << QJsonObject{{"order_date", "2024-03-05T10:00:00Z"}} << u"05.03.2024"_s << u"05.03.2024"_s;
        // 23:30 at two hours behind UTC is 01:30 UTC on the 6th. In New York it is still 20:30 on
        // the 5th, so this row fails if the date is taken in local time.
        QTest::newRow("offset gives the UTC date")
            << QJsonObject{{"order_date", "2024-03-05T23:30:00-02:00"}} << u"06.03.2024"_s << u"06.03.2024"_s;
        // A time without a zone keeps its written day. Read as New York time and turned into UTC
        // it would become 04:30 on the 6th.
        QTest::newRow("no zone: as written")
            << QJsonObject{{"order_date", "2024-03-05T23:30:00"}} << u"05.03.2024"_s << u"05.03.2024"_s;
        // A missing date and an unreadable one both leave the row without a date line, but the
        // receipt tells them apart: today for the missing one, a dash for the other.
        QTest::newRow("absent: today") << QJsonObject{} << QString() << u"14.06.2025"_s;
        QTest::newRow("unparsable") << QJsonObject{{"order_date", "soon"}} << QString() << u"—"_s;
    }
    void receiptDates()
    {
        QFETCH(QJsonObject, entry);
        QFETCH(QString, rowDate);
        const WaitingChargeCredit credit = EarningsRules::readCredit(entry, QString());
        // creditDate() gives no value for text it cannot parse, and it is not called at all when
        // the entry has no date. Both cases end as the empty string of the table.
        const std::optional<QString> row = credit.orderDate ? EarningsRules::creditDate(*credit.orderDate) : std::nullopt;
        QCOMPARE(row.value_or(QString()), rowDate);
        // Today is passed in as an argument, so the result for an absent date does not depend on
        // the day the test runs.
        QTEST(EarningsRules::receiptDate(credit, QDate(2025, 6, 14)), "receipt");
    }

    // Adds a third credit whose amount is text and whose flag is 1. The sum is 6.25 + 2.5 = 8.75;
    // the unpaid 3.5 stays out, and an empty list gives 0.
    void totalReceivedCountsPaidOnly()
    {
        QList<QJsonObject> credits;
        for (const QJsonValue &value : someCredits)
            credits << value.toObject();
        credits << QJsonObject{{"total_charges", "2.5"}, {"waiting_charges_paid", 1}};
        QCOMPARE(EarningsRules::totalReceived(credits), 8.75);
        QCOMPARE(EarningsRules::totalReceived({}), 0.0);
    }

    void groupRoles_data()
    {
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("line");
        const auto with = [](const QJsonValue &group) { return QJsonObject{{"groupAggregation", group}}; };
        QTest::newRow("no group") << QJsonObject{} << false << QString();
        QTest::newRow("not a map") << with(true) << false << QString();
        // `isInGroup` decides first: a host flag without membership shows no line.
        QTest::newRow("not in a group") << with(QJsonObject{{"isInGroup", false}, {"isHost", true}}) << false << QString();
        // The member count includes the host, who is not one of the members he receives from, so 1
        // reads as 0 and the "4" below as 3.
        QTest::newRow("host of one counts 0")
            << with(QJsonObject{{"isInGroup", true}, {"isHost", true}, {"memberCount", 1}}) << true
            << u"You receive all earnings from your group (0 members)."_s;
        QTest::newRow("host, count as text")
            << with(QJsonObject{{"isInGroup", true}, {"isHost", true}, {"memberCount", "4"}}) << true
            << u"You receive all earnings from your group (3 members)."_s;
        // 2.5 is neither rounded nor cut to 2; it falls back to a count of 1, which leaves 0 after
        // the host is taken off.
        QTest::newRow("host, count not whole reads 1")
            << with(QJsonObject{{"isInGroup", true}, {"isHost", true}, {"memberCount", 2.5}}) << true
            << u"You receive all earnings from your group (0 members)."_s;
        QTest::newRow("member names the host")
            << with(QJsonObject{{"isInGroup", true}, {"hostName", "Mara"}, {"hostUserId", 42}}) << true
            << u"Your earnings go to group host: Mara."_s;
        // An empty host name is treated like a missing one, so the line falls back to the host's
        // id.
        QTest::newRow("member, host id when no name")
            << with(QJsonObject{{"isInGroup", true}, {"hostName", ""}, {"hostUserId", 42}}) << true
            << u"Your earnings go to group host: 42."_s;
    }
    void groupRoles()
    {
        QFETCH(QJsonObject, data);
        QFETCH(bool, shown);
        const DriverAccountDataRecord record(data);
        const std::optional<EarningsRules::GroupRole> role = EarningsRules::groupRole(&record);
        QCOMPARE(role.has_value(), shown);
        // Rows without a role have no line to compare, and reading `role->line` from an empty
        // optional would be undefined, hence the guard.
        if (role)
            QTEST(role->line, "line");
    }

    void nextPayout_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("next");
        QTest::newRow("the 1st is the day") << QDate(2025, 3, 1) << QDate(2025, 3, 1);
        QTest::newRow("mid month") << QDate(2025, 3, 17) << QDate(2025, 4, 1);
        // A month added to 31 January would land on the last day of February. The rule has to give
        // the first day of the following month whatever the length of either.
        QTest::newRow("31 January") << QDate(2025, 1, 31) << QDate(2025, 2, 1);
        QTest::newRow("New Year's Eve") << QDate(2025, 12, 31) << QDate(2026, 1, 1);
    }
    void nextPayout()
    {
        QFETCH(QDate, today);
        QTEST(EarningsRules::nextPayoutDate(today), "next");
    }

    void answersRefuseOtherShapes_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("count");   // -1: refused
        QTest::newRow("two") << QJsonDocument(creditsAnswer(someCredits)).toJson() << 2;
        // A missing list is a valid answer with no credits, whereas `charges` of another type
        // refuses the whole answer. The loader can then tell "nothing there" from "not
        // understood".
        QTest::newRow("no list") << QByteArray(R"({"success":true})") << 0;
        QTest::newRow("non-maps left out") << QByteArray(R"({"success":true,"charges":[1,{"order_id":3}]})") << 1;
        QTest::newRow("not success") << QByteArray(R"({"success":false,"charges":[]})") << -1;
        QTest::newRow("list of another kind") << QByteArray(R"({"success":true,"charges":{}})") << -1;
        QTest::newRow("not JSON") << QByteArray("<html>") << -1;
    }
    void answersRefuseOtherShapes()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, count);
        const std::optional<QList<QJsonObject>> credits = EarningsAnswers::waitingCharges(body);
        // Maps a refusal to -1, since 0 already stands for an accepted answer without credits.
        QCOMPARE(credits ? int(credits->size()) : -1, count);
    }

    // --- the loader ---

    void loadsTheStoredDriversCredits()
    {
        // Both keys hold an id so the test can tell which one wins. The space in this one checks
        // that the id travels as a single path segment.
        fakes.preferences->setString(u"userId"_s, u"drv 7"_s);
        fakes.preferences->setString(u"user_id"_s, u"2"_s);
        backend->on("GET", "/api/rovento/driver/:id/waiting-charges").reply(200, creditsAnswer(someCredits));
        auto state = started();
        const QList<FakeRequest> sent = chargesRequests();
        // The count is compared before first() is used: a failed QCOMPARE leaves the test, so
        // first() is never called on an empty list.
        QCOMPARE(sent.size(), 1);
        // `userId` first, one path segment however it is written.
        QCOMPARE(sent.first().path, u"/api/rovento/driver/drv 7/waiting-charges"_s);
        QCOMPARE(sent.first().header("Authorization"), QByteArray("Bearer tok-drv"));
        QCOMPARE(state->_waitingChargeCredits.size(), 2);
        QCOMPARE(state->_waitingChargeCredits.first().value("seller_name"_L1).toString(), u"Hof"_s);
    }

    void noStoredIdSendsNothing()
    {
        // The key is present but its value is empty. That does not fall through to `user_id`, and
        // without an id no request goes out.
        fakes.preferences->setString(u"userId"_s, QString());
        fakes.preferences->setString(u"user_id"_s, u"2"_s);   // not read: `userId` is there
        auto state = started();
        QVERIFY(chargesRequests().isEmpty());
        QVERIFY(state->_waitingChargeCredits.isEmpty());
    }

    void failedLoadKeepsTheList_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // The body alone would be a good answer with no credits. If the loader ignored the status,
        // the list would be emptied and the size check would notice.
        QTest::newRow("500") << 500 << QByteArray(R"({"success":true,"charges":[]})");
        QTest::newRow("not success") << 200 << QByteArray(R"({"success":false})");
        QTest::newRow("malformed") << 200 << QByteArray(R"({"success":tru)");
    }
    void failedLoadKeepsTheList()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // With only `user_id` stored, the first load has to take its id from there; the two
        // credits it brings are what the failing reload must not lose.
        fakes.preferences->setString(u"user_id"_s, u"2"_s);
        backend->on("GET", "/api/rovento/driver/:id/waiting-charges").reply(200, creditsAnswer(someCredits));
        auto state = started();
        QCOMPARE(state->_waitingChargeCredits.size(), 2);
        backend->clearRoutes();
        backend->on("GET", "/api/rovento/driver/:id/waiting-charges").replyRaw(status, body);
        auto reload = state->_loadWaitingChargeCredits();
        QVERIFY(waitUntil([] { return DriverEarnings::loadsInFlight() == 0; }));
        // Two requests in all prove that the reload reached the server. Otherwise the list could
        // be unchanged simply because nothing was sent.
        QCOMPARE(chargesRequests().size(), 2);
        QCOMPARE(state->_waitingChargeCredits.size(), 2);
    }

    // --- what the driver sees ---

    void sectionShowsCompensationOnlyWithCredits()
    {
        fakes.preferences->setString(u"user_id"_s, u"2"_s);
        backend->on("GET", "/api/rovento/driver/:id/waiting-charges").reply(200, creditsAnswer({}));
        RoventoAccountPage page(new RoventoAccountPageState);
        page.resize(600, 900);
        page.show();
        QVERIFY(waitUntil([&] { return page.section(DriverAccountSection::earningsDashboard) != nullptr; }));
        QVERIFY(waitUntil([] { return RoventoAccountPageState::loadsInFlight() == 0 && DriverEarnings::loadsInFlight() == 0; }));
        // The pointer is used again after `changed()`, so the section widget itself must survive
        // the update while its contents are rebuilt.
        QWidget *section = page.section(DriverAccountSection::earningsDashboard);
        QVERIFY(!section->findChild<QWidget *>(u"waitingCompensation"_s));
        QVERIFY(!section->findChild<QWidget *>(u"groupRoleBox"_s));
        // `nextPayoutDate` absent: the computed day (the fake clock's date) in the date format.
        QVERIFY(!textOf(section, u"nextPayoutValue"_s).isEmpty());

        // The text is no date on purpose: a `nextPayoutDate` that is present is shown as it
        // stands, without parsing.
        page.state()->_userData->insert(u"nextPayoutDate"_s, u"next-monday"_s);
        page.state()->_userData->insert(u"pendingPayout"_s, 12.5);
        page.state()->_waitingChargeCredits = {someCredits.at(0).toObject(), someCredits.at(1).toObject()};
        // The fields above were written directly, which notifies nobody. The signal makes the
        // section read them again, and the wait below allows for an update that comes later.
        emit page.state()->changed();
        QVERIFY(waitUntil([&] { return section->findChild<QWidget *>(u"waitingCompensation"_s) != nullptr; }));
        QCOMPARE(textOf(section, u"nextPayoutValue"_s), u"next-monday"_s);
        QCOMPARE(textOf(section, u"pendingPayoutValue"_s), AppSettings::instance().formatCurrency(12.5));
        // Of the two credits only the paid one counts, so 6.25 and not 9.75. The expected text
        // comes from the same formatter as the page, so the test does not tie itself to one
        // currency format.
        QCOMPARE(textOf(section, u"totalReceivedValue"_s), u"+"_s + AppSettings::instance().formatCurrency(6.25));
        QCOMPARE(textOf(section, u"creditSellerLine"_s), u"Seller: Hof • 2 Min"_s);
        QVERIFY(section->findChild<QWidget *>(u"waitingCredit_1"_s));
        // Only the credit with a date has a date line.
        QCOMPARE(section->findChildren<VelkaroText *>(u"creditDateLine"_s).size(), 1);
    }

    void receiptOfAPaidAndAnUnpaidCredit()
    {
        std::unique_ptr<QWidget> paid(DriverEarningsViews::waitingChargeReceipt(
            QJsonObject{{"order_id", 7}, {"seller_name", "Hof"}, {"total_charges", 6.25}, {"seller_waiting_seconds", 1500},
                        {"waiting_rate_per_hour", 30}, {"waiting_charges_paid", true}},
            true));
        QCOMPARE(textOf(paid.get(), u"receiptBadge"_s), u"Paid"_s);
        QCOMPARE(textOf(paid.get(), u"receiptFree"_s), u"15 min"_s);
        QCOMPARE(textOf(paid.get(), u"receiptTotalWaited"_s), u"25m 0s"_s);
        QCOMPARE(textOf(paid.get(), u"receiptPickup"_s), u"25m 0s"_s);
        QCOMPARE(textOf(paid.get(), u"receiptDelivery"_s), u"<none>"_s);
        QCOMPARE(textOf(paid.get(), u"receiptChargeable"_s), u"10m 0s"_s);
        QCOMPARE(textOf(paid.get(), u"receiptRate"_s), AppSettings::instance().formatCurrency(30));
        QCOMPARE(textOf(paid.get(), u"receiptReceivedLabel"_s), u"You received"_s);
        // The amount is `total_charges` as sent, not worked out again: 10 chargeable minutes at 30
        // per hour would come to 5.
        QCOMPARE(textOf(paid.get(), u"receiptReceived"_s), u"+"_s + AppSettings::instance().formatCurrency(6.25));

        std::unique_ptr<QWidget> unpaid(DriverEarningsViews::waitingChargeReceipt(
            QJsonObject{{"total_charges", 3.5}, {"buyer_waiting_seconds", 20}, {"order_date", "later"}}, true));
        QCOMPARE(textOf(unpaid.get(), u"receiptBadge"_s), u"Pending"_s);
        QCOMPARE(textOf(unpaid.get(), u"receiptSeller"_s), u"Unknown"_s);
        QCOMPARE(textOf(unpaid.get(), u"receiptDate"_s), u"—"_s);
        QCOMPARE(textOf(unpaid.get(), u"receiptPickup"_s), u"<none>"_s);
        QCOMPARE(textOf(unpaid.get(), u"receiptRate"_s), u"<none>"_s);
        // Not received yet: the amount is pending, without a plus.
        QCOMPARE(textOf(unpaid.get(), u"receiptReceivedLabel"_s), u"Pending"_s);
        QCOMPARE(textOf(unpaid.get(), u"receiptReceived"_s), AppSettings::instance().formatCurrency(3.5));
    }
};

QTEST_MAIN(TestDriverEarnings)
#include "tst_driver_earnings.moc"
