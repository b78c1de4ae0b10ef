// The driver's payouts against a fake backend: the history (whose, what is refused), the row
// texts (status, deliveries, dates, amounts), the invoice (the id rule, the PDF check, the file
// in Documents, the viewer), the instant payout (its checks, cancel, success with the reload,
// refusals, an answer that is no JSON, the time-out then the reload, a second press), and the
// payout sheet the driver sees.
#include "modules/rovento/account/account_page_state.h"
#include "modules/rovento/earnings/driver_earnings.h"
#include "modules/rovento/earnings/earnings_rules.h"
#include "modules/rovento/pages/driver_bank_account_sheet.h"
#include "modules/rovento/pages/driver_payout_sheet.h"
#include "modules/rovento/pages/rovento_account_page.h"
#include "modules/rovento/shell/driver_signals.h"
#include "platform/app_directories.h"
#include "shared/navigation/navigator.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_list_tile.h"
#include "shared/widgets/velkaro_swipe_action.h"
#include "shared/widgets/velkaro_text_field.h"
#include "support/fake_password_verifier.h"
#include "shared/widgets/velkaro_text.h"
#include "driver_backend_fixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// It starts with the %PDF- marker, so it passes the invoice's content check, while the HTML body
// used among the refusals does not. Tests append a word to it to tell one download from another.
const QByteArray somePdf = "%PDF-1.4\n1 0 obj << >> endobj\n%%EOF\n";

// Wraps the list in the envelope the history loader reads, success beside data.payouts. An empty
// array gives a valid answer with no payouts.
QJsonObject historyAnswer(const QJsonArray &payouts)
{
    return {{"success", true}, {"data", QJsonObject{{"payouts", payouts}}}};
}

} // namespace

// Each test registers its backend routes first, then calls startWith, which builds the state,
// waits out its first load and puts the test's own account data in place. Payouts and downloads
// then run as coroutines against the fake backend, and the test reads the outcome from the
// requests recorded, the banners caught by the notice spy, the files in a temporary Documents
// folder and the fake file opener. init and cleanup renew all of this around each test, because
// the load counters and driver signals are static and would otherwise carry over.
class TestDriverPayouts : public QObject, private DriverBackendFixture {
    Q_OBJECT

private:
    // Made anew in init, so a check that the folder is empty sees only what the running test
    // wrote.
    std::unique_ptr<QTemporaryDir> documents;
    std::unique_ptr<RoventoAccountPageState> state;
    // Owned by hand, since the spy has no parent. It is deleted and set to null wherever the state
    // it watches is torn down, so a later delete is harmless.
    QSignalSpy *notices = nullptr;
    int confirmations = 0;
    // Read when the confirmation is asked for, not when startWith installs it, so a test can still
    // change it after startWith.
    bool confirmAnswer = true;

    void waitForLoads()
    {
        // Both counters are static and cover the loads of the whole process. A failed QVERIFY here
        // returns only from this helper, so the calling test goes on and fails with the time-out
        // already recorded.
        QVERIFY(waitUntil([] { return RoventoAccountPageState::loadsInFlight() == 0 && DriverEarnings::loadsInFlight() == 0; }));
    }

    // A started state whose data is `data`, with the payout's sheets answered by the test.
    void startWith(const QJsonObject &data)
    {
        // The first load has to finish before the data is replaced, or a late profile answer could
        // overwrite what the test put there.
        state = std::make_unique<RoventoAccountPageState>();
        QVERIFY(waitUntil([&] { return state->view() != RoventoAccountPageState::View::loading; }));
        waitForLoads();
        state->_userData = std::make_shared<DriverAccountDataRecord>(data);
        DriverPayouts &payouts = state->part<DriverPayouts>();
        // The lambda is a coroutine without any suspension point of its own: it counts the
        // question and answers at once, so a payout under test does not wait for a dialog.
        payouts.confirmPayout = [this](double) -> QCoro::Task<bool> {
            ++confirmations;
            co_return confirmAnswer;
        };
        delete notices;
        // Created only after the first load, so notices from starting up are not among those a
        // test compares.
        notices = new QSignalSpy(state.get(), &RoventoAccountPageState::notice);
        // Drops the requests made while starting up, so a test counts from zero and a single
        // profile request afterwards means one reload.
        backend->clearRequests();
    }

