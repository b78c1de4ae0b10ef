// The payment settings sheet on the merchant account page against the fake backend: the
// opening with its loading sheet, the balances, the sections per condition, the page or the
// sheet going away mid-request, the payout schedule with the manual payout, the instant payout
// from confirmation to reload, the invoice download into the private folder, and the waiting
// costs with their invoice.
#include "config/api_config.h"
#include "modules/ravevidi/account/account_page_sections.h"
#include "modules/ravevidi/pages/ravevidi_account_page.h"
#include "modules/ravevidi/payments/payment_settings_sheet.h"
#include "modules/ravevidi/payments/payment_settings_state.h"
#include "modules/ravevidi/payments/payout_invoice.h"
#include "modules/ravevidi/payments/payouts.h"
#include "platform/app_directories.h"
#include "shared/navigation/navigation_visibility.h"
#include "shared/navigation/navigator.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_slider.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The base profile that openPage serves by default. Its iban is what lets an instant payout reach
// the confirmation: noPayoutWithoutBankOrBalance removes that key and expects the bank account
// banner instead.
const QJsonObject merchant{{"username", "demo-merchant"},
                           {"email", "merchant@demo.test"},
                           {"iban", "DE89370400440532013000"}};

// Small body that starts with the PDF signature, so the download accepts it. The invoice test also
// compares the saved file with these bytes one for one.
const QByteArray pdf = "%PDF-1.4\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n";

// Figures in the shape the earnings endpoint returns. Callers vary the available balance, while 50
// paid out and the single payout, id 42 over 100, stay fixed. Those fixed values lead to "$50.00"
// in the sheet and "-$100.00" in the payout row.
QJsonObject earningsReply(double available, double total = 1200)
{
    return {{"success", true},
            {"earnings", QJsonObject{{"totalEarnings", total}, {"availableBalance", available}, {"totalPaidOut", 50}}},
            {"recentPayouts", QJsonArray{QJsonObject{{"id", 42}, {"amount", 100}, {"payout_date", "2024-03-05"}}}}};
}

// Clicks the middle of the widget. A null widget fails the test here rather than crashing in
// rect(), but QVERIFY leaves this helper alone, so the calling test goes on to its next line.
void click(QWidget *widget)
{
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Gives an empty string when the root or the label is missing, so a comparison fails with readable
// text instead of a null access. An expected empty string could therefore not tell a blank label
// from an absent one.
QString textOf(const QWidget *root, const QString &name)
{
    const auto *label = root ? root->findChild<VelkaroText *>(name) : nullptr;
    return label ? label->text() : QString();
}

} // namespace

