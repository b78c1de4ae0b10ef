// The delivery sheet as the driver shows it to the buyer: the QR once the code is known (and the
// wait before), the header's order and customer, the code row, the section to unload, the Close
// button, a second opening, and the trip's end closing the sheet with the screen.
#include "config/api_config.h"
#include "modules/rovento/navigation/navigation_modal_state.h"
#include "modules/rovento/pages/navigation_modal.h"
#include "modules/rovento/pages/navigation_stop_views.h"
#include "modules/rovento/pages/stop_sheet_cards.h"
#include "platform/map/map_tile_loader.h"
#include "shared/navigation/navigator.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/qr_code_view.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_text.h"
#include "support/fake_location.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"

#include <QLabel>
#include <QPointer>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

// Drives the real navigation screen inside a Navigator and checks the sheet by looking up widgets
// by object name. A test calls openScreen(), writes the state's fields directly, then calls
// openSheet(), which opens the sheet through the state's own method and waits until it is visible.
// The fake server answers the buyer-scan poll and the map tiles, so it has to live until the
// requests still running have ended; cleanup() tears things down in that order.
// theSectionToUnload() is the exception, building its card without a screen.
class TestDriverDeliverySheet : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeServer> server;
    // Owns the navigator and, through it, the pages, so resetting it takes the widgets down. The
    // screen is only watched: its QPointer turns null when the trip's end or cleanup() deletes it.
    std::unique_ptr<QWidget> window;
    QPointer<NavigationModal> screen;
    FakePlatform fakes;

    // Usable only between openScreen() and the screen's deletion, as it dereferences the watched
    // pointer. Code that runs after a trip's end has to test the pointer first.
    NavigationModalState &state() { return *screen->state(); }
    template <typename T>
    T *inWindow(const QString &name) const { return window->findChild<T *>(name); }
    QString text(const QString &name) const
    {
        auto *label = inWindow<VelkaroText>(name);
        return label ? label->text() : u"<none>"_s;
    }

    // The order's fields are the only input. The phase, the current order and the started flag are
    // written once the screen is visible, which puts the trip on its way to the buyer without
    // playing through the pickup.
    void openScreen(const QJsonObject &fields)
    {
        window = std::make_unique<QWidget>();
        window->resize(900, 900);
        auto *navigator = new Navigator(window.get());
        navigator->setGeometry(0, 0, 900, 900);
        navigator->setRouteFactory([](const RouteSettings &settings) -> std::unique_ptr<Route> {
            return std::make_unique<PageRoute>(new QLabel(settings.name), settings);
        });
        // The screen goes over a page, as over the orders page: the root route never pops.
        auto *page = new QLabel(u"orders"_s);
        navigator->push(std::make_unique<PageRoute>(page, RouteSettings{u"/rovento-main"_s, {}}));
        window->show();
        screen = new NavigationModal(std::make_shared<DriverOrderRecord>(fields), nullptr, nullptr);
        NavigationModal::open(page, screen.data());
        // QVERIFY leaves the function it stands in, which here is only the lambda. A timeout is
        // recorded as a failure, but the helper itself runs on.
        [&] { QVERIFY(waitUntil([&] { return screen->isVisible(); })); }();
        state()._currentPhase = NavigationPhase::toDelivery;
        state()._currentOrder = state().order;
        state()._navigationStarted = true;
    }

    QWidget *openSheet()
    {
        state()._showDeliveryBottomSheet();
        // The lambda is needed because QVERIFY returns without a value, which a function returning
        // a pointer can't do. After a timeout the result may be null, so callers can't count on a
        // sheet.
        [&] { QVERIFY(waitUntil([&] { return inWindow<QWidget>(u"deliverySheet"_s) && inWindow<QWidget>(u"deliverySheet"_s)->isVisible(); })); }();
        return inWindow<QWidget>(u"deliverySheet"_s);
    }

