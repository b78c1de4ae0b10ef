/*
 * Drives the QR scanner sheet from opening to closing against a fake platform and a fake camera,
 * and checks what the overlay paints over the picture. Each test gets a new window, scanner and
 * overlay from init; open() then shows the sheet and records detections, controls and completions
 * in the members the tests read. Codes come in through the fake scanner or a dropped picture file,
 * reach the detection callback, and that callback may close the sheet through the controls handed
 * over at opening. Painting is checked by reading single pixels of the camera area.
 */
#include "platform/platform.h"
#include "shared/navigation/navigator.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/qr_code.h"
#include "shared/widgets/qr_scanner_overlay.h"
#include "shared/widgets/qr_scanner_sheet.h"
#include "shared/widgets/velkaro_text.h"
#include "support/fake_platform.h"
#include "support/fake_qr_scanning.h"
#include "support/navigation_helpers.h"

#include <QLabel>
#include <QMimeData>
#include <QTemporaryDir>
#include <QVariantAnimation>
#include <QtTest>

namespace {

// Renders the widget with its children and reads one pixel. The grabbed image is in device pixels,
// so the point is scaled: at a ratio of 2, (10, 10) is read at (20, 20).
QColor pixelAt(QWidget *widget, QPoint at)
{
    return widget->grab().toImage().pixelColor(at * widget->devicePixelRatioF());
}

} // namespace

class TestQrScannerSheet : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    FakeQrScanning *cameras = nullptr;
    // Destroying the window in cleanup ends the page and what hangs on it, so the raw pointers
    // below are good only from init to cleanup.
    std::unique_ptr<QWidget> window;
    Navigator *navigator = nullptr;
    QLabel *page = nullptr;
    FakeQrScanner *scanner = nullptr;
    QrScannerOverlay *overlay = nullptr;

    // What the owner saw, as the stop workflow keeps it.
    QStringList detections;
    // Filled by the ready callback during open(). The detection callback reads it through this, so
    // it finds the controls even though it was created before them.
    QrScannerSheetControls controls;
    bool sheetWasOnScreenWhenReady = false;
    int completions = 0;

    // Looks the sheet up anew on each call, so nullptr means that no sheet is in the window.
    QRScannerSheetContent *content() const { return window->findChild<QRScannerSheetContent *>("qrScannerContent"); }

    // Shows the sheet and waits until it stands. With closeOnDetect the first code closes it, as
    // an owner would; tests that need the sheet to stay pass false.
    void open(bool closeOnDetect = true)
    {
        showQRScannerSheet(page, scanner, overlay,
                           [this, closeOnDetect](const QString &code) {
                               detections << code;
                               if (closeOnDetect)
                                   controls.close();
                           },
                           [this](const QrScannerSheetControls &ready) {
                               // Records whether the sheet was already in the window when the
                               // controls arrived; the detection test expects that it was not.
                               sheetWasOnScreenWhenReady = content() != nullptr;
                               controls = ready;
                           })
            .then(page, [this](const QVariant &value) {
                // Closing carries no result. A valid value leaves the lambda here, so the
                // completion is not counted either.
                QVERIFY(!value.isValid());
                ++completions;
            });
        settle(*navigator);
        QVERIFY(content() != nullptr && content()->isVisible());
    }

