// Joining an order by its security code against a fake backend: the body sent (the code
// trimmed and in capitals, the driver), a blank code that only warns, success (the sheet
// closes, the accepted orders reload, then the banner), the failures and their banners per
// language, a time-out, the busy sheet, and a sheet closed while its request runs.
#include "driver_orders_fixture.h"

#include "config/api_config.h"
#include "modules/rovento/orders/orders_page_state.h"
#include "modules/rovento/orders/request_sheets_state.h"
#include "modules/rovento/pages/join_order_sheet.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_text_field.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/task_result.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

// A test that expects an answer registers its POST route first, builds the page state through
// started(), then puts a sheet on top of it. The sheet sends the join and asks to be closed
// through closeRequested, while banners leave through the page state's notice signal, so the tests
// spy on two objects. The state is declared before the sheet that was given its pointer, because
// locals are destroyed in reverse order.
class TestDriverJoin : public QObject, private DriverOrdersFixture {
    Q_OBJECT

private:
    std::unique_ptr<RoventoOrdersPageState> started()
    {
        // The state counts as started once the backend has seen a request, whichever it is.
        // Clearing the log then leaves a test with the traffic it causes itself: joinsAndReloads()
        // expects exactly one acceptances request and would miscount a leftover from start-up.
        // Routes registered earlier survive the clearing.
        auto state = startedWhen([this](const RoventoOrdersPageState &) { return !backend->requests().isEmpty(); });
        backend->clearRequests();
        return state;
    }

private slots:
    // QSignalSpy keeps signal arguments as QVariants, so the banner's enum must be known to the
    // meta-type system before the first spy is made.
    void initTestCase() { qRegisterMetaType<NotificationType>(); }

    void init()
    {
        startBackend();
    }
    void cleanup()
    {
        stopBackend();
        // The loaded language is shared by the whole process and failuresPerLanguage() switches it
        // to German; the other tests compare English banners.
        AppLocalizationsDelegate::load(QLocale(QLocale::English));
    }