private slots:
    void init()
    {
        fakes = FakePlatform::install();
        fakes.clock->scale = 0.05;
        // The position request ends in an error instead of coordinates, so the tests don't depend
        // on where the machine is.
        FakeLocation::install()->answer = PositionResult{std::nullopt, u"No fix"_s};
        server = std::make_unique<FakeServer>();
        // The default poll answer succeeds but names no check-in, so polling can go on without
        // moving the delivery forward. The late-answer test registers its own.
        server->on("GET", "/api/rovento/orders/:id/delivery-scan-status").reply(200, QJsonObject{{"success", true}});
        ApiConfig::setBaseUrlForTesting(server->origin());
        // The screen's map takes its tiles from the backend on this machine, never from outside.
        MapTileLoader::shared().setDiskDirectory({});
        ApiConfig::setDevelopmentBuildForTesting(true);
        ApiConfig::setCandidatesForTesting({}, {server->origin()});
        server->on("GET", u"/tiles/*"_s).reply(404, QJsonObject{});
        // The tests compare English texts word for word, so the language is fixed before a screen
        // is built.
        AppLocalizationsDelegate::load(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void cleanup()
    {
        // A trip's end may already have deleted the screen, hence the check. The poll stops first
        // so that it starts no new request while the rest is taken down.
        if (screen)
            state()._stopDeliveryPolling();
        window.reset();
        // Widgets released with deleteLater() go only when their event is delivered. Sending those
        // events now ends them inside this test, before the waits below and before the server
        // goes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Order loads and tile requests may still be waiting for an answer. The server is reset
        // only after both have drained; stopping it earlier would leave them to fail during the
        // next test.
        QVERIFY(waitUntil([] { return NavigationModalState::loadsInFlight() == 0; }));
        QVERIFY(waitUntil([] { return !MapTileLoader::shared().isBusy(); }));
        server.reset();
        ApiConfig::resetForTesting();
    }

    void theQrCarriesTheBuyerScanAddress()
    {
        openScreen({{"order_id", 42}, {"customer_name", "Mia Wolf"}});
        state()._securityCode = u"4711"_s;
        openSheet();
        auto *code = inWindow<QrCodeView>(u"deliveryQrCode"_s);
        QVERIFY(code);
        // The address is the base, the order id and the security code joined: 42 and 4711 give
        // /api/rovento/orders/42/buyer-scan/4711. The buyer's phone opens exactly this text, so a
        // change in its form breaks the scan.
        QCOMPARE(code->text(), server->origin() + u"/api/rovento/orders/42/buyer-scan/4711"_s);
        QCOMPARE(code->correction(), QrCode::Correction::Low);
        QVERIFY(code->hasCode());
        QCOMPARE(code->size(), QSize(220, 220));
        QVERIFY(!inWindow<QWidget>(u"deliveryQrWaiting"_s));
        QCOMPARE(text(u"deliverySheetTitle"_s), u"Delivery Confirmation"_s);
        QCOMPARE(text(u"deliverySheetCustomer"_s), u"Show QR code to Mia Wolf"_s);
        QCOMPARE(text(u"deliverySheetOrderNumber"_s), u"Order #42"_s);
        QCOMPARE(text(u"deliverySecurityCode"_s), u"4711"_s);
        QCOMPARE(text(u"deliveryInstruction"_s), u"Customer scans this code"_s);
        // No scan phase was set, so the waiting card is shown and the loading timer is not. The
        // order names no vehicle section either, which leads to the empty section card.
        QVERIFY(inWindow<QWidget>(u"waitingTimeCard"_s));
        QVERIFY(!inWindow<QWidget>(u"loadingTimerCard"_s));
        QVERIFY(inWindow<QWidget>(u"vehicleSectionCardEmpty"_s));
        QVERIFY(state()._deliveryPollingTimer != nullptr);
    }

    void noCodeShowsTheWaitAndNoCodeRow_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("waitingText");
        QTest::addColumn<bool>("codeRow");
        // "Loading..." is an ordinary string in the code field, yet it counts as no code, just
        // like an empty one. "Code not found" gets no QR either, but it does appear in the code
        // row, so the row and the QR follow different conditions.
        QTest::newRow("loading") << u"Loading..."_s << u"Loading..."_s << false;
        QTest::newRow("empty") << QString() << u"Loading..."_s << false;
        QTest::newRow("not found") << u"Code not found"_s << u"Code not found"_s << true;
    }
    void noCodeShowsTheWaitAndNoCodeRow()
    {
        QFETCH(QString, code);
        QFETCH(QString, waitingText);
        QFETCH(bool, codeRow);
        // Neither order_id nor customer_name is given, which is what brings up "N/A" and
        // "Customer" below.
        openScreen({{"status", "picked_up"}});
        state()._securityCode = code;
        // The "loading" phase swaps the waiting card for the loading timer and changes the
        // instruction to the check-out scan.
        state()._scanPhase = u"loading"_s;
        openSheet();
        QVERIFY(!inWindow<QrCodeView>(u"deliveryQrCode"_s));
        QVERIFY(inWindow<QWidget>(u"deliveryQrWaiting"_s));
        QCOMPARE(text(u"deliveryQrWaitingText"_s), waitingText);
        QCOMPARE(inWindow<QWidget>(u"deliverySecurityCode"_s) != nullptr, codeRow);
        QCOMPARE(text(u"deliverySheetOrderNumber"_s), u"Order #N/A"_s);
        QCOMPARE(text(u"deliverySheetCustomer"_s), u"Show QR code to Customer"_s);
        QCOMPARE(text(u"deliveryInstruction"_s), u"Buyer: scan again for check-out"_s);
        QVERIFY(inWindow<QWidget>(u"loadingTimerCard"_s));
        QVERIFY(!inWindow<QWidget>(u"waitingTimeCard"_s));
    }

    void aSecondOpeningChangesNothingAndCloseStopsThePoll()
    {
        openScreen({{"order_id", 42}});
        state()._securityCode = u"4711"_s;
        QWidget *sheet = openSheet();
        QTimer *poll = state()._deliveryPollingTimer;
        state()._showDeliveryBottomSheet();
        // The same timer object has to remain: a second poll beside the first would double the
        // requests, and the first would no longer be reachable to be stopped.
        QCOMPARE(state()._deliveryPollingTimer, poll);
        QCOMPARE(window->findChildren<QWidget *>(u"deliverySheet"_s).size(), 1);

        // Closing may delete the sheet, so the raw pointer can't be asked for its visibility later
        // on.
        QPointer<QWidget> guard(sheet);
        auto *close = inWindow<VelkaroButton>(u"deliverySheetClose"_s);
        QVERIFY(close);
        close->click();
        // The poll's end and the arrived button follow within the click itself; only the sheet's
        // closing is waited for.
        QVERIFY(state()._deliveryPollingTimer == nullptr);
        QVERIFY(state()._showArrivedButton);
        QVERIFY(waitUntil([&] { return !state()._isDeliverySheetOpen && (!guard || !guard->isVisible()); }));
    }

    // Closing the sheet from outside the Close button only clears the open flag. The poll goes on,
    // so the buyer's scan is still noticed with the sheet away, and the arrived button stays off
    // because the driver confirmed nothing.
    void aDismissalKeepsThePoll()
    {
        openScreen({{"order_id", 42}});
        state()._securityCode = u"4711"_s;
        QWidget *sheet = openSheet();
        VelkaroBottomSheet::close(sheet);
        QVERIFY(waitUntil([&] { return !state()._isDeliverySheetOpen; }));
        QVERIFY(state()._deliveryPollingTimer != nullptr);
        QVERIFY(!state()._showArrivedButton);
    }

    void theButtonOffersTheSheetAtTheDoor()
    {
        openScreen({{"order_id", 42}});
        auto *button = inWindow<VelkaroButton>(u"navigationDeliverySheet"_s);
        QVERIFY(button);
        QVERIFY(button->isHidden());
        state()._waitingStartTime = QDateTime::currentDateTime();
        // Writing a field tells nobody, so the test sends the signal by hand to make the screen
        // read its state again.
        emit state().changed();
        QVERIFY(!button->isHidden());
        state()._showArrivedButton = true;
        emit state().changed();
        QVERIFY(button->isHidden());
        state()._showArrivedButton = false;
        // The waiting time is still set and the arrived button is off again, so the phase alone
        // must hide the button here.
        state()._currentPhase = NavigationPhase::atPickup;
        emit state().changed();
        QVERIFY(button->isHidden());
    }

    void theSectionToUnload_data()
    {
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<int>("cells");
        QTest::addColumn<int>("targets");
        // The index counts from zero and the badge from one: index 1 is "Middle" with badge 2.
        // Without a list of its own the vehicle gets three sections.
        QTest::newRow("default sections") << QJsonObject{{"section_index", 1}} << u"Middle"_s << u"2"_s << 3 << 1;
        QTest::newRow("index as text") << QJsonObject{{"section_index", "2"}} << u"Back"_s << u"3"_s << 3 << 1;
        QTest::newRow("listed, no index")
            << QJsonObject{{"vehicle_sections", QJsonArray{QJsonObject{{"name", "Cab"}, {"percentage", 50}},
                                                          QJsonObject{{"name", "Bed"}, {"percentage", 50}}}}}
            << u"Cab"_s << u"1"_s << 2 << 1;
        // The list comes as JSON text and has a single entry. Index 5 lies past it, so the name is
        // made from the number, 5 + 1 giving "Section 6"; the strip keeps its one cell and marks
        // none as the target.
        QTest::newRow("index past the list") << QJsonObject{{"section_index", 5}, {"vehicle_sections", "[{\"name\":\"A\"}]"}}
                                             << u"Section 6"_s << u"6"_s << 1 << 0;
    }
    void theSectionToUnload()
    {
        QFETCH(QJsonObject, fields);
        QFETCH(QString, name);
        QFETCH(QString, badge);
        QFETCH(int, cells);
        QFETCH(int, targets);
        // The card has no parent here, so the test owns it and deletes it with its children.
        std::unique_ptr<QWidget> card(StopSheetCards::vehicleSectionCard(fields, true, StopSheetCards::deliverySectionLook()));
        QCOMPARE(card->objectName(), u"vehicleSectionCard"_s);
        QCOMPARE(card->findChild<VelkaroText *>(u"vehicleSectionName"_s)->text(), name);
        QCOMPARE(card->findChild<QWidget *>(u"vehicleSectionBadge"_s)->property("text").toString(), badge);
        const QWidget *strip = card->findChild<QWidget *>(u"vehicleSectionStrip"_s);
        QVERIFY(strip);
        QCOMPARE(strip->property("cells").toInt(), cells);
        // A negative targetCell means that no cell is marked. Only whether there is a target is
        // compared, not which cell it is.
        QCOMPARE(strip->property("targetCell").toInt() >= 0 ? 1 : 0, targets);
        // The unloading's own texts, not the pickup's.
        QStringList texts;
        for (const VelkaroText *text : card->findChildren<VelkaroText *>())
            texts << text->text();
        QVERIFY(texts.contains(u"Unload from Section"_s));
        QVERIFY(texts.contains(u"Open section and unload the goods"_s));
        QVERIFY(!texts.contains(u"Load in Section"_s));
    }

    void theTripsEndClosesTheSheetWithTheScreen()
    {
        openScreen({{"order_id", 42}});
        state()._securityCode = u"4711"_s;
        QPointer<QWidget> sheet(openSheet());
        // The status from the database ends the trip, not a button. The phase is completed at
        // once, while the sheet and the screen close over time and may be deleted by then, so
        // either outcome is accepted.
        state()._synchronizeUIWithDatabaseStatus(u"delivered"_s);
        QCOMPARE(state()._currentPhase, NavigationPhase::completed);
        QVERIFY(waitUntil([&] { return !sheet || !sheet->isVisible(); }));
        QVERIFY(waitUntil([&] { return !screen || !screen->isVisible(); }));
    }

    // The trip's end closes the sheet and the screen once; a buyer-scan answer that comes
    // after the screen went touches nothing.
    void theTripsEndClosesOnceAndALateAnswerTouchesNothing()
    {
        // The answer is held back for 400 ms and carries a check-in time, so it has something to
        // write if it reaches a state it should no longer touch.
        server->on("GET", "/api/rovento/orders/:id/delivery-scan-status")
            .delay(std::chrono::milliseconds(400))
            .reply(200, QJsonObject{{"success", true}, {"buyer_check_in_at", "2026-12-16T09:30:00.000"}});
        openScreen({{"order_id", 42}});
        auto *navigator = window->findChild<Navigator *>();
        QVERIFY(navigator);
        // The orders page and the screen over it. After the trip's end only the page may be left.
        QCOMPARE(navigator->depth(), 2);
        state()._securityCode = u"4711"_s;
        QPointer<QWidget> sheet(openSheet());
        QVERIFY(server->waitForRequests(1));
        int sheetCloses = 0;
        // The original callback is copied before it is replaced. The wrapper counts and then
        // passes the call on, so the sheet really closes; calling through the state instead would
        // make it call itself without end.
        const std::function<void()> closeSheet = state().closeDeliverySheet;
        state().closeDeliverySheet = [&sheetCloses, closeSheet] {
            ++sheetCloses;
            if (closeSheet)
                closeSheet();
        };
        int routeChanges = 0;
        connect(navigator, &Navigator::routesChanged, this, [&routeChanges] { ++routeChanges; });

        state()._synchronizeUIWithDatabaseStatus(u"delivered"_s);
        // The same status may be reported twice. The second report must find the trip already
        // completed: a repeated close would raise the count to 2.
        state()._synchronizeUIWithDatabaseStatus(u"delivered"_s);
        QVERIFY(waitUntil([&] { return !screen || !screen->isVisible(); }));
        QVERIFY(!sheet || !sheet->isVisible());
        QCOMPARE(sheetCloses, 1);
        QVERIFY(waitUntil([&] { return !navigator->isAnimating(); }));
        QCOMPARE(navigator->depth(), 1);
        QVERIFY(routeChanges > 0);
        // Taken after the animation has ended, so a later change can't be a leftover of the
        // closing itself.
        const int changesAtClose = routeChanges;

        // The poll's late answer lands on a screen that is gone.
        QVERIFY(waitUntil([] { return NavigationModalState::loadsInFlight() == 0; }));
        QCOMPARE(navigator->depth(), 1);
        QCOMPARE(routeChanges, changesAtClose);
        QCOMPARE(navigator->currentName(), u"/rovento-main"_s);
        // The screen may be hidden but not yet deleted. In that case its state can still be read,
        // and the late check-in time must not have been stored in it.
        if (screen)
            QVERIFY(!state()._buyerCheckInAt);
    }
};

QTEST_MAIN(TestDriverDeliverySheet)
#include "tst_driver_delivery_sheet.moc"