    QStringList bannerTexts()
    {
        QStringList texts;
        for (const Banner &banner : bannersOf(*notices))
            texts << banner.text;
        return texts;
    }

    qsizetype requestsTo(const QString &path) const
    {
        // The comparison yields true or false and adds 1 or 0. The method is ignored, so a GET and
        // a POST to the same path would both count.
        qsizetype count = 0;
        for (const FakeRequest &request : backend->requests())
            count += request.path == path;
        return count;
    }

    QCoro::Task<void> runPayout()
    {
        // Tests that need to overlap or outlive a payout keep the returned task. The others go
        // through payoutAndWait.
        co_await state->part<DriverPayouts>()._processDriverInstantPayout();
    }

    void payoutAndWait()
    {
        bool done = false;
        // The pointers are passed as parameters because a coroutine copies its parameters into its
        // frame, whereas captures stay in the lambda object and are gone once that object is.
        auto run = [](TestDriverPayouts *self, bool *done) -> QCoro::Task<void> {
            co_await self->runPayout();
            *done = true;
        };
        run(this, &done);
        QVERIFY(waitUntil([&] { return done; }, 10s));
        // The payout can end while the reload it started is still running, so the loads are waited
        // for as well before a test counts requests.
        waitForLoads();
    }

    // Passes every check made before a payout: a user name, a balance above zero and a bank
    // account. The refusal rows copy it and spoil one part each, so the banner can be traced to
    // that part.
    const QJsonObject payer{{"username", "dario"},
                            {"pendingPayout", 42.5},
                            {"paymentInfo", QJsonObject{{"accountHolder", "Dario"}, {"iban", "DE89370400440532013000"}}}};

private slots:
    void initTestCase()
    {
        // Fixes the zone so that the expected dates do not depend on the machine. tzset makes the
        // C library read the changed variable.
        qputenv("TZ", "Asia/Tokyo");
        tzset();
    }
    void init()
    {
        startSignedInBackend();
        DriverSignals::resetForTesting();
        fakes.preferences->setString(u"username"_s, u"dario"_s);
        // The default profile has neither a balance nor a bank account, so such values in a test
        // come from the data it sets itself.
        backend->on("GET", "/api/rovento/profile/:username")
            .reply(200, QJsonObject{{"success", true}, {"user", QJsonObject{{"id", 2}, {"username", "dario"}}}});
        documents = std::make_unique<QTemporaryDir>();
        // Invoices are written to the temporary folder instead of the real Documents of whoever
        // runs the tests.
        AppDirectories::setDocumentsForTesting(documents->path());
        confirmations = 0;
        confirmAnswer = true;
    }
    void cleanup()
    {
        // The spy goes before the state it watches, and the state before the backend it talks to.
        // The wait comes after both, so coroutines still winding down are not counted in the next
        // test.
        delete notices;
        notices = nullptr;
        state.reset();
        backend.reset();
        waitForLoads();
        AppDirectories::setDocumentsForTesting(QString());
    }

    // --- rows ---

    void statusLooks_data()
    {
        QTest::addColumn<QJsonObject>("payout");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("icon");
        QTest::newRow("completed") << QJsonObject{{"status", "completed"}} << u"Completed"_s
                                   << int(EarningsRules::PayoutStatusIcon::completed);
        QTest::newRow("pending") << QJsonObject{{"status", "pending"}} << u"Pending"_s << int(EarningsRules::PayoutStatusIcon::pending);
        // A missing status gets the same text and icon as an explicit pending one, not the unknown
        // icon.
        QTest::newRow("absent counts as pending") << QJsonObject{} << u"Pending"_s << int(EarningsRules::PayoutStatusIcon::pending);
        QTest::newRow("failed") << QJsonObject{{"status", "failed"}} << u"Failed"_s << int(EarningsRules::PayoutStatusIcon::failed);
        // The status is matched with its case. "Completed" is shown unchanged, which happens to
        // equal the known label, so only the icon reveals that it was not recognised.
        QTest::newRow("exact case only") << QJsonObject{{"status", "Completed"}} << u"Completed"_s
                                         << int(EarningsRules::PayoutStatusIcon::unknown);
        // An unrecognised status is shown word for word with the unknown icon, so a new backend
        // status still appears in the row.
        QTest::newRow("other text") << QJsonObject{{"status", "in_transit"}} << u"in_transit"_s
                                    << int(EarningsRules::PayoutStatusIcon::unknown);
    }
    void statusLooks()
    {
        QFETCH(QJsonObject, payout);
        const EarningsRules::PayoutStatusLook look = EarningsRules::payoutStatusLook(payout, true, u"Pending"_s);
        QTEST(look.text, "text");
        QTEST(int(look.icon), "icon");
    }