// Each test runs the real page and sheet in a real window, with the platform and the HTTP backend
// faked. init builds the fakes, openPage the window and page, openSheet the sheet, and cleanup
// takes them down again. Tests override a default reply by registering the same route again before
// the request that needs it.
class TestPaymentSettingsSheet : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    std::unique_ptr<FakeServer> backend;
    std::unique_ptr<QWidget> window;
    // Owned by the window as its child, so it is valid only between openPage and cleanup.
    Navigator *navigator = nullptr;
    // Owned by its route. The QPointer turns null when the page is destroyed, which
    // pageGoesWhileLoading waits for.
    QPointer<RavevidiAccountPage> page;
    // Collects each notice of the page's state in order. While it is empty, bannerText asks for
    // index -1, for which QStringList::value returns an empty string, so "no banner yet" compares
    // equal to an empty QString.
    QStringList banners;

    // The latest banner the page was given (the banner itself lives 3 ms on the fast clock).
    QString bannerText() const { return banners.value(banners.size() - 1); }

    // Puts the account page on a navigator of its own and returns once the profile has loaded. The
    // profile reply has to be registered before the page is pushed, because the page asks for it
    // while opening.
    void openPage(const QJsonObject &profile = merchant)
    {
        backend->on("GET", "/api/users/profile").reply(200, QJsonObject{{"success", true}, {"user", profile}});
        window = std::make_unique<QWidget>();
        window->resize(1000, 900);
        navigator = new Navigator(window.get());
        navigator->setGeometry(0, 0, 1000, 900);
        // Turns any named route into a label that carries the route's name as its object name, so
        // a test can navigate to a made-up place such as "/elsewhere" and then find it.
        navigator->setRouteFactory([](const RouteSettings &settings) -> std::unique_ptr<Route> {
            auto *other = new QLabel(settings.name);
            other->setObjectName(settings.name);
            return std::make_unique<PageRoute>(other, settings);
        });
        page = new RavevidiAccountPage(new RavevidiAccountPageState({}, nullptr));
        banners.clear();
        // Connected before the push, so notices raised while the page loads are recorded too.
        connect(page->state(), &RavevidiAccountPageState::notice, this,
                [this](NotificationType, const QString &message) { banners << message; });
        navigator->push(std::make_unique<PageRoute>(page, RouteSettings{u"/account"_s, {}}));
        window->show();
        QVERIFY(waitUntil([&] { return !page->state()->isProfileLoadRunning() && page->state()->_userData; }));
    }

    // Searches the whole window, and an empty name matches the first child of the type whatever it
    // is called. Without a window the answer is null.
    template<typename T>
    T *find(const QString &name = QString()) const
    {
        return window ? window->findChild<T *>(name) : nullptr;
    }
    PaymentSettingsSheet *sheet() const { return find<PaymentSettingsSheet>(); }
    // Returns a count rather than a yes or no, so a test can tell one loading sheet from two
    // stacked ones.
    int loadingSheets() const { return window ? int(window->findChildren<QWidget *>(u"flowLoadingSheet"_s).size()) : 0; }

    // Opens the sheet and waits until it stands.
    PaymentSettingsSheet *openSheet()
    {
        // QVERIFY expands to a plain return, which does not compile in a function that returns a
        // pointer, hence the lambda around it. A failed check leaves just the lambda, so openSheet
        // still returns and its result may then be null.
        [&] { QVERIFY(page->openSheet(AccountSheets::paymentSettings)); }();
        [&] { QVERIFY(waitUntil([&] { return sheet() != nullptr && loadingSheets() == 0; })); }();
        return sheet();
    }

    // Asks whether the widget would show if its window did, so hidden parents below the window
    // count and the window's own state does not. Null counts as not shown, so !shown(...) also
    // holds for a section that was never built.
    static bool shown(QWidget *widget) { return widget && widget->isVisibleTo(widget->window()); }

    // Drives a task to its end from a test that is not a coroutine, by spinning the event loop
    // until the flag is set. A task that waits for a user's answer never sets it and fails after
    // 10 seconds.
    template<typename T>
    static void run(QCoro::Task<T> task)
    {
        bool done = false;
        // The lambda needs a name: a coroutine reaches its captures through the closure object,
        // and a temporary one would be gone by the time the task resumes.
        auto waiter = [&]() -> QCoro::Task<void> {
            co_await task;
            done = true;
        };
        auto running = waiter();
        QVERIFY(waitUntil([&] { return done; }, 10s));
    }