    void joinsAndReloads()
    {
        backend->on("POST", "/api/rovento/orders/join")
            .reply(200, QJsonObject{{"success", true}, {"order", QJsonObject{{"order_id", 7401}}}});
        const auto state = started();
        QSignalSpy banners(state.get(), &RoventoOrdersPageState::notice);
        JoinOrderSheetState sheet(state.get());
        QSignalSpy closed(&sheet, &JoinOrderSheetState::closeRequested);
        bool closedBeforeBanner = false;
        // Reads the spy at the very moment the banner is emitted. A check after finish() would
        // find both signals recorded and could not tell which came first.
        connect(state.get(), &RoventoOrdersPageState::notice, this, [&] { closedBeforeBanner = closed.count() == 1; });
        // Blanks on both sides and small letters, so the body shows trimming and capitals at once:
        // "  join42 " goes out as JOIN42.
        sheet.setCode(u"  join42 "_s);
        finish(sheet.join());

        const QList<FakeRequest> sent = backend->requests("POST", u"/api/rovento/orders/join"_s);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().jsonObject(), (QJsonObject{{"security_code", "JOIN42"}, {"driver_id", "42"}}));
        QCOMPARE(sent.first().header("authorization"), QByteArray("Bearer tok-drv"));
        QCOMPARE(closed.count(), 1);
        QCOMPARE(backend->requests("GET", u"/api/rovento/driver-acceptances/42"_s).size(), 1);
        QCOMPARE(bannersOf(banners).size(), 1);
        QCOMPARE(bannersOf(banners).first().type, NotificationType::success);
        QCOMPARE(bannersOf(banners).first().text, u"Order joined successfully! (#7401)"_s);
        // The banner comes once the sheet has closed.
        QVERIFY(closedBeforeBanner);
    }

    void blankCodeOnlyWarns()
    {
        const auto state = started();
        QSignalSpy banners(state.get(), &RoventoOrdersPageState::notice);
        JoinOrderSheetState sheet(state.get());
        // Three blanks trim down to an empty code, so join() ends before it reaches the backend,
        // with a warning instead of an error and without staying in its joining state.
        sheet.setCode(u"   "_s);
        finish(sheet.join());
        QVERIFY(backend->requests().isEmpty());
        QCOMPARE(bannersOf(banners).size(), 1);
        QCOMPARE(bannersOf(banners).first().type, NotificationType::warning);
        QCOMPARE(bannersOf(banners).first().text, u"Please enter a security code"_s);
        QVERIFY(!sheet.isJoining());
    }

    void failuresPerLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("bannerKey");
        QTest::addColumn<QString>("english");
        // The server's message is recognised whatever its case: "invalid SECURITY code" still
        // gives the specific banner instead of the general one.
        QTest::newRow("invalid, other case") << "en" << 400 << QByteArray(R"({"message":"invalid SECURITY code"})")
                                             << "invalidSecurityCode" << "Invalid Security Code";
        // In German the same message leads to the general banner, so this row expects a different
        // key from the English one above it.
        QTest::newRow("invalid, german") << "de" << 400 << QByteArray(R"({"message":"Invalid Security Code"})")
                                         << "failedToJoinOrder" << "Failed to join order";
        QTest::newRow("not found") << "en" << 404 << QByteArray(R"({"message":"Order not found"})") << "orderNotFound"
                                   << "Order Not Found";
        QTest::newRow("already") << "en" << 409 << QByteArray(R"({"message":"You already have this order"})")
                                 << "youAlreadyHaveThisOrder" << "You already have this order";
        QTest::newRow("500 not json") << "en" << 500 << QByteArray("<html>") << "failedToJoinOrder" << "Failed to join order";
        // Status 200 alone is no success. This row answers success false and the next one leaves
        // out the order; both must end in the general failure banner.
        QTest::newRow("success false") << "en" << 200 << QByteArray(R"({"success":false})") << "failedToJoinOrder"
                                       << "Failed to join order";
        QTest::newRow("no order") << "en" << 200 << QByteArray(R"({"success":true})") << "failedToJoinOrder"
                                  << "Failed to join order";
        // A message that has no banner of its own is not passed on to the driver: the server's
        // wording is dropped for the general text.
        QTest::newRow("rate limited") << "en" << 429 << QByteArray(R"({"success":false,"message":"Too many wrong security codes"})")
                                      << "failedToJoinOrder" << "Failed to join order";
    }
    void failuresPerLanguage()
    {
        QFETCH(QString, language);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, bannerKey);
        QFETCH(QString, english);
        // Loaded before the state and the sheet exist, so whatever text they take up at
        // construction is already in the row's language.
        AppLocalizationsDelegate::load(QLocale(language));
        backend->on("POST", "/api/rovento/orders/join").replyRaw(status, body);
        const auto state = started();
        QSignalSpy banners(state.get(), &RoventoOrdersPageState::notice);
        JoinOrderSheetState sheet(state.get());
        QSignalSpy closed(&sheet, &JoinOrderSheetState::closeRequested);
        sheet.setCode(u"abc123"_s);
        finish(sheet.join());
        QCOMPARE(bannersOf(banners).size(), 1);
        QCOMPARE(bannersOf(banners).first().type, NotificationType::error);
        QCOMPARE(bannersOf(banners).first().text, localizedText(bannerKey, english));
        // Without this a missing German text that fell back to English would pass, because the
        // expected value comes from the same lookup.
        if (language != "en"_L1)
            QVERIFY(bannersOf(banners).first().text != english);
        // The sheet stays with its code; nothing was reloaded.
        QCOMPARE(closed.count(), 0);
        QCOMPARE(sheet.code(), u"abc123"_s);
        QVERIFY(!sheet.isJoining());
        QVERIFY(backend->requests("GET", u"/api/rovento/driver-acceptances/42"_s).isEmpty());
    }

    void timeOut()
    {
        backend->on("POST", "/api/rovento/orders/join").noAnswer();
        const auto state = started();
        // The route gives no answer, so nothing but the time-out can end join(). The clock is sped
        // up after started(), which leaves start-up at the fixture's own pace.
        fakes.clock->scale = 0.001;
        QSignalSpy banners(state.get(), &RoventoOrdersPageState::notice);
        JoinOrderSheetState sheet(state.get());
        sheet.setCode(u"X1"_s);
        finish(sheet.join());
        QCOMPARE(bannersOf(banners).size(), 1);
        QCOMPARE(bannersOf(banners).first().text, u"Failed to join order"_s);
    }

    void busySheetIgnoresButtons()
    {
        backend->on("POST", "/api/rovento/orders/join")
            .reply(200, QJsonObject{{"success", true}, {"order", QJsonObject{{"order_id", 1}}}})
            .delay(300ms);
        const auto state = started();
        JoinOrderSheet view(state.get(), true);
        QSignalSpy closed(view.state(), &JoinOrderSheetState::closeRequested);
        QTest::keyClicks(view.codeField()->lineEdit(), u"abc"_s);
        // Capitals as typed.
        QCOMPARE(view.codeField()->text(), u"ABC"_s);
        QCOMPARE(view.state()->code(), u"ABC"_s);
        // Started without waiting for its end. The route's 300 ms delay keeps this join open while
        // the lines below try cancel() and a second join().
        view.state()->join();
        QVERIFY(view.state()->isJoining());
        QVERIFY(view.joinButton()->isLoading());
        view.state()->cancel();
        // The second join ends at once while the first still runs: no close request has come yet.
        // Afterwards one POST and one close are counted, both belonging to the first join.
        finish(view.state()->join());
        QCOMPARE(closed.count(), 0);
        QVERIFY(waitUntil([&] { return !view.state()->isJoining(); }));
        QCOMPARE(backend->requests("POST", u"/api/rovento/orders/join"_s).size(), 1);
        QCOMPARE(closed.count(), 1);
        QVERIFY(!view.joinButton()->isLoading());
    }

    void sheetClosedMidRequest_data()
    {
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("success") << true;
        QTest::newRow("failure") << false;
    }
    void sheetClosedMidRequest()
    {
        QFETCH(bool, succeeds);
        FakeRoute &route = backend->on("POST", "/api/rovento/orders/join");
        if (succeeds)
            route.reply(200, QJsonObject{{"success", true}, {"order", QJsonObject{{"order_id", 9}}}});
        else
            route.reply(400, QJsonObject{{"message", "Invalid security code"}});
        route.delay(200ms);
        const auto state = started();
        QSignalSpy banners(state.get(), &RoventoOrdersPageState::notice);
        auto sheet = std::make_unique<JoinOrderSheetState>(state.get());
        sheet->setCode(u"abc"_s);
        sheet->join();
        // The request must have reached the backend before the sheet is destroyed; otherwise the
        // test might cover a join that was not sent at all.
        QVERIFY(backend->waitForRequests(1));
        sheet.reset();
        // The sheet is gone and its task was not kept, so the page's count of running loads tells
        // when the join, and the reload after a success, are over.
        QVERIFY(waitUntil([] { return RoventoOrdersPageState::loadsInFlight() == 0; }));
        if (succeeds) {
            // A join that went through still reloads and says so on the page.
            QCOMPARE(backend->requests("GET", u"/api/rovento/driver-acceptances/42"_s).size(), 1);
            QCOMPARE(bannersOf(banners).size(), 1);
            QCOMPARE(bannersOf(banners).first().type, NotificationType::success);
        } else {
            QVERIFY(banners.isEmpty());
        }
    }

    void noIdentitySendsNothing()
    {
        const auto state = started();
        // Removed after start-up, so the page itself begins with a driver and just the join finds
        // none. It then fails with the general banner before sending a request.
        fakes.preferences->remove(u"user_id"_s);
        QSignalSpy banners(state.get(), &RoventoOrdersPageState::notice);
        JoinOrderSheetState sheet(state.get());
        sheet.setCode(u"abc"_s);
        finish(sheet.join());
        QVERIFY(backend->requests().isEmpty());
        QCOMPARE(bannersOf(banners).first().text, u"Failed to join order"_s);
    }
};

QTEST_MAIN(TestDriverJoin)
#include "tst_driver_join.moc"