    void rowTexts_data()
    {
        QTest::addColumn<QJsonObject>("payout");
        QTest::addColumn<QString>("deliveries");
        QTest::addColumn<QString>("date");
        QTest::addColumn<double>("amount");
        // 08:00 UTC is 17:00 in Tokyo, still 5 March. A count of exactly one takes the singular
        // "delivery".
        QTest::newRow("one delivery, 5 March")
            << QJsonObject{{"total_deliveries", 1}, {"created_at", "2024-03-05T08:00:00Z"}, {"amount", 12}} << u"1 delivery"_s
            << u"5 MAR"_s << 12.0;
        QTest::newRow("none, date absent")
            << QJsonObject{{"total_deliveries", 0}} << u"0 deliveries"_s << u"N/A"_s << 0.0;
        // 23:30 at one hour behind UTC is 00:30 UTC on 1 January, or 09:30 in Tokyo, so the row
        // shows 1 JAN although the text says 31 December. The amount arrives as a string and is
        // parsed to 588.4.
        QTest::newRow("absent count, amount as text")
            << QJsonObject{{"amount", "588.40"}, {"created_at", "2024-12-31T23:30:00-01:00"}} << u"0 deliveries"_s << u"1 JAN"_s
            << 588.4;
        // Text that cannot be read falls back per field, the date to N/A and the amount to 0,
        // while the valid count of 2 is still shown.
        QTest::newRow("unparsable date and amount")
            << QJsonObject{{"total_deliveries", 2}, {"created_at", "yesterday"}, {"amount", "lots"}} << u"2 deliveries"_s
            << u"N/A"_s << 0.0;
        // A number is not taken as a timestamp: only text is read as a date, so the row shows N/A.
        QTest::newRow("date of another type") << QJsonObject{{"created_at", 1700000000}} << u"0 deliveries"_s << u"N/A"_s << 0.0;
    }
    void rowTexts()
    {
        QFETCH(QJsonObject, payout);
        QTEST(EarningsRules::deliveriesLine(payout), "deliveries");
        QTEST(EarningsRules::payoutRowDate(payout.value("created_at"_L1), u"N/A"_s), "date");
        QTEST(EarningsRules::payoutAmount(payout), "amount");
    }

    // --- history ---