private slots:
    // Runs before every test function and every data row, so replies, settings and stored files
    // from one run do not reach the next.
    void init()
    {
        fakes = FakePlatform::install();
        AppSettings::instance().resetForTesting();
        // Theme and currency are pinned because the tests compare finished strings such as
        // "$300.00".
        AppSettings::instance().selectedTheme = u"Light"_s;
        AppSettings::instance().setRoventoCurrency(u"Dollar"_s);
        // Shrinks the app's timed waits a thousandfold; a banner of three seconds lasts 3 ms. That
        // is why tests read banners from the recorded notices and not from the screen.
        fakes.clock->scale = 0.001;
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
        // The token behind the "Bearer tok-123" header that the request checks expect.
        fakes.secureStore->secrets.insert(u"auth_token"_s, u"tok-123"_s);
        // Defaults for a merchant with 300 available, one paid order in the history and no waiting
        // charges. The empty charge list is what keeps the waiting costs section hidden at first.
        backend->on("GET", "/api/ravevidi/payment-methods").reply(200, QJsonObject{{"success", true}, {"methods", QJsonArray{}}});
        backend->on("GET", "/api/ravevidi/earnings").reply(200, earningsReply(300));
        backend->on("GET", "/api/ravevidi/earnings-history")
            .reply(200, QJsonObject{{"success", true},
                                    {"transactions", QJsonArray{QJsonObject{{"amount", 12.5}, {"order_id", 17}, {"status", "paid"}}}}});
        backend->on("GET", "/api/ravevidi/waiting-charges").reply(200, QJsonObject{{"success", true}, {"charges", QJsonArray{}}});
        // The visibility is static and outlives a test, so one that stopped with the navigation
        // hidden would otherwise upset the next.
        NavigationVisibility::show();
        // Clears saved invoices, since invoiceRefusals expects the folder to hold no file at all.
        QDir(AppDirectories::temporary()).removeRecursively();
    }
    // The window goes first, while the backend still exists for requests in flight. Pending
    // deleteLater calls are then flushed explicitly, because processEvents can leave them queued,
    // and the backend follows last.
    void cleanup()
    {
        window.reset();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        backend.reset();
    }

    // The loading sheet stands while the figures load; the sheet opens once they have, and
    // everything is as before once it closes.
    void openingAndClosing()
    {
        openPage();
        // Replaces the default after the page has loaded. The 150 ms give the test time to see the
        // loading sheet before the figures arrive.
        backend->on("GET", "/api/ravevidi/earnings").delay(150ms).reply(200, earningsReply(300));
        QVERIFY(page->openSheet(AccountSheets::paymentSettings));
        // The flag and the hidden navigation are checked without waiting: both change within
        // openSheet itself, before any reply, and the flag is what a second tap runs into.
        QVERIFY(page->state()->_isPaymentSettingsOpen);
        QVERIFY(!NavigationVisibility::isVisible());
        QVERIFY(waitUntil([&] { return loadingSheets() == 1; }));
        QCOMPARE(textOf(find<QWidget>(u"flowLoadingSheet"_s), u"flowLoadingText"_s), u"Loading..."_s);
        QVERIFY(!sheet());
        // A second tap while it loads opens nothing more.
        QVERIFY(page->openSheet(AccountSheets::paymentSettings));

        QVERIFY(waitUntil([&] { return sheet() && loadingSheets() == 0; }));
        QCOMPARE(window->findChildren<PaymentSettingsSheet *>().size(), 1);
        // One sheet and one request show that the second tap was swallowed although openSheet
        // returned true. The count starts with the backend, so it also covers the page's own
        // opening.
        QCOMPARE(backend->requests("GET", u"/api/ravevidi/earnings"_s).size(), 1);
        QCOMPARE(textOf(sheet(), u"paymentSettingsTitle"_s), u"Payment Settings"_s);
        QCOMPARE(textOf(sheet(), u"availableBalance"_s), u"$300.00"_s);
        QCOMPARE(textOf(sheet(), u"totalEarnings"_s), u"$1,200.00"_s);
        QCOMPARE(textOf(sheet(), u"paidOut"_s), u"$50.00"_s);
        QVERIFY(!NavigationVisibility::isVisible());

        VelkaroBottomSheet::close(sheet());
        QVERIFY(waitUntil([&] { return !page->state()->_isPaymentSettingsOpen; }));
        QVERIFY(NavigationVisibility::isVisible());
    }

    // "Available" is the backend's releasable money alone, the same figure a payout moves; the
    // group's takings show apart.
    void availableIsWhatCanBePaidOut()
    {
        openPage();
        // A negative balance shows as $0.00. The group's 100 must not be mixed in: a sum would
        // give 80 here.
        QJsonObject reply = earningsReply(-20);
        reply.insert(u"groupEarnings"_s, QJsonObject{{"groupId", 7}, {"totalEarnings", 100}});
        backend->on("GET", "/api/ravevidi/earnings").reply(200, reply);
        PaymentSettingsSheet *opened = openSheet();
        QCOMPARE(textOf(opened, u"availableBalance"_s), u"$0.00"_s);
        QCOMPARE(textOf(opened, u"groupTotal"_s), u"$100.00"_s);
    }

    void sectionsFollowTheirConditions()
    {
        openPage();
        PaymentSettingsSheet *opened = openSheet();
        QVERIFY(!shown(opened->section(PaymentSheetSection::waitingCosts)));
        QVERIFY(!shown(opened->section(PaymentSheetSection::groupMemberEarnings)));
        QVERIFY(shown(opened->section(PaymentSheetSection::payoutSchedule)));
        QVERIFY(shown(opened->section(PaymentSheetSection::history)));
        // A hidden section must not cost a request either.
        QVERIFY(backend->requests("GET", u"/api/ravevidi/group/7/member-earnings"_s).isEmpty());

        // A deduction arrives with a reload: the section shows with its row.
        page->state()->_waitingChargeDeductions = {QJsonObject{{"order_id", 5}, {"amount", 4.5}, {"waiting_seconds", 61}}};
        // The list was written straight into the state, so the signal has to be sent by hand for
        // the sheet to redraw.
        emit page->state()->changed();
        QVERIFY(shown(opened->section(PaymentSheetSection::waitingCosts)));
        // The total stays at zero because only the list of deductions was set; it is not summed
        // from the rows. The invoice opened below takes its $4.50 from the clicked row.
        QCOMPARE(textOf(opened, u"waitingTotal"_s), u"-$0.00"_s);
        click(opened->findChild<VelkaroTap *>(u"waitingChargeRow"_s));
        QVERIFY(waitUntil([&] { return find<QWidget>(u"waitingChargeInvoice"_s) != nullptr; }));
        QCOMPARE(textOf(find<QWidget>(u"waitingChargeInvoice"_s), u"invoiceAmount"_s), u"-$4.50"_s);
    }

    // The group's admin sees each member's earnings, asked for anew on each redraw; the
    // request of the latest redraw is the one shown.
    void memberEarningsForTheAdmin()
    {
        openPage();
        // Set before the sheet opens, because the group and the role decide whether the section
        // appears. The role "owner" counts as admin here.
        page->state()->_currentGroup = QJsonObject{{"id", 7}, {"role", "owner"}};
        // One member comes without a name and one with an empty name and no earnings. Both must
        // still get a row.
        backend->on("GET", "/api/ravevidi/group/:id/member-earnings")
            .delay(100ms)
            .reply(200, QJsonObject{{"success", true},
                                    {"memberEarnings", QJsonArray{QJsonObject{{"totalEarnings", 20}},
                                                                  QJsonObject{{"name", ""}, {"deliveries", 3}}}}});
        PaymentSettingsSheet *opened = openSheet();
        QVERIFY(shown(opened->section(PaymentSheetSection::groupMemberEarnings)));
        QVERIFY(waitUntil([&] { return opened->findChildren<QWidget *>(u"memberEarning"_s).size() == 2; }));
        const FakeRequest asked = backend->requests("GET", u"/api/ravevidi/group/7/member-earnings"_s).value(0);
        QCOMPARE(asked.header("Authorization"), QByteArray("Bearer tok-123"));

        // A redraw drops the rows at once for the loading placeholder and sends a second request.
        opened->state()->rebuild();
        QVERIFY(opened->findChild<QWidget *>(u"memberEarningsLoading"_s));
        // Closing waits until the second request has reached the backend, so its answer is truly
        // outstanding when the sheet goes.
        QVERIFY(waitUntil([&] { return backend->requests("GET", u"/api/ravevidi/group/7/member-earnings"_s).size() == 2; }));
        // The sheet closes while the request runs: its answer finds nothing to draw.
        VelkaroBottomSheet::close(opened);
        QVERIFY(waitUntil([&] { return !sheet(); }));
        // Longer than the reply's 100 ms delay, so the late answer arrives within this wait.
        QTest::qWait(150);
        QVERIFY(NavigationVisibility::isVisible());
    }

    // The page goes while the sheet's figures load: no sheet opens, the loading sheet goes
    // exactly once and the navigation comes back.
    void pageGoesWhileLoading()
    {
        openPage();
        backend->on("GET", "/api/ravevidi/earnings").delay(200ms).reply(200, earningsReply(300));
        QVERIFY(page->openSheet(AccountSheets::paymentSettings));
        QVERIFY(waitUntil([&] { return loadingSheets() == 1; }));
        // Removes the account page's route, and the page with it, while the earnings reply is
        // still held back.
        navigator->pushNamedAndRemoveAll(u"/elsewhere"_s);
        QVERIFY(waitUntil([&] { return page.isNull(); }));
        QVERIFY(waitUntil([&] { return loadingSheets() == 0; }));
        // Outlasts the 200 ms reply. A sheet opened by the late answer would be there by now.
        QTest::qWait(300);
        QVERIFY(!sheet());
        QVERIFY(NavigationVisibility::isVisible());
        QVERIFY(find<QLabel>(u"/elsewhere"_s));
    }

    // Choosing "Manual" saves it, gives the sheet up for the manual payout and says
    // "activated" only once both the schedule and the profile took it.
    void manualScheduleOpensTheManualPayout_data()
    {
        QTest::addColumn<int>("profileStatus");
        // "profile refused" lets the schedule request succeed and fails the profile update that
        // follows, which must end in the failure banner.
        QTest::addColumn<QString>("banner");
        QTest::newRow("saved") << 200 << u"Payout Schedule activated!"_s;
        QTest::newRow("profile refused") << 500 << u"Update failed. Please try again."_s;
    }
    void manualScheduleOpensTheManualPayout()
    {
        QFETCH(int, profileStatus);
        QFETCH(QString, banner);
        openPage();
        backend->on("POST", "/ravevidi_groups/update-payout-schedule").reply(200, QJsonObject{{"success", true}});
        backend->on("PUT", "/api/ravevidi/profile").reply(profileStatus, QJsonObject{{"success", profileStatus == 200}});
        PaymentSettingsSheet *opened = openSheet();
        auto *selector = opened->findChild<VelkaroSliderExpanded *>(u"payoutScheduleSelector"_s);
        QVERIFY(selector);
        QCOMPARE(selector->selectedIndex(), 3);   // never set: Manual
        // The selector has four equal parts whose centres lie at 1/8, 3/8, 5/8 and 7/8 of its
        // width. At 400 pixels, x = 50 picks index 0, daily, and x = 350 picks index 3, manual.
        QTest::mouseClick(selector, Qt::LeftButton, {}, QPoint(selector->width() / 8, selector->height() / 2));
        QCOMPARE(opened->state()->selectedPayoutSchedule, u"daily"_s);
        // Lets the daily save finish before the next choice. With a refused profile that banner
        // never comes, so the second condition ends the wait at once.
        QVERIFY(waitUntil([&] { return bannerText() == u"Daily payout activated!"_s || profileStatus != 200; }));

        QTest::mouseClick(selector, Qt::LeftButton, {}, QPoint(selector->width() * 7 / 8, selector->height() / 2));
        QVERIFY(waitUntil([&] { return !sheet() && find<QWidget>(u"manualPayoutSheet"_s); }));
        QVERIFY(waitUntil([&] { return backend->requests("POST", u"/ravevidi_groups/update-payout-schedule"_s).size() == 2; }));
        // Index 1 is the manual choice; index 0 was the daily one.
        const FakeRequest saved = backend->requests("POST", u"/ravevidi_groups/update-payout-schedule"_s).value(1);
        QCOMPARE(saved.body, QByteArray("{\"schedule\":\"manual\",\"minimumAmount\":10.0}"));
        QCOMPARE(saved.header("Authorization"), QByteArray("Bearer tok-123"));
        // Retried, because the banner follows the profile reply, which may come after the manual
        // payout sheet has opened.
        QTRY_COMPARE(bannerText(), banner);

        QWidget *manual = find<QWidget>(u"manualPayoutSheet"_s);
        QCOMPARE(textOf(manual, u"payoutBalance"_s), u"$300.00"_s);
        // The button offers the balance less the fee: 300.00 - 4.50 = 295.50.
        QCOMPARE(textOf(manual, u"payoutFee"_s), u"-$4.50"_s);
        auto *withdraw = manual->findChild<VelkaroButton *>(u"withdrawButton"_s);
        QCOMPARE(withdraw->label(), u"Withdraw $295.50"_s);
        QVERIFY(withdraw->isEnabled());
        // The navigation stays hidden, as one sheet has given way to another and not to the page.
        QVERIFY(!NavigationVisibility::isVisible());
    }

    void refusedScheduleShowsTheReason()
    {
        openPage();
        // The refusal comes with status 200, so the success field decides and not the status. The
        // error text becomes the banner, and the profile must not be touched afterwards.
        backend->on("POST", "/ravevidi_groups/update-payout-schedule")
            .reply(200, QJsonObject{{"success", false}, {"error", "Group is frozen"}});
        PaymentSettingsSheet *opened = openSheet();
        auto *selector = opened->findChild<VelkaroSliderExpanded *>(u"payoutScheduleSelector"_s);
        QTest::mouseClick(selector, Qt::LeftButton, {}, QPoint(selector->width() * 3 / 8, selector->height() / 2));
        QTRY_COMPARE(bannerText(), u"Group is frozen"_s);
        QVERIFY(backend->requests("PUT", u"/api/ravevidi/profile"_s).isEmpty());
        // The choice stays on screen while the sheet is open.
        QCOMPARE(opened->state()->selectedPayoutSchedule, u"weekly"_s);
    }

    void belowTheMinimumNoWithdraw()
    {
        openPage();
        // One cent below the minimum of 10.00. It has to be registered before openSheet, which
        // loads the figures the manual payout sheet then shows.
        backend->on("GET", "/api/ravevidi/earnings").reply(200, earningsReply(9.99));
        openSheet();
        Payouts::showManualPayoutSheet(*page);
        QVERIFY(waitUntil([&] { return find<QWidget>(u"manualPayoutSheet"_s) != nullptr; }));
        auto *withdraw = find<QWidget>(u"manualPayoutSheet"_s)->findChild<VelkaroButton *>(u"withdrawButton"_s);
        QCOMPARE(withdraw->label(), u"Minimum $10.00 required"_s);
        QVERIFY(!withdraw->isEnabled());
    }

    // Confirm, process, the backend's amount in the banner, then the figures reload.
    void instantPayoutConfirmedProcessedReloaded()
    {
        openPage();
        // Opening and closing the sheet loads the earnings into the page's state, where the
        // instant payout reads the balance.
        openSheet();
        VelkaroBottomSheet::close(sheet());
        // The backend's net amount differs on purpose from the 295.50 computed for the
        // confirmation, so the banner shows which of the two it uses.
        backend->on("POST", "/api/ravevidi/instant-payout")
            .delay(100ms)
            .reply(200, QJsonObject{{"success", true}, {"payout", QJsonObject{{"net_amount", 295.25}}}});
        // Drops the requests made by opening the sheet, so the counts below cover the payout and
        // its reload alone.
        backend->clearRequests();
        bool done = false;
        auto paying = [&]() -> QCoro::Task<void> {
            co_await Payouts::processInstantPayout(*page);
            done = true;
        };
        auto running = paying();
        QVERIFY(waitUntil([&] { return find<QWidget>(u"payoutConfirmation"_s) != nullptr; }));
        QWidget *confirmation = find<QWidget>(u"payoutConfirmation"_s);
        QCOMPARE(textOf(confirmation, u"payoutNet"_s), u"$295.50"_s);
        // No money may move before the merchant confirms.
        QVERIFY(backend->requests("POST", u"/api/ravevidi/instant-payout"_s).isEmpty());
        click(confirmation->findChild<VelkaroButton *>(u"confirmPayout"_s));
        QVERIFY(waitUntil([&] { return loadingSheets() == 1; }));
        QVERIFY(waitUntil([&] { return done; }));
        QVERIFY(waitUntil([&] { return loadingSheets() == 0; }));
        const FakeRequest sent = backend->requests("POST", u"/api/ravevidi/instant-payout"_s).value(0);
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer tok-123"));
        // The request names no amount; the backend settles it and reports it back.
        QVERIFY(sent.body.isEmpty());
        QCOMPARE(bannerText(), u"✅ Instant payout completed! $295.25 transferred."_s);
        QCOMPARE(backend->requests("GET", u"/api/ravevidi/earnings"_s).size(), 1);
        QCOMPARE(backend->requests("GET", u"/api/ravevidi/earnings-history"_s).size(), 1);
        QVERIFY(NavigationVisibility::isVisible());
    }

    void instantPayoutRefusedOrCancelled_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("banner");
        // The cancelled row needs no reply body, as no request is sent, and it leaves no banner.
        QTest::newRow("cancelled") << false << 200 << QByteArray() << QString();
        QTest::newRow("refused with a reason") << true << 200 << QByteArray(R"({"success":false,"message":"Balance locked"})")
                                               << u"Balance locked"_s;
        // A message that holds markup is not shown to the merchant; the general text replaces it.
        // The last row differs in that its whole body fails to parse.
        QTest::newRow("refused, a page for a reason") << true << 502 << QByteArray(R"({"message":"<html><body>Bad gateway</body></html>)"
                                                                                    R"( <script>x</script> ... much more"})")
                                                      << u"Failed to process instant payout"_s;
        QTest::newRow("not JSON") << true << 502 << QByteArray("<html>Bad gateway</html>")
                                  << u"Failed to process instant payout: the answer is not JSON"_s;
    }
    void instantPayoutRefusedOrCancelled()
    {
        QFETCH(bool, confirm);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        openPage();
        openSheet();
        VelkaroBottomSheet::close(sheet());
        backend->on("POST", "/api/ravevidi/instant-payout").replyRaw(status, body);
        backend->clearRequests();
        bool done = false;
        auto paying = [&]() -> QCoro::Task<void> {
            co_await Payouts::processInstantPayout(*page);
            done = true;
        };
        auto running = paying();
        QVERIFY(waitUntil([&] { return find<QWidget>(u"payoutConfirmation"_s) != nullptr; }));
        QWidget *confirmation = find<QWidget>(u"payoutConfirmation"_s);
        click(confirmation->findChild<VelkaroButton *>(confirm ? u"confirmPayout"_s : u"cancelPayout"_s));
        QVERIFY(waitUntil([&] { return done; }));
        QCOMPARE(backend->requests("POST", u"/api/ravevidi/instant-payout"_s).size(), confirm ? 1 : 0);
        QFETCH(QString, banner);
        QCOMPARE(bannerText(), banner);
        // A refused or cancelled payout leaves the figures alone and does not reload them.
        QVERIFY(backend->requests("GET", u"/api/ravevidi/earnings"_s).isEmpty());
        QVERIFY(waitUntil([&] { return loadingSheets() == 0; }));
        QVERIFY(NavigationVisibility::isVisible());
    }

    void noPayoutWithoutBankOrBalance_data()
    {
        QTest::addColumn<bool>("bank");
        QTest::addColumn<double>("available");
        QTest::addColumn<QString>("banner");
        // Each row breaks one condition and keeps the other intact, so the banner can be traced to
        // a single cause.
        QTest::newRow("no bank") << false << 300.0 << u"Please add a bank account first before requesting a payout"_s;
        QTest::newRow("no balance") << true << 0.0 << u"No balance available for payout"_s;
    }
    void noPayoutWithoutBankOrBalance()
    {
        QFETCH(bool, bank);
        QFETCH(double, available);
        QJsonObject profile = merchant;
        if (!bank)
            profile.remove(u"iban"_s);
        openPage(profile);
        // Written straight into the state, so no sheet has to open first.
        page->state()->_earningsData.insert(u"availableBalance"_s, available);
        // Finishes only if the payout gives up by itself; a confirmation waiting for an answer
        // would run into the time limit.
        run(Payouts::processInstantPayout(*page));
        QTEST(bannerText(), "banner");
        QVERIFY(!find<QWidget>(u"payoutConfirmation"_s));
    }

    // Only payouts offer their invoice; earnings carry none.
    void onlyPayoutRowsOfferAnInvoice()
    {
        openPage();
        PaymentSettingsSheet *opened = openSheet();
        QWidget *history = opened->section(PaymentSheetSection::history);
        QCOMPARE(history->findChildren<QWidget *>(u"historyRow"_s).size(), 1);
        QVERIFY(history->findChildren<QWidget *>(u"payoutRow"_s).isEmpty());
        // Tab 1 holds the payouts. Its single row comes from recentPayouts in the earnings reply,
        // while the first tab's row comes from the earnings history.
        opened->state()->selectHistoryTab(1);
        QVERIFY(waitUntil([&] { return history->findChildren<QWidget *>(u"payoutRow"_s).size() == 1; }));
        QCOMPARE(textOf(history->findChild<QWidget *>(u"payoutRow"_s), u"historyAmount"_s), u"-$100.00"_s);
    }

    void invoiceIsSavedPrivatelyAndOpenedOnce()
    {
        openPage();
        backend->on("GET", "/api/ravevidi/payout/:id/invoice").delay(50ms).replyRaw(200, pdf, "application/pdf");
        // Freezes the time that goes into the file name, so the name can be compared in full.
        fakes.clock->current = QDateTime::fromMSecsSinceEpoch(1718000000000);
        bool done = false;
        const QJsonObject payout{{"id", 42}};
        auto fetching = [&]() -> QCoro::Task<void> {
            co_await PayoutInvoice::download(*page, payout);
            done = true;
        };
        auto running = fetching();
        QVERIFY(waitUntil([&] { return loadingSheets() == 1; }));
        QVERIFY(waitUntil([&] { return done; }));
        QVERIFY(waitUntil([&] { return loadingSheets() == 0; }));
        const FakeRequest asked = backend->requests("GET", u"/api/ravevidi/payout/42/invoice"_s).value(0);
        QCOMPARE(asked.header("Authorization"), QByteArray("Bearer tok-123"));
        QCOMPARE(fakes.fileOpener->opened.size(), 1);
        const QFileInfo saved(fakes.fileOpener->opened[0]);
        QCOMPARE(saved.fileName(), u"payout_invoice_42_1718000000000.pdf"_s);
        QCOMPARE(saved.absolutePath(), QFileInfo(AppDirectories::temporary()).absoluteFilePath());
        // Masks out the group and other bits; none may be set, so other accounts on the machine
        // can neither read nor write the invoice.
        QCOMPARE(saved.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        QFile file(saved.absoluteFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), pdf);
        QVERIFY(bannerText().isEmpty());

        // A second download writes a second file.
        fakes.clock->current = QDateTime::fromMSecsSinceEpoch(1718000000500);
        run(PayoutInvoice::download(*page, QJsonObject{{"id", 42}}));
        QCOMPARE(fakes.fileOpener->opened.size(), 2);
        QVERIFY(fakes.fileOpener->opened[1].endsWith(u"_1718000000500.pdf"_s));
    }

    void invoiceRefusals_data()
    {
        QTest::addColumn<QJsonObject>("entry");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("asked");
        QTest::addColumn<QString>("banner");
        // The backend would answer this row with a valid PDF, so the refusal can come only from
        // the missing id, before any request.
        QTest::newRow("no id") << QJsonObject{{"amount", 12.5}} << 200 << pdf << 0 << u"Payout ID not found"_s;
        QTest::newRow("not found") << QJsonObject{{"id", 42}} << 404 << QByteArray("{}") << 1
                                   << u"Failed to download invoice: 404"_s;
        QTest::newRow("not a PDF") << QJsonObject{{"id", 42}} << 200 << QByteArray("<html>login</html>") << 1
                                   << u"Error downloading invoice: the file is not a PDF"_s;
    }
    void invoiceRefusals()
    {
        QFETCH(QJsonObject, entry);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        openPage();
        // The content type claims a PDF in every row, so "not a PDF" must be judged by the bytes
        // of the body.
        backend->on("GET", "/api/ravevidi/payout/:id/invoice").replyRaw(status, body, "application/pdf");
        run(PayoutInvoice::download(*page, entry));
        // The cast matches the int column, since QTEST compares values of the same type.
        QTEST(int(backend->requests("GET", u"/api/ravevidi/payout/42/invoice"_s).size()), "asked");
        QTEST(bannerText(), "banner");
        QVERIFY(fakes.fileOpener->opened.isEmpty());
        // init emptied the folder, so a file found here would be left over from the refused
        // download.
        QVERIFY(QDir(AppDirectories::temporary()).entryList(QDir::Files).isEmpty());
        QVERIFY(waitUntil([&] { return loadingSheets() == 0; }));
    }
};

QTEST_MAIN(TestPaymentSettingsSheet)
#include "tst_payment_settings_sheet.moc"
