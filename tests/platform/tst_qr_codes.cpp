/*
 * Turns text into QR pictures and reads them back through the scanner layer, from picture files
 * with the machine's scanner and from frames handed to a fake one. Results arrive as signals some
 * time after the call, so the tests wait on a spy. Where silence is expected, they first drain the
 * global thread pool and then run the event loop, so that a late report would still be caught. The
 * last tests fix the encoder's size limits and decode what the view has drawn.
 */
#include "shared/widgets/qr_code.h"
#include "shared/widgets/qr_code_view.h"
#include "support/fake_qr_scanning.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The machine's own scanner; its camera is never started here.
std::unique_ptr<QrScanner> cameraScanner()
{
    // Created without a parent, so the returned pointer is the sole owner and a test can destroy
    // the scanner whenever it likes.
    return std::unique_ptr<QrScanner>(QrScanning().createScanner(nullptr));
}

} // namespace

// Encoding with the QR helper and reading back through the scanner layer, as a driver's
// screen and a buyer's camera would.
class TestQrCodes : public QObject {
    Q_OBJECT

private slots:
    void roundTripThroughAPictureFile_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("format");
        QTest::newRow("pickup code") << "PICKUP-4711-9F3A" << "png";
        QTest::newRow("json hand-over") << R"({"orderId":"ord_12","code":"83920174"})" << "png";
        QTest::newRow("non-ASCII text") << "Übergabe an Zoë – 📦 #12" << "png";
        // At level M, 800 bytes need version 23, which is 109 modules a side, or 117 with the
        // margins. In 400 pixels that leaves 3 pixels per module.
        QTest::newRow("long text") << QString(800, 'x') << "png";
        // JPEG is lossy and smears the edges between modules; the code must survive that.
        QTest::newRow("as JPEG") << "https://penvira.example/p/77" << "jpg";
    }
    void roundTripThroughAPictureFile()
    {
        QFETCH(QString, text);
        QFETCH(QString, format);
        const std::optional<QrCode> code = QrCode::encode(text);
        QVERIFY(code);
        QTemporaryDir dir;
        // The suffix decides which format `save` writes.
        const QString path = dir.filePath("code." + format);
        QVERIFY(code->toImage(400).save(path));

        const auto scanner = cameraScanner();
        QSignalSpy detected(scanner.get(), &QrScanner::detected);
        scanner->scanImageFile(path);
        QVERIFY(detected.wait());
        QCOMPARE(detected.size(), 1);
        QCOMPARE(detected.first().first().toString(), text);
        QVERIFY(!scanner->preview().isNull());
        // Reading a file sets the preview but does not count as running the scanner.
        QVERIFY(!scanner->isActive());
    }

    void pictureWithoutACodeReportsNothing()
    {
        QTemporaryDir dir;
        QImage blank(200, 200, QImage::Format_RGB32);
        blank.fill(Qt::white);
        QVERIFY(blank.save(dir.filePath("blank.png")));
        // Opening for writing creates the file and the temporary closes it at once, which leaves a
        // file of zero bytes: it exists but holds no picture.
        QVERIFY(QFile(dir.filePath("broken.png")).open(QIODevice::WriteOnly));

        const auto scanner = cameraScanner();
        QSignalSpy detected(scanner.get(), &QrScanner::detected);
        QSignalSpy failed(scanner.get(), &QrScanner::failed);
        QSignalSpy previewed(scanner.get(), &QrScanner::previewChanged);
        scanner->scanImageFile(dir.filePath("blank.png"));
        // A preview shows that the blank picture was loaded, so the missing detection is not
        // merely a file that never opened.
        QVERIFY(previewed.wait());
        scanner->scanImageFile(dir.filePath("broken.png"));
        QVERIFY(failed.wait());
        QCOMPARE(failed.first().first().value<QrScanner::Failure>(), QrScanner::Failure::UnreadablePicture);
        scanner->scanImageFile(dir.filePath("missing.png"));
        // A missing file fails just as an unreadable one does, which makes two failures in all.
        QTRY_COMPARE(failed.size(), 2);
        QVERIFY(detected.isEmpty());
    }

    void scannerGoneBeforeTheDecodeEnds()
    {
        // A large picture, so that the decode is likely to be still running when the scanner is
        // destroyed.
        const QImage picture = QrCode::encode("gone")->toImage(2000);
        QTemporaryDir dir;
        QVERIFY(picture.save(dir.filePath("big.png")));
        auto scanner = cameraScanner();
        scanner->scanImageFile(dir.filePath("big.png"));
        scanner.reset();
        // The worker has to finish first; only then can `processEvents` deliver whatever it queued
        // for the destroyed scanner.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();   // the decode's end finds nobody, and says nothing
    }

    // Camera frames are decoded off the UI thread, reported only while the scanner runs.
    void framesDecodedWhileRunning()
    {
        FakeQrScanner scanner;
        QSignalSpy detected(&scanner, &QrScanner::detected);
        const QImage frame = QrCode::encode("frame code")->toImage(300);
        scanner.showFrame(frame);   // not started: ignored
        QVERIFY(scanner.preview().isNull());

        scanner.start();
        scanner.showFrame(frame);
        scanner.showFrame(frame);   // arrives while the first is decoded: shown only
        QVERIFY(detected.wait());
        // Two frames but one report: a frame that comes during a decode is not queued for later.
        QCOMPARE(detected.size(), 1);
        QCOMPARE(detected.first().first().toString(), QString("frame code"));

        scanner.showFrame(frame);
        scanner.stop();             // the decode under way no longer reports
        QThreadPool::globalInstance()->waitForDone();
        // Runs the event loop, so a report queued by the finished decode would arrive and raise
        // the count to 2.
        QTest::qWait(20);
        QCOMPARE(detected.size(), 1);
    }

    void encodeLimits()
    {
        // Version 40 at level M holds 2331 bytes, so 3000 give no code.
        QVERIFY(!QrCode::encode(QString(3000, 'x')));   // beyond version 40 at level M
        const std::optional<QrCode> small = QrCode::encode("1");
        QVERIFY(small);
        QCOMPARE(small->size(), 21);
        // The 21 modules and a margin of 4 on both sides make 29. 100 / 29 is rounded down to 3
        // pixels each, so the picture may be smaller than asked for.
        const QImage image = small->toImage(100, Qt::black, Qt::white, 4);
        QCOMPARE(image.width(), 87);   // 29 modules of 3 pixels
        QCOMPARE(image.pixelColor(0, 0), QColor(Qt::white));
        // The margin is 4 * 3 = 12 pixels wide, so this is the first pixel of the code itself.
        QCOMPARE(image.pixelColor(12, 12), QColor(Qt::black));   // finder pattern's corner
        // 10 / 29 would round down to 0; with one pixel per module the picture becomes larger than
        // asked for.
        QCOMPARE(small->toImage(10).width(), 29);   // never below one pixel per module
    }

    void viewShowsTheCodeItWasGiven()
    {
        QrCodeView view;
        view.resize(240, 240);
        view.setText("PICKUP-1");
        QVERIFY(view.hasCode());
        const QImage shown = view.grab().toImage();
        QCOMPARE(decodeQrCodes(shown), QStringList{"PICKUP-1"});
        // A text that cannot be encoded also removes the code shown before, so the view never
        // keeps an outdated one.
        view.setText(QString(3000, 'x'));
        QVERIFY(!view.hasCode());
    }
};

QTEST_MAIN(TestQrCodes)
#include "tst_qr_codes.moc"