    void historyOfTheDriver_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("count");
        QTest::newRow("two") << 200 << QByteArray(R"({"success":true,"data":{"payouts":[{"id":1},{"payout_id":"b"}]}})") << 2;
        QTest::newRow("no list") << 200 << QByteArray(R"({"success":true,"data":{}})") << 0;
        // One entry that is not an object empties the whole list: the valid first entry is dropped
        // too, giving 0 and not 1.
        QTest::newRow("an entry no map") << 200 << QByteArray(R"({"success":true,"data":{"payouts":[{"id":1},7]}})") << 0;
        QTest::newRow("no data") << 200 << QByteArray(R"({"success":true})") << 0;
        // The body is a good answer with one payout, so the empty result can only come from the
        // status code.
        QTest::newRow("500") << 500 << QByteArray(R"({"success":true,"data":{"payouts":[{"id":1}]}})") << 0;
        QTest::newRow("malformed") << 200 << QByteArray("{\"success\":") << 0;
    }
    void historyOfTheDriver()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        backend->on("GET", "/api/rovento/payout-history/:name").replyRaw(status, body);
        // This name differs from the "dario" in the preferences, so the path checked below proves
        // that the account data supplies it. The space also shows that the name reaches the
        // backend as one path segment.
        startWith(QJsonObject{{"username", "dario mo"}});
        // Starts with a stale entry so that a count of 0 proves the loader returned an empty list,
        // rather than that nothing was assigned.
        QList<QJsonObject> payouts{QJsonObject{{"stale", true}}};
        bool done = false;
        auto load = [](DriverPayouts *part, QList<QJsonObject> *into, bool *done) -> QCoro::Task<void> {
            *into = co_await part->_loadPayoutHistory();
            *done = true;
        };
        load(&state->part<DriverPayouts>(), &payouts, &done);
        QVERIFY(waitUntil([&] { return done; }));
        QTEST(int(payouts.size()), "count");
        QCOMPARE(requestsTo(u"/api/rovento/payout-history/dario mo"_s), 1);
    }

    void historyWithoutUserNameAsksNothing()
    {
        // The preferences still hold "dario", so an empty request list also shows that the loader
        // does not fall back to that name.
        startWith(QJsonObject{{"username", ""}});
        bool done = false;
        // Holds one entry beforehand, so the list is empty at the end only if the loader's result
        // replaced it.
        QList<QJsonObject> payouts{QJsonObject{}};
        auto load = [](DriverPayouts *part, QList<QJsonObject> *into, bool *done) -> QCoro::Task<void> {
            *into = co_await part->_loadPayoutHistory();
            *done = true;
        };
        load(&state->part<DriverPayouts>(), &payouts, &done);
        QVERIFY(waitUntil([&] { return done; }));
        QVERIFY(payouts.isEmpty());
        QVERIFY(backend->requests().isEmpty());
    }

    // --- invoices ---

    void invoiceIds_data()
    {
        QTest::addColumn<QJsonObject>("payout");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("banner");
        QTest::newRow("no id") << QJsonObject{{"amount", 3}} << false << u"Payout ID not found"_s;
        // An id of spaces counts as missing and gets the "not found" banner. An id that is present
        // but breaks the rule gets the download failure instead.
        QTest::newRow("blank id") << QJsonObject{{"id", "  "}} << false << u"Payout ID not found"_s;
        // The id becomes part of both the URL and the file name, so one with path characters is
        // turned down before any request is sent.
        QTest::newRow("a path") << QJsonObject{{"id", "../../etc/passwd"}} << false << u"Failed to download invoice"_s;
        QTest::newRow("a slash") << QJsonObject{{"payout_id", "a/b"}} << false << u"Failed to download invoice"_s;
        // One past the limit. The last row, with 64 characters, is the longest id accepted.
        QTest::newRow("65 characters") << QJsonObject{{"id", QString(65, u'a')}} << false << u"Failed to download invoice"_s;
        // A JSON number is accepted as an id just like text. Either key will do, id or payout_id.
        QTest::newRow("a number") << QJsonObject{{"id", 8721}} << true << u"Invoice downloaded"_s;
        QTest::newRow("64 characters") << QJsonObject{{"payout_id", QString(64, u'Z')}} << true << u"Invoice downloaded"_s;
    }
    void invoiceIds()
    {
        QFETCH(QJsonObject, payout);
        QFETCH(bool, sent);
        backend->on("GET", "/api/rovento/payout/:id/invoice").replyRaw(200, somePdf, "application/pdf");
        startWith(payer);
        auto download = state->part<DriverPayouts>()._downloadPayoutInvoice(payout);
        // The task starts running at the call, so the download must already be counted when this
        // wait first looks. Otherwise the wait would end at once.
        QVERIFY(waitUntil([] { return DriverEarnings::loadsInFlight() == 0; }));
        QCOMPARE(!backend->requests().isEmpty(), sent);
        // An accepted download also shows "Downloading invoice..." first, so only the last banner
        // is compared.
        QTEST(bannerTexts().constLast(), "banner");
        QCOMPARE(fakes.fileOpener->opened.size(), sent ? 1 : 0);
        if (!sent)
            QVERIFY(QDir(documents->path()).isEmpty());
    }

    void invoiceSavedInDocumentsAndReplaced()
    {
        backend->on("GET", "/api/rovento/payout/:id/invoice").replyRaw(200, somePdf + "first", "application/pdf");
        startWith(payer);
        auto first = state->part<DriverPayouts>()._downloadPayoutInvoice(QJsonObject{{"id", "po_8721"}});
        QVERIFY(waitUntil([] { return DriverEarnings::loadsInFlight() == 0; }));
        // The file name is built from the id, so a second download of the same payout lands on the
        // same path.
        const QString path = QDir(documents->path()).filePath(u"Payout_po_8721.pdf"_s);
        QCOMPARE(fakes.fileOpener->opened, QStringList{path});
        QCOMPARE(bannerTexts(), (QStringList{u"Downloading invoice..."_s, u"Invoice downloaded"_s}));
        QCOMPARE(backend->requests().first().path, u"/api/rovento/payout/po_8721/invoice"_s);

        // Drops the first route so that the second body is the one served.
        backend->clearRoutes();
        backend->on("GET", "/api/rovento/payout/:id/invoice").replyRaw(200, somePdf + "second", "application/pdf");
        fakes.fileOpener->succeeds = false;
        auto second = state->part<DriverPayouts>()._downloadPayoutInvoice(QJsonObject{{"id", "po_8721"}});
        QVERIFY(waitUntil([] { return DriverEarnings::loadsInFlight() == 0; }));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Compares the whole content, which would expose both an untouched first file and a second
        // body appended to it.
        QCOMPARE(file.readAll(), somePdf + "second");
        // The viewer could not open it: the driver is told where it is.
        QCOMPARE(bannerTexts().constLast(), u"Saved to: Payout_po_8721.pdf"_s);
    }

    void invoiceRefusals_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("empty body") << 200 << QByteArray();
        // Sent as application/pdf like the others, so the refusal shows that the bytes are
        // examined and the declared type is not enough.
        QTest::newRow("no PDF") << 200 << QByteArray("<html>not a pdf</html>");
        // The body is a good PDF here, so the status alone causes the refusal.
        QTest::newRow("404") << 404 << somePdf;
    }
    void invoiceRefusals()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        backend->on("GET", "/api/rovento/payout/:id/invoice").replyRaw(status, body, "application/pdf");
        startWith(payer);
        auto download = state->part<DriverPayouts>()._downloadPayoutInvoice(QJsonObject{{"id", "po_1"}});
        QVERIFY(waitUntil([] { return DriverEarnings::loadsInFlight() == 0; }));
        QCOMPARE(bannerTexts().constLast(), u"Failed to download invoice"_s);
        QVERIFY(QDir(documents->path()).isEmpty());
        QVERIFY(fakes.fileOpener->opened.isEmpty());
    }

    // --- instant payout ---

    void refusedBeforeAsking_data()
    {
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<QString>("banner");
        QJsonObject noName = payer;
        noName.insert(u"username"_s, u""_s);
        QJsonObject noAccount = payer;
        noAccount.insert(u"paymentInfo"_s, QJsonObject{{"accountNumber", "12345678"}, {"accountHolder", ""}});
        noAccount.remove(u"paymentInfo"_s);
        QJsonObject noBalance = payer;
        noBalance.remove(u"pendingPayout"_s);
        // Total earnings of 120 do not stand in for the missing pending payout: only pendingPayout
        // counts as money that can be paid out.
        noBalance.insert(u"totalEarnings"_s, 120);
        QJsonObject zero = payer;
        zero.insert(u"pendingPayout"_s, 0);
        QTest::newRow("no user name") << noName << u"Authentication required"_s;
        QTest::newRow("no bank account") << noAccount << u"Please add a bank account first before requesting a payout"_s;
        QTest::newRow("only total earnings") << noBalance << u"No balance available for payout"_s;
        QTest::newRow("zero") << zero << u"No balance available for payout"_s;
    }
    void refusedBeforeAsking()
    {
        QFETCH(QJsonObject, data);
        startWith(data);
        payoutAndWait();
        // The checks come before the question, so the driver is not asked to confirm a payout that
        // would be refused anyway.
        QCOMPARE(confirmations, 0);
        QVERIFY(backend->requests().isEmpty());
        QFETCH(QString, banner);
        QCOMPARE(bannerTexts(), QStringList{banner});
    }

    void cancelledSendsNothing()
    {
        startWith(payer);
        confirmAnswer = false;
        payoutAndWait();
        QCOMPARE(confirmations, 1);
        QVERIFY(backend->requests().isEmpty());
        // Cancelling is the driver's own choice and is not reported as an error.
        QVERIFY(bannerTexts().isEmpty());
    }

    void completedPayoutReloads()
    {
        backend->on("POST", "/api/rovento/payout/instant").reply(200, QJsonObject{{"success", true}});
        startWith(payer);
        int shown = 0;
        int closed = 0;
        // Counters replace the processing dialog, and the test expects exactly one opening and one
        // closing.
        state->part<DriverPayouts>().showProcessing = [&] { ++shown; };
        state->part<DriverPayouts>().closeProcessing = [&] { ++closed; };
        QSignalSpy completed(&state->part<DriverPayouts>(), &DriverPayouts::payoutCompleted);
        payoutAndWait();
        const QList<FakeRequest> sent = backend->requests("POST", u"/api/rovento/payout/instant"_s);
        QCOMPARE(sent.size(), 1);
        // Only the user name is sent. The 42.5 in the banner comes from the account data held in
        // the app, not from the request or its answer.
        QCOMPARE(sent.first().jsonKeys(), QStringList{u"username"_s});
        QCOMPARE(sent.first().jsonObject().value("username"_L1).toString(), u"dario"_s);
        QCOMPARE(shown, 1);
        QCOMPARE(closed, 1);
        QCOMPARE(bannerTexts(), QStringList{u"✅ Instant payout completed! "_s + AppSettings::instance().formatCurrency(42.5)
                                            + u" transferred."_s});
        // The page's data is loaded again, and the sheet's history with it.
        QCOMPARE(requestsTo(u"/api/rovento/profile/dario"_s), 1);
        QCOMPARE(completed.size(), 1);
    }

    void refusedPayouts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("banner");
        // Success is read from the body, not the status: a 200 with success false is a refusal,
        // and its error text is shown as it stands.
        QTest::newRow("refused with a reason") << 200 << QByteArray(R"({"success":false,"error":"Bank offline"})")
                                               << u"Bank offline"_s;
        QTest::newRow("500 without a reason") << 500 << QByteArray(R"({"success":false})")
                                              << u"Payout failed. Please try again."_s;
        QTest::newRow("not JSON") << 502 << QByteArray("<html>bad gateway</html>") << u"Error: the answer is not JSON"_s;
    }
    void refusedPayouts()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        backend->on("POST", "/api/rovento/payout/instant").replyRaw(status, body);
        startWith(payer);
        int closed = 0;
        state->part<DriverPayouts>().closeProcessing = [&] { ++closed; };
        payoutAndWait();
        // The processing dialog has to close on failure too, or the driver would be left behind
        // it.
        QCOMPARE(closed, 1);
        QFETCH(QString, banner);
        QCOMPARE(bannerTexts(), QStringList{banner});
        // A plain refusal leaves the balance as it was, so nothing is reloaded, unlike after a
        // time-out.
        QCOMPARE(requestsTo(u"/api/rovento/profile/dario"_s), 0);
    }

    void timedOutPayoutReloadsTheBalance()
    {
        backend->on("POST", "/api/rovento/payout/instant").noAnswer();
        startWith(payer);
        // The 30 s limit in 300 ms; the backend never answers, so only the limit ends the wait.
        fakes.clock->scale = 0.01;
        payoutAndWait();
        QCOMPARE(bannerTexts(), QStringList{u"Error: Timeout"_s});
        // Whether it went through is not known: the balance shown is the backend's again.
        QCOMPARE(requestsTo(u"/api/rovento/profile/dario"_s), 1);
    }

    void secondPressWhileOneRunsSendsNothing()
    {
        backend->on("POST", "/api/rovento/payout/instant").delay(200ms).reply(200, QJsonObject{{"success", true}});
        startWith(payer);
        // The first payout is still waiting for its delayed answer when the second starts. The
        // single confirmation checked below shows that the second is stopped before the question,
        // not just before the request.
        auto first = runPayout();
        auto second = runPayout();
        QVERIFY(waitUntil([&] { return first.isReady() && second.isReady(); }, 10s));
        waitForLoads();
        QCOMPARE(backend->requests("POST", u"/api/rovento/payout/instant"_s).size(), 1);
        QCOMPARE(confirmations, 1);
    }

    void pageGoneWhileRequestsRun()
    {
        backend->on("POST", "/api/rovento/payout/instant").delay(300ms).reply(200, QJsonObject{{"success", true}});
        backend->on("GET", "/api/rovento/payout/:id/invoice").delay(300ms).replyRaw(200, somePdf, "application/pdf");
        startWith(payer);
        int closed = 0;
        state->part<DriverPayouts>().closeProcessing = [&] { ++closed; };
        auto payout = runPayout();
        auto invoice = state->part<DriverPayouts>()._downloadPayoutInvoice(QJsonObject{{"id", "po_1"}});
        // Both requests must have reached the backend before the state goes. Otherwise the test
        // could destroy it before anything was under way.
        QVERIFY(backend->waitForRequests(2));
        delete notices;
        notices = nullptr;
        state.reset();
        // Both coroutines still have to run to their end without the object they started on.
        QVERIFY(waitUntil([&] { return payout.isReady() && invoice.isReady(); }, 10s));
        waitForLoads();
        // Nothing was written, opened or closed for a page that is gone.
        QVERIFY(QDir(documents->path()).isEmpty());
        QVERIFY(fakes.fileOpener->opened.isEmpty());
        QCOMPARE(closed, 0);
    }

    // --- the sheet ---

    void sheetShowsBalanceHistoryAndAddTile()
    {
        backend->on("GET", "/api/rovento/payout-history/:name")
            .reply(200, historyAnswer({QJsonObject{{"id", "po_1"}, {"amount", 10}, {"status", "failed"}},
                                       QJsonObject{{"payout_id", 2}, {"amount", "5"}}}));
        RoventoAccountPage page(new RoventoAccountPageState);
        page.resize(600, 900);
        page.show();
        QVERIFY(waitUntil([&] { return page.state()->view() != RoventoAccountPageState::View::loading; }));
        waitForLoads();
        page.state()->_userData = std::make_shared<DriverAccountDataRecord>(
            QJsonObject{{"username", "dario"}, {"pendingPayout", 9}, {"totalEarnings", 120},
                        {"groupAggregation", QJsonObject{{"isInGroup", true}, {"isHost", true}}}});
        DriverPayoutSheet sheet(page);
        // The sheet starts loading the history as it is built, so it reports loading before the
        // event loop has run.
        QVERIFY(sheet.isLoadingHistory());
        QVERIFY(waitUntil([&] { return !sheet.isLoadingHistory(); }));
        // The pending payout of 9 is shown, not the total earnings of 120.
        QCOMPARE(sheet.findChild<VelkaroText *>(u"payoutAvailable"_s)->text(), AppSettings::instance().formatCurrency(9));
        QVERIFY(sheet.findChild<QWidget *>(u"payoutHostBlock"_s));
        QVERIFY(sheet.findChild<VelkaroSwipeAction *>(u"payout_po_1"_s));
        // The row's object name is built from its id, here the number 2 found under payout_id.
        QVERIFY(sheet.findChild<VelkaroSwipeAction *>(u"payout_2"_s));
        QVERIFY(sheet.findChild<QWidget *>(u"payoutAddPaymentMethod"_s));
        QVERIFY(!sheet.findChild<QWidget *>(u"payoutBankCard"_s));
        // A stored account: the card in place of the add tile.
        page.state()->_userData->insert(u"paymentInfo"_s, QJsonObject{{"accountHolder", "Dario"}, {"iban", "DE89 3704 0044 0532 0130 00"}});
        // Inserting into the record does not announce itself, so the signal is emitted by hand to
        // make the sheet redraw.
        emit page.state()->changed();
        QVERIFY(waitUntil([&] { return sheet.findChild<QWidget *>(u"payoutBankCard"_s) != nullptr; }));
        QVERIFY(waitUntil([&] { return sheet.findChild<QWidget *>(u"payoutAddPaymentMethod"_s) == nullptr; }));
        // The history is not asked for again on a redraw.
        QCOMPARE(backend->requests("GET", u"/api/rovento/payout-history/dario"_s).size(), 1);
    }

    // --- the sheets in a window ---

    void payoutSheetThenBankSheetThenStore()
    {
        FakePasswordVerifier verifier;
        backend->on("GET", "/api/rovento/payout-history/:name").reply(200, historyAnswer({}));
        backend->on("PATCH", "/api/driver/stripe-payment").reply(200, QJsonObject{{"success", true}, {"stripeAccountId", "ba_9"}});
        fakes.clock->scale = 0.01;
        auto window = std::make_unique<QWidget>();
        window->resize(1400, 900);
        auto *navigator = new Navigator(window.get());
        navigator->setGeometry(0, 0, 1400, 900);
        auto *page = new RoventoAccountPage;
        navigator->push(std::make_unique<PageRoute>(page, RouteSettings{u"/rovento-main"_s, {}}));
        window->show();
        QVERIFY(waitUntil([&] { return page->state()->view() != RoventoAccountPageState::View::loading; }));
        waitForLoads();
        // Without paymentInfo the sheet offers the add tile, which this test needs to press. The
        // email is the account the password check is later asked about.
        page->state()->_userData = std::make_shared<DriverAccountDataRecord>(
            QJsonObject{{"username", "dario"}, {"email", "d@demo.test"}});

        QVERIFY(page->openSheet(DriverAccountSheets::paymentSetup));
        QVERIFY(DriverSignals::bottomSheetOpenNotifier().value());
        QVERIFY(page->state()->_isHeaderHidden);
        auto *add = window->findChild<VelkaroListTile *>(u"payoutAddPaymentMethod"_s);
        QVERIFY(waitUntil([&] { return (add = window->findChild<VelkaroListTile *>(u"payoutAddPaymentMethod"_s)) != nullptr; }));
        QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
        // The payout sheet gives way to the bank sheet, and the page gets its header back.
        QVERIFY(waitUntil([&] { return !DriverSignals::bottomSheetOpenNotifier().value(); }));
        QVERIFY(waitUntil([&] { return !page->state()->_isHeaderHidden; }));
        // Becomes null when the sheet is destroyed, which is how the test later notices that it
        // has closed.
        QPointer<DriverBankAccountSheet> bank;
        QVERIFY(waitUntil([&] { return (bank = window->findChild<DriverBankAccountSheet *>()) != nullptr; }));
        StripePaymentModalState *form = bank->state();
        // The form opens in US mode, so the test switches it before entering an IBAN and a BIC.
        QVERIFY(form->_isUSAccount());
        form->setHolder(u"Dario Demo"_s);
        form->setUsAccount(false);
        form->setIban(u"DE89 3704 0044 0532 0130 00"_s);
        form->setBic(u"COBADEFFXXX"_s);

        auto *connect = bank->findChild<VelkaroButton *>(u"connectBankAccount"_s);
        QTest::mouseClick(connect, Qt::LeftButton, {}, connect->rect().center());
        VelkaroTextField *password = nullptr;
        // The press on connect brings up a password prompt, and the details are sent after that is
        // confirmed.
        QVERIFY(waitUntil([&] { return (password = window->findChild<VelkaroTextField *>(u"bankPassword"_s)) != nullptr; }));
        password->setText(u"secret"_s);
        auto *confirm = window->findChild<VelkaroButton *>(u"bankConfirmPassword"_s);
        QTest::mouseClick(confirm, Qt::LeftButton, {}, confirm->rect().center());
        QVERIFY(waitUntil([&] { return backend->requests("PATCH", u"/api/driver/stripe-payment"_s).size() == 1; }));
        QCOMPARE(verifier.asked, 1);
        QCOMPARE(verifier.lastAccount, u"d@demo.test"_s);
        QVERIFY(waitUntil([&] { return !bank; }));
        waitForLoads();
        // Neither the PATCH answer nor the default profile contains an IBAN, so this value can
        // only be the one typed into the form, spaces included.
        QCOMPARE(page->state()->_userData->map(u"paymentInfo").value("iban"_L1).toString(), u"DE89 3704 0044 0532 0130 00"_s);
        window.reset();
        // Runs pending deleteLater calls now, since the event loop does not turn again in this
        // test and those objects would otherwise live on into cleanup.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// The class with Q_OBJECT is declared in this source file, so the generated moc code has to be
// included after it.
QTEST_MAIN(TestDriverPayouts)
#include "tst_driver_payouts.moc"
