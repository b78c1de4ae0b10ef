// The pickup's views on the navigation screen: the pickup sheet by scan phase (subtitle, hint
// and scan button), its instruction and department boxes, the code box that follows the
// loaded code, the Resume-scan button's conditions, the camera's error sheet, and the sheets
// going with the screen when it closes.
#include "config/api_config.h"
#include "modules/rovento/navigation/navigation_modal_state.h"
#include "modules/rovento/pages/navigation_modal.h"
#include "platform/map/map_tile_loader.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "support/fake_location.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/navigation_helpers.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

// Each test gets its own fake server and window, opens the navigation screen on a hand-written
// order, then writes the screen state's fields directly and emits changed() so that the widgets
// follow. Results are read back by looking widgets up by object name under the window. The slots
// ending in _data feed rows to the slot of the same name, and init and cleanup run around each
// row.
class TestDriverStopPickupSheet : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<FakeServer> server;
    std::unique_ptr<NavigatorWindow> window;
    // Turns null by itself when the screen is deleted, which is how cleanup knows that a test has
    // already closed it.
    QPointer<NavigationModal> screen;

    // Valid only between openScreen and the deletion of the screen, since it dereferences the
    // pointer unchecked.
    NavigationModalState &state() { return *screen->state(); }
    // Searches from the top window rather than from the screen, so a sheet can still be looked for
    // once the screen is gone. Returns null when nothing has that name.
    template <typename T>
    T *found(const QString &name) { return window->window->findChild<T *>(name); }
    // A missing widget and a hidden one both count as not shown. isVisibleTo asks about visibility
    // relative to the window, so the answer does not depend on the window itself being on display.
    bool shown(const QString &name)
    {
        QWidget *widget = found<QWidget>(name);
        return widget && widget->isVisibleTo(window->window.get());
    }

    void openScreen(const QJsonObject &fields)
    {
        screen = new NavigationModal(std::make_shared<DriverOrderRecord>(fields), nullptr, nullptr, window->page);
        screen->resize(500, 700);
        screen->show();
        // The screen's own start-up loads the code too; the tests set theirs after it.
        QVERIFY(waitUntil([this] { return state().startUpFinished() && NavigationModalState::loadsInFlight() == 0; }));
    }
    // The count is static, so this also works after the screen has been deleted.
    void waitForLoads() { QVERIFY(waitUntil([] { return NavigationModalState::loadsInFlight() == 0; })); }