private slots:
    // Fixes the language once for all tests; the title is compared with its English text.
    void initTestCase() { AppLocalizationsDelegate::load(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void init()
    {
        fakes = FakePlatform::install();
        // Must come before createScanner below: the static_cast there is right only when the fake
        // made the scanner.
        cameras = FakeQrScanning::install();
        NavigatorWindow shown(QSize(1400, 900));
        window = std::move(shown.window);
        navigator = shown.navigator;
        page = shown.page;
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        scanner = static_cast<FakeQrScanner *>(Platform::qrScanning().createScanner(page));
        scanner->start();
        overlay = new QrScannerOverlay(page);
        // One test object runs all the tests, so what the last one recorded has to be cleared by
        // hand.
        detections.clear();
        controls = {};
        sheetWasOnScreenWhenReady = false;
        completions = 0;
    }
    void cleanup()
    {
        window.reset();
        QCoreApplication::processEvents();
        // processEvents leaves deleteLater requests from this level waiting, so they are sent
        // explicitly; otherwise objects of one test would live on into the next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void layers_data()
    {
        QTest::addColumn<bool>("validating");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("shown");   // f: frame, v: validating, s: success, m: message, e: error box
        QTest::newRow("idle") << false << "" << false << "f";
        QTest::newRow("validating") << true << "" << false << "v";
        // A message that starts with the cross gets the error box. A message of either kind hides
        // the scan frame.
        QTest::newRow("error message") << false << "❌ Wrong stop" << false << "me";
        QTest::newRow("other message") << false << "Hold still" << false << "m";
        QTest::newRow("validating with a message") << true << "Checking…" << false << "vm";
        // Success outranks the rest: validating is still true here, yet only the success layer
        // shows.
        QTest::newRow("success while validating") << true << "" << true << "s";
        QTest::newRow("success hides the message") << false << "❌ Old" << true << "s";
    }
    void layers()
    {
        QFETCH(bool, validating);
        QFETCH(QString, message);
        QFETCH(bool, success);
        QFETCH(QString, shown);
        const QrScannerLayers layers = qrScannerLayersFor(validating, message, success);
        QCOMPARE(layers.scanFrame, shown.contains('f'));
        QCOMPARE(layers.validating, shown.contains('v'));
        QCOMPARE(layers.success, shown.contains('s'));
        QCOMPARE(layers.message, shown.contains('m'));
        QCOMPARE(layers.errorMessage, shown.contains('e'));
    }

    // Success depends on direction and position, not on running alone: it shows while going
    // forward and at the end, and is hidden when going backward or standing at the start.
    void successShowsWhileRunningForwardOrDone()
    {
        QrScannerOverlay state;
        QSignalSpy changed(&state, &QrScannerOverlay::changed);
        QVariantAnimation *success = state.scanSuccessController();
        QVERIFY(!state.isSuccessShown());
        success->start();
        QVERIFY(state.isSuccessShown());
        QTRY_COMPARE(success->state(), QAbstractAnimation::Stopped);
        QVERIFY(state.isSuccessShown());
        QCOMPARE(state.scanSuccessFade(), 1.0);
        QCOMPARE(state.scanSuccessScale(), 1.0);
        QVERIFY(changed.size() > 2);
        success->setDirection(QAbstractAnimation::Backward);
        success->start();
        QVERIFY(!state.isSuccessShown());
        success->stop();
        // Forward and stopped, as after the finished run above, but at time 0: the position makes
        // the difference.
        success->setDirection(QAbstractAnimation::Forward);
        success->setCurrentTime(0);
        QVERIFY(!state.isSuccessShown());
    }

    // A detection reaches the owner once; the owner closes the sheet with `close`.
    void detectionClosesTheSheetOnce()
    {
        open();
        // The controls come before the sheet is in the window, so an owner has close at hand for
        // the very first code.
        QVERIFY(!sheetWasOnScreenWhenReady);
        QVERIFY(controls.close && controls.setter);
        const VelkaroText *title = window->findChild<VelkaroText *>("qrScannerTitle");
        QCOMPARE(title->text(), QString("Open Qr Scanner"));

        scanner->inject("STOP-17");
        scanner->inject("STOP-17");   // the next frame, before the sheet has gone
        QCOMPARE(detections, QStringList{"STOP-17"});
        settle(*navigator);
        QTRY_COMPARE(completions, 1);
        QVERIFY(content() == nullptr);
        // The scanner belongs to the page and outlives the sheet, so it can still deliver; the
        // closed sheet must no longer pass codes on.
        scanner->inject("STOP-18");
        QCOMPARE(detections.size(), 1);
        controls.close();   // a late close closes nothing else
        settle(*navigator);
        QVERIFY(page->isVisible());
    }

    // Validation does not hold the sheet open: Esc completes it while the check is still running,
    // and a code that comes later reaches nobody.
    void escDuringValidationCompletesAtOnce()
    {
        open(false);
        overlay->setValidating(true);
        QTest::keyClick(content(), Qt::Key_Escape);
        settle(*navigator);
        QTRY_COMPARE(completions, 1);
        scanner->inject("LATE");
        QVERIFY(detections.isEmpty());
    }

    void cameraAreaFollowsTheWindowHeight()
    {
        open(false);
        QrCameraArea *camera = content()->cameraArea();
        QCOMPARE(camera->height(), 468);   // 52 % of 900
        window->resize(1400, 1000);
        // 52 % of 1000. The new height is waited for, as layout may follow the resize later.
        QTRY_COMPARE(camera->height(), 520);
    }

    void overlaysDrawOverThePicture()
    {
        open(false);
        QrCameraArea *camera = content()->cameraArea();
        QImage bright(64, 64, QImage::Format_RGB32);
        // A mid grey lets one picture serve all the checks: darker than the white frame and badge,
        // lighter than the dimmed ground and the error box.
        bright.fill(QColor(200, 200, 200));
        scanner->start();
        scanner->showFrame(bright);   // decoded too, but holds no code
        const QPoint centre = camera->rect().center();
        const QPoint frameArm = centre + QPoint(-120 + 18, -120);   // on the top-left arm
        QCOMPARE(pixelAt(camera, frameArm), QColor(Qt::white));
        QVERIFY(pixelAt(camera, centre).lightness() > 150);           // the picture shows

        QWidget *spinner = camera->findChild<QWidget *>("qrValidatingSpinner");
        QVERIFY(!spinner->isVisible());
        overlay->setValidating(true);
        QVERIFY(spinner->isVisible());
        QCOMPARE(spinner->geometry().center(), camera->rect().center());
        QVERIFY(pixelAt(camera, frameArm) != QColor(Qt::white));      // no frame while checking
        // 60 pixels beside the centre, clear of the spinner's middle: the grey of 200 must be
        // dimmed to below 80.
        QVERIFY(pixelAt(camera, centre + QPoint(60, 0)).lightness() < 80);

        // A point 24 pixels above the lower edge, inside the box for both messages used below.
        const QPoint inMessageBox(centre.x(), camera->height() - 24);
        overlay->setValidating(false);
        QVERIFY(!spinner->isVisible());
        overlay->setStatusMessage("❌ Wrong stop");
        QVERIFY(pixelAt(camera, inMessageBox).lightness() < 40);
        QVERIFY(pixelAt(camera, frameArm) != QColor(Qt::white));
        overlay->setStatusMessage("Hold still");
        // The bare picture has a lightness of 200, so only a box lighter than it passes.
        QVERIFY(pixelAt(camera, inMessageBox).lightness() > 200);
        overlay->setStatusMessage("");
        QCOMPARE(pixelAt(camera, frameArm), QColor(Qt::white));

        overlay->scanSuccessController()->start();
        // The badge is read after the animation has stopped, when fade and scale have reached
        // their full values.
        QTRY_COMPARE(overlay->scanSuccessController()->state(), QAbstractAnimation::Stopped);
        QCOMPARE(pixelAt(camera, centre + QPoint(0, 40)), QColor(Qt::white));   // the badge
    }

    // Without a camera: a picture dropped onto the camera area is scanned like a frame.
    void droppedPictureIsScanned()
    {
        open();
        // Removes its folder when it goes out of scope, so it has to live until the picture has
        // been read.
        QTemporaryDir dir;
        const QString path = dir.filePath("pickup.png");
        QVERIFY(QrCode::encode("PICKUP-9")->toImage(300).save(path));
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        QrCameraArea *camera = content()->cameraArea();
        QMimeData text;
        text.setText("not a file");
        // Drag events are built by hand and sent straight to the camera area, since no real drag
        // takes place. Plain text is refused on entry; a local file URL is accepted.
        QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, {});
        QCoreApplication::sendEvent(camera, &refused);
        QVERIFY(!refused.isAccepted());

        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(camera, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(camera, &drop);
        QTRY_COMPARE(detections, QStringList{"PICKUP-9"});
        // open() was called with closing on detection, so the dropped code also ends the sheet,
        // just as a code from the camera does.
        QTRY_COMPARE(completions, 1);
    }
};

QTEST_MAIN(TestQrScannerSheet)
#include "tst_qr_scanner_sheet.moc"
