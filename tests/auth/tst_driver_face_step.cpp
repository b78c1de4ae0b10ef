// The selfie step: the face oval's geometry (oval, brackets, ripple rings, dashes), what the
// overlay paints in each state, where the mirrored selfie goes; and the step itself with a fake
// camera, a fake AI service and the fake clock: the front camera, camera failures, the
// countdown with its re-check, the capture and its mirrored copy, the analysis hand-over, and
// the sheet closed or the page destroyed mid-countdown.
#include "auth/pages/driver_registration/driver_registration_record.h"
#include "auth/pages/driver_registration/driver_selfie_analysis_page.h"
#include "auth/pages/driver_registration/driver_step6_face_verification.h"
#include "auth/pages/driver_registration/driver_step6_face_verification_state.h"
#include "auth/pages/driver_registration/face_capture_rules.h"
#include "auth/pages/driver_registration/face_oval_painter.h"
#include "config/api_config.h"
#include "platform/app_directories.h"
#include "shared/navigation/navigator.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/services/gemini_document_detector.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/velkaro_text.h"

#include "support/fake_camera.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

Q_DECLARE_METATYPE(CameraDescription)

#include <numbers>

namespace {

QImage paintedOval(const FaceOvalPainter &painter, QSize size = QSize(400, 500), qreal pixelRatio = 1)
{
    QImage image(size * pixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::white);
    QPainter canvas(&image);
    painter.paint(canvas, QSizeF(size));
    return image;
}

QJsonObject visionAnswer(const QString &text)
{
    const QJsonObject content{{"parts", QJsonArray{QJsonObject{{"text", text}}}}};
    return QJsonObject{{"candidates", QJsonArray{QJsonObject{{"content", content}}}}};
}

QByteArray halfRedJpeg()
{
    QImage image(64, 32, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QPainter(&image).fillRect(0, 0, 32, 32, Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return bytes;
}

} // namespace

class TestDriverFaceStep : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    std::unique_ptr<FakeServer> backend;
    std::unique_ptr<QWidget> window;
    QTemporaryDir temporary;
    Navigator *navigator = nullptr;
    // What the AI service says to a check, asked when the check arrives: answers follow the
    // step's state, not the order of requests, so a check that times out on a loaded machine
    // only repeats the step and never shifts the script.
    std::function<QString()> faceAnswer;
    int nextCalls = 0;
    DriverRegistrationRecord record;

    DriverStep6FaceVerification *openStep()
    {
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(window.get());
        layout->addWidget(navigator);
        window->resize(700, 900);
        auto *page = new DriverStep6FaceVerification(record, [this] { ++nextCalls; }, [] {});
        navigator->push(std::make_unique<Route>(page, RouteSettings{}));
        window->show();
        return page;
    }
    int visionCalls() const { return int(backend->requests("POST", "/v1beta/models/" + QString::fromLatin1(GeminiDocumentDetector::model) + ":generateContent").size()); }
    static void dropDeferred() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

private slots:
    void initTestCase()
    {
        QVERIFY(temporary.isValid());
        AppLocalizationsDelegate::load(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void init()
    {
        fakes = FakePlatform::install();
        // 2 s scans take 200 ms, the AI's 5 s limit 500 ms.
        fakes.clock->scale = 0.1;
        AppSettings::instance().resetForTesting();
        AppDirectories::setTemporaryForTesting(temporary.path());
        faceAnswer = [] { return QStringLiteral("yes"); };
        nextCalls = 0;
        record = DriverRegistrationRecord();
        record.merge({{DriverRegistrationKeys::firstName, QStringLiteral("Ana")},
                      {DriverRegistrationKeys::lastName, QStringLiteral("Lopez")},
                      {DriverRegistrationKeys::birthdate, QStringLiteral("04/21/1990")},
                      {DriverRegistrationKeys::frontImageUrl, QStringLiteral("http://127.0.0.1/front.jpg")},
                      {DriverRegistrationKeys::backImageUrl, QStringLiteral("http://127.0.0.1/back.jpg")}});
        backend = std::make_unique<FakeServer>();
        backend->on("POST", "/v1beta/models/*").handle([this](const FakeRequest &) {
            return FakeResponse::json(200, visionAnswer(faceAnswer()));
        });
        backend->on("POST", "/api/verification/verify-document").reply(200, QJsonObject{{"verified", true}});
        backend->on("POST", "/api/verification/verify-face").reply(200, QJsonObject{{"match", true}, {"confidence", 0.9}});
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
        GeminiDocumentDetector::setServiceUrlForTesting(backend->origin());
        qputenv("PENVIRA_AI_KEY", "test-key");
    }
    void cleanup()
    {
        window.reset();
        dropDeferred();
        // Whatever the last test left running (a check, a pause) ends before the server goes.
        QVERIFY(waitUntil([] { return !GeminiDocumentDetector::isAnalyzing(); }));
        backend.reset();
        qunsetenv("PENVIRA_AI_KEY");
        GeminiDocumentDetector::setServiceUrlForTesting({});
        AppDirectories::setTemporaryForTesting({});
    }

    void frontCameraFirst_data()
    {
        QTest::addColumn<QList<CameraDescription>>("devices");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("back and front") << QList<CameraDescription>{{"b", "Back", CameraLens::Back}, {"f", "Front", CameraLens::Front}}
                                        << "f";
        QTest::newRow("only back cameras") << QList<CameraDescription>{{"b1", "Back", CameraLens::Back}, {"b2", "Back 2", CameraLens::Back}}
                                           << "b1";
        QTest::newRow("a webcam") << QList<CameraDescription>{{"w", "Webcam", CameraLens::External}} << "w";
    }
    void frontCameraFirst()
    {
        QFETCH(QList<CameraDescription>, devices);
        fakes.camera->devices = devices;
        fakes.camera->flashError = QStringLiteral("no flash");   // ignored: the camera is ready
        DriverStep6FaceVerification *page = openStep();
        page->_showSelfieCamera();
        QVERIFY(waitUntil([&] { return page->state()->_isCameraInitialized; }));
        QTEST(page->state()->_cameraController->description().id, "chosen");
        QCOMPARE(fakes.camera->listings, 1);
    }

    void cameraFailures_data()
    {
        QTest::addColumn<QString>("listError");
        QTest::addColumn<bool>("noDevices");
        QTest::addColumn<QString>("startError");
        QTest::addColumn<QString>("shown");
        QTest::newRow("listing fails") << "denied" << false << "" << "Could not access camera. Please check permissions.";
        QTest::newRow("no camera") << "" << true << "" << "No cameras found on this device";
        QTest::newRow("start fails") << "" << false << "busy" << "Could not access camera. Please check permissions.";
    }
    void cameraFailures()
    {
        QFETCH(QString, listError);
        QFETCH(bool, noDevices);
        QFETCH(QString, startError);
        fakes.camera->listError = listError;
        fakes.camera->startError = startError;
        if (noDevices)
            fakes.camera->devices.clear();
        DriverStep6FaceVerification *page = openStep();
        page->_showSelfieCamera();
        QVERIFY(waitUntil([&] { return !page->state()->_cameraError.isEmpty(); }));
        QTEST(page->state()->_cameraError, "shown");
        QVERIFY(page->cameraSheet());
        QTEST(page->cameraSheet()->findChild<VelkaroText *>("cameraStatus")->text(), "shown");
        QVERIFY(!page->state()->_isInitializingCamera);
        // Not tried again while the sheet stays open.
        const int listings = fakes.camera->listings;
        QTest::qWait(100);
        QCOMPARE(fakes.camera->listings, listings);
        QCOMPARE(visionCalls(), 0);
    }

    void countdownCaptureAndAnalysis()
    {
        DriverStep6FaceVerification *page = openStep();
        QList<int> counts;   // of the countdown that took the picture
        connect(page->state(), &DriverStep6FaceVerificationState::changed, page, [&] {
            const int count = page->state()->_countdown;
            if (!page->state()->_isCountingDown || (!counts.isEmpty() && counts.last() == count))
                return;
            if (count == 3)
                counts.clear();
            counts << count;
        });
        page->_showSelfieCamera();
        DriverSelfieAnalysisPage *analysis = nullptr;
        QVERIFY(waitUntil([&] { return (analysis = window->findChild<DriverSelfieAnalysisPage *>()) != nullptr; },
                          std::chrono::seconds(10)));
        // Nothing is written before the analysis has passed and Continue is pressed.
        QVERIFY(!record.hasValue(DriverRegistrationKeys::selfieImagePath));
        QVERIFY(waitUntil([&] { return analysis->state()->_buttonShown; }));
        QVERIFY(analysis->state()->passed());
        analysis->finish();
        QVERIFY(waitUntil([&] { return nextCalls == 1; }));
        QCOMPARE(counts, (QList<int>{3, 2, 1, 0}));
        QVERIFY(visionCalls() >= 2);   // at least the scan and the one re-check
        QCOMPARE(fakes.camera->listings, 1);
        const QString selfie = record.text(DriverRegistrationKeys::selfieImagePath);
        QVERIFY(record.faceVerified());
        QVERIFY(selfie.endsWith("_flipped.jpg"));
        QVERIFY(QFile::exists(selfie));
        // The camera's own picture went once its mirrored copy was written.
        QCOMPARE(QDir(QFileInfo(selfie).path()).entryList(QDir::Files), QStringList{QFileInfo(selfie).fileName()});
        // The camera was released after the capture; the analysis got the record's data.
        QVERIFY(!page->state()->_cameraController);
        QVERIFY(!fakes.camera->last() || fakes.camera->last()->isReleased());
        const FakeRequest document = backend->requests("POST", "/api/verification/verify-document").first();
        QCOMPARE(document.jsonObject().value("expectedFirstName").toString(), "Ana");
        const QList<FakePart> parts = backend->requests("POST", "/api/verification/verify-face").first().parts();
        QCOMPARE(parts.first().fileName, QFileInfo(selfie).fileName());
    }

    void recheckCancels()
    {
        DriverStep6FaceVerification *page = openStep();
        // A face for the scan, none at the re-check, and none any more once it was cancelled.
        bool cancelled = false;
        bool counted = false;
        faceAnswer = [&] { return page->state()->_isCountingDown || cancelled ? QStringLiteral("no") : QStringLiteral("yes"); };
        QList<int> counts;
        connect(page->state(), &DriverStep6FaceVerificationState::changed, page, [&] {
            if (page->state()->_isCountingDown) {
                counted = true;
                if (counts.isEmpty() || counts.last() != page->state()->_countdown)
                    counts << page->state()->_countdown;
            } else if (counted) {
                cancelled = true;
            }
        });
        page->_showSelfieCamera();
        QVERIFY(waitUntil([&] { return cancelled; }));
        // Stopped at 2: 1 never showed.
        QCOMPARE(counts, (QList<int>{3, 2}));
        QCOMPARE(page->state()->_isFaceDetected, false);
        QCOMPARE(page->state()->_countdown, 0);
        // Scanning resumes with the next check 2 s later; nothing was captured.
        const int checks = visionCalls();
        QVERIFY(waitUntil([&] { return visionCalls() > checks; }));
        QVERIFY(!page->state()->_isPhotoCaptured);
        QVERIFY(!page->state()->_selfieImage);
        QCOMPARE(nextCalls, 0);
    }

    void sheetClosedMidCountdown()
    {
        DriverStep6FaceVerification *page = openStep();
        page->_showSelfieCamera();
        QVERIFY(waitUntil([&] { return page->state()->_isCountingDown; }));
        QPointer<FakeCameraController> camera = fakes.camera->last();
        navigator->pop();   // the sheet is the top route
        QVERIFY(waitUntil([&] { return !page->state()->_isSheetOpen && !page->state()->_isCountingDown; }));
        QVERIFY(!camera || camera->isReleased());
        QTest::qWait(300);
        QCOMPARE(nextCalls, 0);
        QVERIFY(!page->state()->_selfieImage);
        QVERIFY(!record.hasValue(DriverRegistrationKeys::selfieImagePath));
    }

    void pageDestroyedMidCountdown()
    {
        DriverStep6FaceVerification *page = openStep();
        page->_showSelfieCamera();
        QVERIFY(waitUntil([&] { return page->state()->_isCountingDown; }));
        QPointer<FakeCameraController> camera = fakes.camera->last();
        window.reset();
        dropDeferred();
        // The countdown's next tick finds the page gone: nothing is taken, written or shown.
        QTest::qWait(400);
        QVERIFY(!camera || camera->isReleased());
        QCOMPARE(nextCalls, 0);
        QVERIFY(!record.hasValue(DriverRegistrationKeys::selfieImagePath));
        QVERIFY(QDir(temporary.path()).entryList({"*.jpg", "*.JPG"}, QDir::Files).isEmpty());
    }

    void failedAnalysisDropsTheSelfie()
    {
        backend->on("POST", "/api/verification/verify-face").reply(200, QJsonObject{{"match", false}});
        DriverStep6FaceVerification *page = openStep();
        page->_showSelfieCamera();
        DriverSelfieAnalysisPage *analysis = nullptr;
        QVERIFY(waitUntil([&] { return (analysis = window->findChild<DriverSelfieAnalysisPage *>()) != nullptr; },
                          std::chrono::seconds(10)));
        QVERIFY(page->state()->_selfieImage);
        const QString selfie = *page->state()->_selfieImage;
        QVERIFY(waitUntil([&] { return analysis->state()->_buttonShown; }));
        analysis->finish();
        QVERIFY(waitUntil([&] { return !page->state()->_selfieImage; }));
        QVERIFY(!QFile::exists(selfie));
        QVERIFY(!record.hasValue(DriverRegistrationKeys::selfieImagePath));
        QVERIFY(!record.hasValue(DriverRegistrationKeys::faceVerified));
        QCOMPARE(nextCalls, 0);
    }

    void failedCaptureKeepsTheSheet()
    {
        fakes.camera->stillError = QString();
        DriverStep6FaceVerification *page = openStep();
        page->_showSelfieCamera();
        QVERIFY(waitUntil([&] { return page->state()->_countdown == 1; }, std::chrono::seconds(10)));
        fakes.camera->stillError = QStringLiteral("sensor gone");
        QVERIFY(waitUntil([&] { return !page->state()->_isCountingDown; }));
        QVERIFY(page->state()->_isSheetOpen);
        QVERIFY(page->state()->_cameraController);
        QVERIFY(!page->state()->_isPhotoCaptured);
        QVERIFY(!page->state()->_selfieImage);
        QCOMPARE(nextCalls, 0);
    }

    void mirroring()
    {
        const QString picture = temporary.filePath("IMG_7.JPG");
        QFile file(picture);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(halfRedJpeg());
        file.close();
        const QString mirrored = DriverStep6FaceVerificationState::_flipImageHorizontally(picture);
        QCOMPARE(mirrored, temporary.filePath("IMG_7_flipped.jpg"));
        QVERIFY(!QFile::exists(picture));
        const QImage image(mirrored);
        QVERIFY(qBlue(image.pixel(8, 16)) > 200 && qRed(image.pixel(56, 16)) > 200);

        // Bytes that are no picture: the same file, kept.
        const QString broken = temporary.filePath("broken.jpg");
        QFile brokenFile(broken);
        QVERIFY(brokenFile.open(QIODevice::WriteOnly));
        brokenFile.write("not a picture");
        brokenFile.close();
        QCOMPARE(DriverStep6FaceVerificationState::_flipImageHorizontally(broken), broken);
        QVERIFY(QFile::exists(broken));
        QFile::remove(broken);
        QFile::remove(mirrored);
    }

    void ovalGeometry_data()
    {
        QTest::addColumn<QSizeF>("area");
        QTest::addColumn<QRectF>("oval");
        QTest::newRow("sheet camera area") << QSizeF(600, 500) << QRectF(200, 118, 200, 264);
        QTest::newRow("smaller than the oval: same size, centred") << QSizeF(100, 100) << QRectF(-50, -82, 200, 264);
        QTest::newRow("odd size") << QSizeF(301, 265) << QRectF(50.5, 0.5, 200, 264);
    }
    void ovalGeometry()
    {
        QFETCH(QSizeF, area);
        QTEST(FaceOvalPainter::ovalRect(area), "oval");
    }

    void cornerBrackets()
    {
        const QList<QLineF> lines = FaceOvalPainter::cornerBracketLines(QRectF(0, 0, 200, 264));
        QCOMPARE(lines.size(), 8);
        // xl 4, xr 196, yt 12, yb 252: each stroke is 24 long and stops 11 short of its corner.
        QCOMPARE(lines.at(0), QLineF(4, 47, 4, 23));
        QCOMPARE(lines.at(1), QLineF(15, 12, 39, 12));
        QCOMPARE(lines.at(2), QLineF(196, 23, 196, 47));
        QCOMPARE(lines.at(3), QLineF(185, 12, 161, 12));
        QCOMPARE(lines.at(6), QLineF(196, 241, 196, 217));
        QCOMPARE(lines.at(7), QLineF(185, 252, 161, 252));
        for (const QLineF &line : lines)
            QCOMPARE(line.length(), 24.0);
    }

    void rippleRings_data()
    {
        QTest::addColumn<double>("ripple");
        QTest::addColumn<QList<double>>("grow");
        QTest::addColumn<QList<int>>("alpha");
        QTest::newRow("0: no ring") << 0.0 << QList<double>{} << QList<int>{};
        QTest::newRow("a third: only the first") << 1.0 / 3 << QList<double>{20} << QList<int>{57};
        QTest::newRow("0.5") << 0.5 << QList<double>{30, 10} << QList<int>{29, 86};
        QTest::newRow("1: two gone, the third half way") << 1.0 << QList<double>{40, 40, 20} << QList<int>{0, 0, 57};
    }
    void rippleRings()
    {
        QFETCH(double, ripple);
        QFETCH(QList<double>, grow);
        QFETCH(QList<int>, alpha);
        const QRectF oval(100, 100, 200, 264);
        const QList<FaceOvalPainter::RippleRing> rings = FaceOvalPainter::rippleRings(oval, ripple);
        QCOMPARE(rings.size(), grow.size());
        for (qsizetype i = 0; i < rings.size(); ++i) {
            QCOMPARE(rings.at(i).rect, oval.adjusted(-grow.at(i), -grow.at(i), grow.at(i), grow.at(i)));
            QCOMPARE(rings.at(i).alpha, alpha.at(i));
        }
    }

    void dashes()
    {
        const QRectF oval(0, 0, 200, 264);
        QPainterPath outline;
        outline.addEllipse(oval);
        const qreal length = outline.length();
        const QList<QPainterPath> pieces = FaceOvalPainter::dashPieces(oval);
        QCOMPARE(pieces.size(), qsizetype(std::ceil(length / 17)));
        // Each dash starts 17 after the one before, on the outline, and is 10 long (the last
        // one may be cut by the end of the outline).
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            const QPointF start = outline.pointAtPercent(outline.percentAtLength(17.0 * qreal(i)));
            QVERIFY(QLineF(pieces.at(i).elementAt(0), start).length() < 0.01);
            const qreal expected = std::min<qreal>(10, length - 17.0 * qreal(i));
            QVERIFY2(std::abs(pieces.at(i).length() - expected) < 0.05, qPrintable(QString::number(i)));
        }
    }

    void shouldRepaint()
    {
        const FaceOvalPainter base(1, 0.5, true, false);
        QVERIFY(!base.shouldRepaint(FaceOvalPainter(1, 0.5, true, false)));
        QVERIFY(base.shouldRepaint(FaceOvalPainter(1.01, 0.5, true, false)));
        QVERIFY(base.shouldRepaint(FaceOvalPainter(1, 0.6, true, false)));
        QVERIFY(base.shouldRepaint(FaceOvalPainter(1, 0.5, false, false)));
        QVERIFY(base.shouldRepaint(FaceOvalPainter(1, 0.5, true, true)));
    }

    void paintedStates_data()
    {
        QTest::addColumn<bool>("faceDetected");
        QTest::addColumn<bool>("capturing");
        QTest::addColumn<int>("veilAlpha");
        QTest::addColumn<bool>("greenRing");
        QTest::newRow("scanning") << false << false << 133 << false;
        QTest::newRow("face seen") << true << false << 97 << true;
        QTest::newRow("capturing") << false << true << 97 << true;
        QTest::newRow("both: capturing wins") << true << true << 97 << true;
    }
    void paintedStates()
    {
        QFETCH(bool, faceDetected);
        QFETCH(bool, capturing);
        QFETCH(int, veilAlpha);
        QFETCH(bool, greenRing);
        const QImage image = paintedOval(FaceOvalPainter(0.7, 0, faceDetected, capturing));
        // White under the veil: 255 × (1 − alpha) outside the oval, untouched in its middle.
        const int expectedGrey = int(std::lround(255.0 * (255 - veilAlpha) / 255.0));
        QVERIFY(std::abs(qRed(image.pixel(5, 5)) - expectedGrey) <= 1);
        QCOMPARE(image.pixel(200, 250), qRgb(255, 255, 255));
        // The ring's left edge (x 100) on the oval's middle line.
        const QColor edge = image.pixelColor(100, 250);
        const bool green = edge.green() > edge.red() + 40;
        QCOMPARE(green, greenRing);
    }

    // The veil's layer about the hole is kept between frames and painted again when a look
    // changes its shade, at any pixel ratio: just inside the oval's box, outside the oval, it
    // shows the new look's shade.
    void veilFollowsTheLook_data()
    {
        QTest::addColumn<qreal>("pixelRatio");
        QTest::newRow("1x") << 1.0;
        QTest::newRow("2x") << 2.0;
    }
    void veilFollowsTheLook()
    {
        QFETCH(qreal, pixelRatio);
        (void)paintedOval(FaceOvalPainter(0, 0, true, false), QSize(400, 500), pixelRatio);   // shade 97
        const QImage image = paintedOval(FaceOvalPainter(0.7, 0, false, false), QSize(400, 500), pixelRatio);
        // The oval's box is (100, 118) to (300, 382); its corners lie far from the oval's line.
        const int grey = int(std::lround(255.0 * (255 - 133) / 255.0));
        for (const QPointF corner : {QPointF(101, 119), QPointF(298, 380)}) {
            const QRgb pixel = image.pixel((corner * pixelRatio).toPoint());
            QVERIFY2(std::abs(qRed(pixel) - grey) <= 1 && qRed(pixel) == qGreen(pixel),
                     qPrintable(QColor(pixel).name() + QStringLiteral(" at ") + QString::number(corner.x())));
        }
        QCOMPARE(image.pixel((QPointF(200, 250) * pixelRatio).toPoint()), qRgb(255, 255, 255));
    }

    void ripplePainted()
    {
        // At a third of the period only ring 0 shows: 20 beyond the oval, green at alpha 57, on
        // the oval's middle line left of it (x 100 − 20); nothing at 40 beyond.
        const QImage still = paintedOval(FaceOvalPainter(0, 0, true, false));
        const QImage rippling = paintedOval(FaceOvalPainter(0, 1.0 / 3, true, false));
        const QColor ring = rippling.pixelColor(80, 250);
        const QColor bare = still.pixelColor(80, 250);
        QVERIFY2(ring.green() - ring.red() > bare.green() - bare.red() + 8, qPrintable(ring.name() + bare.name()));
        QCOMPARE(rippling.pixel(60, 250), still.pixel(60, 250));
    }

    void glowIsKept()
    {
        // The blurred glow is made once per width and opacity: a second frame in the same state
        // paints the same pixels.
        const QImage first = paintedOval(FaceOvalPainter(0, 0.4, true, false));
        const QImage second = paintedOval(FaceOvalPainter(0, 0.4, true, false));
        QCOMPARE(first, second);
        // The glow reaches past the solid ring.
        QVERIFY(qGreen(first.pixel(200, 250 - 132 - 12)) > qRed(first.pixel(200, 250 - 132 - 12)));
    }

    // The still strokes of a look (dashes and brackets, or the green ring) are kept per size and
    // pixel ratio: a look painted after it was painted at another size or ratio paints as before.
    void stillStrokesFollowTheSize_data()
    {
        QTest::addColumn<bool>("faceDetected");
        QTest::addColumn<bool>("capturing");
        QTest::newRow("scanning") << false << false;
        QTest::newRow("face seen") << true << false;
        QTest::newRow("capturing") << true << true;
    }
    void stillStrokesFollowTheSize()
    {
        QFETCH(bool, faceDetected);
        QFETCH(bool, capturing);
        const FaceOvalPainter look(0.7, 0, faceDetected, capturing);
        const QImage first = paintedOval(look);
        (void)paintedOval(look, QSize(640, 360));
        (void)paintedOval(look, QSize(400, 500), 2);
        QCOMPARE(paintedOval(look), first);
        // Moved with the area's centre: the oval's line is where the layer was not made.
        const QImage wider = paintedOval(look, QSize(640, 500));
        QCOMPARE(wider.copy(120, 0, 400, 500), first);
    }

    void mirroredNames_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("mirrored");
        QTest::newRow("camera still") << "/tmp/w/IMG_0001.jpg" << "/tmp/w/IMG_0001_flipped.jpg";
        QTest::newRow("upper-case suffix") << "/tmp/w/IMG_0001.JPG" << "/tmp/w/IMG_0001_flipped.jpg";
        QTest::newRow("jpg twice in the name") << "/tmp/a.jpg.d/x.jpg.jpg" << "/tmp/a.jpg.d/x.jpg_flipped.jpg";
        QTest::newRow("no suffix") << "/tmp/w/capture" << "/tmp/w/capture_flipped.jpg";
        QTest::newRow("png") << "/tmp/w/still.png" << "/tmp/w/still_flipped.jpg";
        QTest::newRow("already flipped") << "/tmp/w/s_flipped.jpg" << "/tmp/w/s_flipped_flipped.jpg";
        QTest::newRow("only a suffix") << "/tmp/w/.jpg" << "/tmp/w/_flipped.jpg";
        QTest::newRow("relative") << "still.jpeg" << "./still_flipped.jpg";
    }
    void mirroredNames()
    {
        QFETCH(QString, picture);
        const QString mirrored = FaceCapture::mirroredSelfiePath(picture);
        QTEST(mirrored, "mirrored");
        QVERIFY(mirrored.compare(picture, Qt::CaseInsensitive) != 0);
    }
};

QTEST_MAIN(TestDriverFaceStep)
#include "tst_driver_face_step.moc"