private slots:
    void init()
    {
        FakePlatform::install();
        // Location requests get an error instead of a position, so no test depends on a real fix.
        FakeLocation::install()->answer = PositionResult{std::nullopt, u"No fix"_s};
        server = std::make_unique<FakeServer>();
        ApiConfig::setBaseUrlForTesting(server->origin());
        // The screen's map takes its tiles from the backend on this machine, never from outside.
        MapTileLoader::shared().setDiskDirectory({});
        ApiConfig::setDevelopmentBuildForTesting(true);
        // The fake server's origin is the only candidate given, and it must be running by now for
        // its origin to be known.
        ApiConfig::setCandidatesForTesting({}, {server->origin()});
        server->on("GET", u"/tiles/*"_s).reply(404, QJsonObject{});
        AppLocalizationsDelegate::load(QLocale(QLocale::English, QLocale::UnitedStates));
        // Answers for any order id, so the load made at start-up gets a reply whichever order a
        // test opens.
        server->on("GET", u"/api/rovento/orders/:id"_s).reply(200, QJsonObject{{"success", true}, {"order", QJsonObject{{"securityCode", "4711"}}}});
        window = std::make_unique<NavigatorWindow>(QSize(900, 800));
    }
    void cleanup()
    {
        // Skipped when the test has already disposed of the state and deleted the screen, so that
        // dispose() does not run twice.
        if (screen)
            screen->state()->dispose();
        waitForLoads();
        delete screen;
        window.reset();
        // The tile loader is shared and outlives the window. Its requests have to end before the
        // server they go to is destroyed.
        QVERIFY(waitUntil([] { return !MapTileLoader::shared().isBusy(); }));
        server.reset();
        ApiConfig::resetForTesting();
    }

    void theSheetNamesTheStepOfItsScanPhase_data()
    {
        QTest::addColumn<QString>("scanPhase");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("button");
        QTest::newRow("waiting") << u"waiting"_s << u"Ready for check-in"_s << u"Scan check-in"_s;
        QTest::newRow("loading") << u"loading"_s << u"Ready for check-out"_s << u"Scan check-out"_s;
        // A phase that is neither waiting nor loading gets the check-out wording, so only
        // "waiting" leads to check-in.
        QTest::newRow("anything else") << u"done"_s << u"Ready for check-out"_s << u"Scan check-out"_s;
    }
    void theSheetNamesTheStepOfItsScanPhase()
    {
        QFETCH(QString, scanPhase);
        QFETCH(QString, subtitle);
        QFETCH(QString, button);
        // The department is trimmed and upper-cased, so "  Halle 3b " is shown as "HALLE 3B". The
        // seller_department is there to prove that department wins when both are set.
        openScreen({{"order_id", 7106},
                    {"securityCode", "4711"},
                    {"loading_instruction", "Ring twice"},
                    {"department", "  Halle 3b "},
                    {"seller_department", "ignored"}});
        state()._scanPhase = scanPhase;
        state()._securityCode = u"4711"_s;
        state()._showPickupBottomSheet();
        QVERIFY(waitUntil([this] { return shown(u"pickupSheet"_s); }));
        QCOMPARE(found<VelkaroText>(u"pickupSheetSubtitle"_s)->text(), subtitle);
        QCOMPARE(found<VelkaroButton>(u"pickupScan"_s)->label(), button);
        QCOMPARE(found<VelkaroText>(u"pickupSheetOrder"_s)->text(), u"Order #7106"_s);
        QVERIFY(shown(u"pickupInstructions"_s));
        QCOMPARE(found<VelkaroText>(u"pickupDepartmentText"_s)->text(), u"HALLE 3B"_s);
        QCOMPARE(found<VelkaroText>(u"pickupSecurityCodeText"_s)->text(), u"4711"_s);
        // The sheet was composed once: a check-in made meanwhile does not rename its steps.
        state()._scanPhase = u"loading"_s;
        // The "waiting" row is the one that gives this check its force: its phase is now
        // "loading", yet the subtitle must still read "Ready for check-in". In the other rows both
        // phases share the same words.
        emit state().changed();
        QCOMPARE(found<VelkaroText>(u"pickupSheetSubtitle"_s)->text(), subtitle);

        found<VelkaroButton>(u"pickupClose"_s)->click();
        QVERIFY(waitUntil([this] { return !state()._isPickupSheetOpen; }));
        waitForLoads();
    }

    void theCodeBoxWaitsForTheCode()
    {
        // The order carries its code, so the sheet starts no load of its own.
        openScreen({{"order_id", 7106}, {"securityCode", "4711"}});
        // The placeholder counts as no code, so both the code text and the copy button must stay
        // hidden.
        state()._securityCode = u"Loading..."_s;
        state()._showPickupBottomSheet();
        QVERIFY(waitUntil([this] { return shown(u"pickupSheet"_s); }));
        // This order has neither a department nor a loading instruction, and a box without content
        // is not shown.
        QVERIFY(!shown(u"pickupDepartment"_s));
        QVERIFY(!shown(u"pickupInstructions"_s));
        QVERIFY(!shown(u"pickupSecurityCodeText"_s));
        QVERIFY(!shown(u"pickupCopyCode"_s));
        // The code arrives while the sheet is open.
        state()._securityCode = u"0815"_s;
        emit state().changed();
        // Checked without waiting, so the box has to update while changed() is being emitted. The
        // code is text: "0815" must keep its leading zero.
        QVERIFY(shown(u"pickupSecurityCodeText"_s));
        QCOMPARE(found<VelkaroText>(u"pickupSecurityCodeText"_s)->text(), u"0815"_s);
        QVERIFY(shown(u"pickupCopyCode"_s));
        QTest::mouseClick(found<VelkaroTap>(u"pickupCopyCode"_s), Qt::LeftButton);
        QVERIFY(waitUntil([] { return QGuiApplication::clipboard()->text() == u"0815"_s; }));
    }

    void theSheetsGoWithTheScreen()
    {
        openScreen({{"order_id", 7106}, {"securityCode", "4711"}});
        state()._showPickupBottomSheet();
        QVERIFY(waitUntil([this] { return shown(u"pickupSheet"_s); }));
        // Opened while the pickup sheet is still up, so two sheets have to disappear with the
        // screen.
        state().showCameraErrorSheet(u"No camera found on this device."_s);
        QVERIFY(waitUntil([this] { return shown(u"cameraErrorSheet"_s); }));
        // Only the ending is compared: the given message comes last, after a blank line, and the
        // wording before it is left open.
        QVERIFY(found<VelkaroText>(u"cameraErrorText"_s)->text().endsWith(u"\n\nNo camera found on this device."_s));
        // Same order as in cleanup: dispose, let the loads finish, then delete.
        state().dispose();
        waitForLoads();
        delete screen;
        QVERIFY(waitUntil([this] { return !found<QWidget>(u"pickupSheet"_s) && !found<QWidget>(u"cameraErrorSheet"_s); }));
    }

    void resumeScanShowsOnlyWhileTheStopWaitsForItsCheckOut_data()
    {
        QTest::addColumn<QString>("scanPhase");
        QTest::addColumn<bool>("scanner");
        QTest::addColumn<bool>("sheet");
        QTest::addColumn<bool>("visible");
        // The base case in which the button shows. Each later row changes one condition and must
        // hide it.
        QTest::newRow("loading") << u"loading"_s << false << false << true;
        QTest::newRow("waiting") << u"waiting"_s << false << false << false;
        QTest::newRow("the scanner is up") << u"loading"_s << true << false << false;
        QTest::newRow("a sheet is up") << u"loading"_s << false << true << false;
    }
    void resumeScanShowsOnlyWhileTheStopWaitsForItsCheckOut()
    {
        QFETCH(QString, scanPhase);
        QFETCH(bool, scanner);
        QFETCH(bool, sheet);
        QFETCH(bool, visible);
        openScreen({{"order_id", 7106}});
        state()._scanPhase = scanPhase;
        state()._showQRScanner = scanner;
        // Only the flag is set and no sheet is opened, because the button goes by the state.
        state()._isDeliverySheetOpen = sheet;
        emit state().changed();
        QCOMPARE(shown(u"resumeScanButton"_s), visible);
    }

    void theCodePanelShowsTheCodeWithItsScanner()
    {
        openScreen({{"order_id", 7106}});
        // Checked first, so that the panel's later appearance is known to come from the fields set
        // below.
        QVERIFY(!shown(u"securityCodePanel"_s));
        state()._securityCode = u"4711"_s;
        state()._showSecurityCode = true;
        emit state().changed();
        QVERIFY(shown(u"securityCodePanel"_s));
        QCOMPARE(found<VelkaroText>(u"securityCodePanelCode"_s)->text(), u"4711"_s);
        QVERIFY(shown(u"securityCodePanelScan"_s));
    }
};

// Supplies main() with an application object and runs the private slots. The moc file is included
// after it because the Q_OBJECT class is defined in this source file rather than in a header.
QTEST_MAIN(TestDriverStopPickupSheet)
#include "tst_driver_stop_pickup_sheet.moc"
