/*
 * Drives the driver registration's document capture with Qt Test, from the card frame's geometry
 * to the camera, the AI checks, the countdown, the crop, the upload and the page around them. Each
 * test gets new platform fakes and two local servers from init(): one answers the AI checks from a
 * scripted list, the other takes the uploads. A test builds a capture state over the shared
 * record, opens the sheet, waits in the event loop, and then reads the state, the servers' request
 * logs and the record. The clock runs at a tenth of real time, so waits written in milliseconds
 * stand for ten times as much app time.
 */
#include "auth/pages/driver_registration/document_capture_page.h"
#include "auth/pages/driver_registration/document_card_frame.h"
#include "auth/pages/driver_registration/driver_step2_document_upload.h"
#include "auth/pages/driver_registration/driver_step4_license_front.h"
#include "config/api_config.h"
#include "deploy_settings.h"
#include "platform/camera.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "shared/services/app_settings.h"
#include "shared/services/gemini_document_detector.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_text.h"

#include "support/console_capture.h"
#include "support/fake_camera.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/navigation_helpers.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
namespace Keys = DriverRegistrationKeys;
using Banner = DocumentCaptureState::Banner;
using SheetView = DocumentCaptureState::SheetView;

namespace {

// Both paths serve twice: to register the fake servers' answers and to count the requests that
// arrive. A path that differs from what the app requests would leave aiChecks() or uploads() at
// zero.
const QString aiPath = u"/v1beta/models/gemini-2.5-flash-lite:generateContent"_s;
const QString uploadPath = u"/api/documents/upload-document"_s;

// Wraps the text the way the AI service nests its answer: candidates[0].content.parts[0].text. The
// tests vary just this text, "yes" or "no".
QJsonObject aiAnswer(const QString &text)
{
    return QJsonObject{{"candidates", QJsonArray{QJsonObject{
                                          {"content", QJsonObject{{"parts", QJsonArray{QJsonObject{{"text", text}}}}}}}}}};
}

// The address sits inside "data". One of the failing rows in
// failedUploadDropsThePictureAndKeepsTheRecord_data() puts it at the top level instead, and that
// answer must not pass as an upload.
QJsonObject stored(const QString &url)
{
    return QJsonObject{{"success", true}, {"data", QJsonObject{{"url", url}}}};
}

// Encodes in memory, so a test can hand picture bytes to the crop without a file on disk. The
// buffer writes straight into the returned array and therefore has to be declared after it.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Maps the wizard's step number to the settings of that capture. Step 2 has no case of its own: it
// and any number outside 3 to 5 end up at the identity front.
const DocumentCaptureMembers &rowFor(int step)
{
    switch (step) {
    case 3:
        return DocumentCaptureSteps::identityBack();
    case 4:
        return DocumentCaptureSteps::licenceFront();
    case 5:
        return DocumentCaptureSteps::licenceBack();
    default:
        return DocumentCaptureSteps::identityFront();
    }
}

} // namespace

class TestDriverCapture : public QObject {
    Q_OBJECT

private:
    // init() replaces these fakes before each test, so a pointer such as fakes.camera must be read
    // again after an install and not kept from one test to the next.
    FakePlatform fakes;
    std::unique_ptr<FakeServer> backend;
    std::unique_ptr<FakeServer> ai;
    QStringList aiAnswers;   // consumed one per check; the last one repeats
    // The capture state is built over this record and its writes show up here, also after the
    // state is gone. Tests seed it before makeState() when they need an earlier picture.
    DriverRegistrationRecord record;
    // Counts how often the Continue callback ran. It tells a press that moved on from one that was
    // refused or is still waiting for an upload.
    int nexts = 0;

    // The state's callback increments a member of this object, and the back callback does nothing.
    // Tests that seed the record or script the camera do so before the sheet opens, since the
    // state reads both from then on.
    std::unique_ptr<DocumentCaptureState> makeState(int step = 2)
    {
        return std::make_unique<DocumentCaptureState>(rowFor(step), record, [this] { ++nexts; }, [] {});
    }
    // Opens the sheet as the view does.
    static void openSheet(DocumentCaptureState &state)
    {
        state._pickImage();
        state.sheetShown();
    }
    // Counts requests that reached the AI server, whatever became of the answer. A check that
    // times out still counts, while one that never got its picture does not.
    int aiChecks() const
    {
        int count = 0;
        for (const FakeRequest &request : backendAndAi())
            count += request.path == aiPath ? 1 : 0;
        return count;
    }
    // Holds what the AI server received and nothing from the backend, whose log uploads() reads.
    QList<FakeRequest> backendAndAi() const { return ai->requests(); }
    // Lists the upload requests in the order of the backend's log, so first() is the oldest. A
    // request is listed once it has arrived, which can be well before its answer reaches the
    // state.
    QList<FakeRequest> uploads() const
    {
        QList<FakeRequest> sent;
        for (const FakeRequest &request : backend->requests())
            if (request.path == uploadPath)
                sent << request;
        return sent;
    }
    // Returns the first multipart field with this name. The marker for an absent field keeps it
    // apart from a field that was sent empty, and it shows up readably in a failed comparison.
    static QString partText(const FakeRequest &request, const QString &name)
    {
        for (const FakePart &part : request.parts())
            if (part.name == name)
                return QString::fromUtf8(part.data);
        return u"<missing>"_s;
    }

private slots:
    void init()
    {
        // The fakes come first because the line below them sets the clock that was just installed,
        // and everything created later in the test takes its camera, clock and haptics from the
        // platform.
        fakes = FakePlatform::install();
        // Long enough for the AI check's 5 s limit (500 ms here) to hold on a busy machine.
        fakes.clock->scale = 0.1;
        AppSettings::instance().resetForTesting();
        // The backend has to exist before its origin can be set as the base URL. The same order
        // holds for the AI server and its service URL further down.
        backend = std::make_unique<FakeServer>();
        backend->on("POST", uploadPath).reply(200, stored(u"https://cdn.example/doc-1.jpg"_s));
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
        ai = std::make_unique<FakeServer>();
        aiAnswers = {u"yes"_s};
        ai->on("POST", aiPath).handle([this](const FakeRequest &) {
            // Takes answers from the front until one is left, then keeps giving that one. With
            // {"no", "yes", "no"} the checks hear no, yes, no, no and so on. An empty list gives
            // an empty text.
            const QString text = aiAnswers.size() > 1 ? aiAnswers.takeFirst() : aiAnswers.value(0);
            return FakeResponse::json(200, aiAnswer(text));
        });
        GeminiDocumentDetector::setServiceUrlForTesting(ai->origin());
        qputenv(deploy::aiKeyEnvironmentVariable.data(), "AIzaTestKey-capture");
        // A new record, so that keys written by one test cannot satisfy the next. The username is
        // needed because the upload sends it along as a form field.
        record = DriverRegistrationRecord();
        record.setText(Keys::username, u"nia_1"_s);
        nexts = 0;
    }
    void cleanup()
    {
        // The order matters: unblocking lets hanging camera calls end, which lets a running check
        // end, and only then may the servers go. The detector's busy flag is shared by the whole
        // application, so a check left running would make the next test's checks count as "no".
        fakes.camera->unblock();
        QTRY_VERIFY(!GeminiDocumentDetector::isAnalyzing());
        // QTest does not return to the main event loop between tests, so objects waiting in
        // deleteLater() are deleted here by hand, while the servers they may still use exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ai.reset();
        backend.reset();
        GeminiDocumentDetector::setServiceUrlForTesting({});
    }

    // The scale of 0.1 set by init() still applies here, so the wait comes to 200 ms plus 300 ms
    // of slack.
    void cleanupTestCase()
    {
        // A page that went mid-wait leaves its chain asleep until the wait is over (it then
        // finds the page gone): let the longest wait, the 2 s scan pause, pass before the exit.
        QTest::qWait(int(Platform::clock().scaled(2s).count()) + 300);
    }

    // --- the card frame ---------------------------------------------------------------------

    void cropFrame_data()
    {
        // The expected frames are three quarters of the picture's width, 0.63 times that in
        // height, and centred. For 1280x720 that is 960 wide and 604.8 high, rounded to 605, with
        // the top at (720 - 604.8) / 2 = 57.6, rounded to 58. A 1920x800 picture would need 907.2
        // rows and has 800, so it fails; 12x12 would fit but is too small.
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QRect>("frame");   // null: the crop fails
        QTest::newRow("landscape 1280x720") << QSize(1280, 720) << QRect(160, 58, 960, 605);
        QTest::newRow("portrait 720x1280") << QSize(720, 1280) << QRect(90, 470, 540, 340);
        QTest::newRow("camera 640x480") << QSize(640, 480) << QRect(80, 89, 480, 302);
        QTest::newRow("just fits 2.1:1") << QSize(2100, 1000) << QRect(263, 4, 1575, 992);
        QTest::newRow("too wide 1920x800") << QSize(1920, 800) << QRect();
        QTest::newRow("a strip 4000x10") << QSize(4000, 10) << QRect();
        QTest::newRow("too small 12x12") << QSize(12, 12) << QRect();
        QTest::newRow("one pixel") << QSize(1, 1) << QRect();
        QTest::newRow("empty") << QSize(0, 0) << QRect();
    }
    void cropFrame()
    {
        QFETCH(QSize, picture);
        QFETCH(QRect, frame);
        const std::optional<QRect> rect = DocumentCardFrame::cropRect(picture);
        // A null rectangle in the row stands for a refused crop, so success and failure share one
        // table. Refused rows end here, as there is no frame to compare.
        QCOMPARE(rect.has_value(), !frame.isNull());
        if (!rect)
            return;
        QCOMPARE(*rect, frame);
        QVERIFY(QRect(QPoint(0, 0), picture).contains(*rect));

        // The second half runs the real decode, crop and encode on a picture of the same size. The
        // JPEG must come out exactly as large as the rectangle, which ties cropEncoded() to
        // cropRect().
        QImage image(picture, QImage::Format_RGB32);
        image.fill(Qt::darkGray);
        const DocumentCardFrame::EncodedCrop crop = DocumentCardFrame::cropEncoded(encoded(image, "PNG"));
        QVERIFY2(crop.ok(), qPrintable(crop.error));
        QCOMPARE(QImage::fromData(crop.jpeg, "JPEG").size(), frame.size());
    }

    void cropRefusesWhatIsNoPicture_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("text") << QByteArray("not a picture at all");
        QTest::newRow("empty") << QByteArray();
        // The first 40 bytes hold the 8-byte signature and the 25-byte header chunk, so the size
        // can still be read. The pixels are missing, which makes this row fail later in decoding
        // than plain text does.
        QTest::newRow("cut-off PNG") << encoded(QImage(64, 64, QImage::Format_RGB32), "PNG").left(40);
    }
    void cropRefusesWhatIsNoPicture()
    {
        QFETCH(QByteArray, bytes);
        const DocumentCardFrame::EncodedCrop crop = DocumentCardFrame::cropEncoded(bytes);
        QVERIFY(!crop.ok());
        QVERIFY(crop.jpeg.isEmpty());

        // Through the step: nothing is written into the capture folder.
        auto state = makeState();
        // The photo lies in a folder of its own, so that it cannot show up in the listings of the
        // capture folder taken before and after the crop.
        QTemporaryDir scratch;
        const QString photo = scratch.filePath(u"photo.jpg"_s);
        QFile file(photo);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        const QStringList before = QDir(state->captureFolder()).entryList(QDir::Files);
        QCOMPARE(state->_cropImageToArea(photo), std::nullopt);
        QCOMPARE(QDir(state->captureFolder()).entryList(QDir::Files), before);
    }

    void overlayFrameAndGlow()
    {
        // The overlay uses the same proportions as the crop: 0.75 * 400 = 300 wide and 0.63 * 300
        // = 189 high. Centred in 400x600 this starts at x = 50 and y = (600 - 189) / 2 = 205.5.
        const QRectF frame = DocumentCardFrame::overlayFrame(QSizeF(400, 600));
        QCOMPARE(frame, QRectF(50, 205.5, 300, 189));

        // Painting on plain white makes both effects measurable: dimming with half-transparent
        // black brings white down to about 127, under the limit of 140, and any glow shows as a
        // pixel that is no longer white.
        const auto paint = [](bool detected) {
            QImage canvas(400, 600, QImage::Format_ARGB32_Premultiplied);
            canvas.fill(Qt::white);
            QPainter painter(&canvas);
            ScannerCornersPainter(QColor(0x34, 0xC7, 0x59), detected).paint(painter, QSizeF(400, 600));
            return canvas;
        };
        const QImage plain = paint(false);
        const QImage glowing = paint(true);
        // Inside the frame nothing is dimmed; outside it is.
        QCOMPARE(plain.pixelColor(200, 300), QColor(Qt::white));
        QVERIFY(plain.pixelColor(10, 10).lightness() < 140);
        // The glow reaches a few points beyond the marks, the plain marks do not.
        QCOMPARE(plain.pixelColor(62, 230), QColor(Qt::white));
        // The pixel (62, 230) lies 12 points right of the frame's left edge and 24.5 below its
        // top, so it is beside the corner mark: far enough in to miss the stroke, near enough for
        // the glow.
        QVERIFY(glowing.pixelColor(62, 230) != QColor(Qt::white));
        // The argument is the earlier painter. Equal colour and detection need no new paint; a
        // change of detection alone does.
        QVERIFY(!ScannerCornersPainter(Qt::white, false).shouldRepaint(ScannerCornersPainter(Qt::white, false)));
        QVERIFY(ScannerCornersPainter(Qt::white, true).shouldRepaint(ScannerCornersPainter(Qt::white, false)));
    }

    // The surround and the marks are kept as layers on the device's pixel grid, the surround
    // partly as plain rectangles: at any size and whole pixel ratio the overlay leaves the
    // pixels a direct paint of the dimmed path and the marks leaves, also when another size was
    // drawn just before (its layers are not reused).
    void overlayLayersMatchADirectPaint_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<qreal>("pixelRatio");
        QTest::addColumn<QColor>("color");
        // A translucent mark colour reveals any spot that is painted twice or blended in the wrong
        // order. With the opaque green of the next row such a spot would look the same.
        QTest::newRow("camera sheet") << QSize(400, 600) << 1.0 << QColor(255, 255, 255, 115);
        QTest::newRow("full HD, green") << QSize(1920, 1080) << 1.0 << QColor(0x34, 0xC7, 0x59);
        QTest::newRow("odd size at 2x") << QSize(401, 603) << 2.0 << QColor(255, 255, 255, 115);
        // At 120 points wide the frame is 90 by 56.7 points, which leaves little room between the
        // marks of neighbouring corners.
        QTest::newRow("narrow: the marks make one layer") << QSize(120, 300) << 1.0 << QColor(0x34, 0xC7, 0x59);
    }
    void overlayLayersMatchADirectPaint()
    {
        QFETCH(QSize, size);
        QFETCH(qreal, pixelRatio);
        QFETCH(QColor, color);
        // A gradient instead of one flat colour gives neighbouring pixels different values, so a
        // layer that is shifted or scaled changes the result. The image has points times ratio
        // pixels, for example 802x1206 for 401x603 at 2x, while the painter keeps working in
        // points.
        const auto backdrop = [pixelRatio](QSize points) {
            QImage image(points * pixelRatio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(pixelRatio);
            QPainter painter(&image);
            QLinearGradient shade(0, 0, points.width(), points.height());
            shade.setColorAt(0, QColor(40, 60, 80));
            shade.setColorAt(1, QColor(200, 180, 150));
            painter.fillRect(QRectF(QPointF(0, 0), QSizeF(points)), shade);
            return image;
        };
        const auto overlay = [&](QSize points) {
            QImage image = backdrop(points);
            QPainter painter(&image);
            ScannerCornersPainter(color, false).paint(painter, QSizeF(points));
            return image;
        };
        (void)overlay(QSize(300, 300));
        const QImage kept = overlay(size);

        QImage direct = backdrop(size);
        {
            // The braces end this painter before the image is compared; a QImage should not be
            // read while a painter is still active on it.
            QPainter painter(&direct);
            painter.setRenderHint(QPainter::Antialiasing);
            const QRectF frame = DocumentCardFrame::overlayFrame(QSizeF(size));
            QPainterPath dimmed;
            // With the odd-even rule the rounded frame inside the outer rectangle counts as a
            // hole, so a single fill dims the surround and leaves the card area untouched.
            dimmed.setFillRule(Qt::OddEvenFill);
            dimmed.addRect(QRectF(QPointF(0, 0), QSizeF(size)));
            dimmed.addRoundedRect(frame, ScannerCornersPainter::cornerRadius, ScannerCornersPainter::cornerRadius);
            painter.fillPath(dimmed, QColor(0, 0, 0, 128));
            painter.setPen(QPen(color, ScannerCornersPainter::markWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPath(ScannerCornersPainter::cornerMarks(frame));
        }
        // The comparison is exact, pixel by pixel and without tolerance, so a change in the
        // antialiasing of either way of drawing fails the test.
        QCOMPARE(kept, direct);
    }

    // --- a capture from start to upload -------------------------------------------------------

    void captureUploadsAndWritesTheStepsKeys_data()
    {
        // Each row gives what sets a step apart: the type sent with the upload, the two record
        // keys it writes and the beginning of the cropped picture's file name.
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("pathKey");
        QTest::addColumn<QString>("urlKey");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("identity front") << 2 << u"id_front"_s << Keys::frontImagePath << Keys::frontImageUrl << u"id_rectangle_"_s;
        QTest::newRow("identity back") << 3 << u"id_back"_s << Keys::backImagePath << Keys::backImageUrl << u"id_back_rectangle_"_s;
        QTest::newRow("licence front") << 4 << u"license_front"_s << Keys::licenseFrontImagePath << Keys::licenseFrontImageUrl
                                       << u"license_rectangle_"_s;
        QTest::newRow("licence back") << 5 << u"license_back"_s << Keys::licenseBackImagePath << Keys::licenseBackImageUrl
                                      << u"license_back_rectangle_"_s;
    }
    void captureUploadsAndWritesTheStepsKeys()
    {
        QFETCH(int, step);
        QFETCH(QString, type);
        QFETCH(QString, pathKey);
        QFETCH(QString, urlKey);
        QFETCH(QString, prefix);
        auto state = makeState(step);
        // Both spies are connected before the sheet opens, because a signal sent before its spy
        // exists would be missed and the exact counts below would be wrong.
        QSignalSpy banners(state.get(), &DocumentCaptureState::bannerShown);
        QSignalSpy closes(state.get(), &DocumentCaptureState::sheetCloseRequested);
        openSheet(*state);
        QTRY_VERIFY(state->_isCountingDown);
        QCOMPARE(state->sheetView(), SheetView::Countdown);
        // The request's arrival and the stored address are two separate moments: the log grows
        // first, and the state knows the address only after the answer has come back.
        QTRY_COMPARE(uploads().size(), 1);
        QTRY_VERIFY(state->_uploadedImageUrl.has_value());

        // One check found it, one re-check while 4 and one while 2 showed.
        QCOMPARE(aiChecks(), 3);
        for (const FakeRequest &check : ai->requests())
            QVERIFY(check.body.contains(GeminiDocumentDetector::documentQuestion(type).left(40).toUtf8()));
        const FakeRequest sent = uploads().first();
        QCOMPARE(partText(sent, u"username"_s), u"nia_1"_s);
        QCOMPARE(partText(sent, u"documentType"_s), type);
        // The upload goes out without an authorization header; the username field is what names
        // the driver.
        QVERIFY(!sent.hasHeader("authorization"));

        // value_or() turns a missing picture into an empty path, so the checks below fail with a
        // message where dereferencing an empty optional would be undefined.
        const QString path = state->_capturedImage.value_or(QString());
        QVERIFY(QFileInfo(path).fileName().startsWith(prefix));
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(state->captureFolder()).absoluteFilePath());
        // The size proves that the stored file is the crop and not the whole photo: 960 is three
        // quarters of 1280, and 605 is 0.63 * 960 rounded.
        QCOMPARE(QImage(path).size(), QSize(960, 605));   // the fake camera's 1280 x 720 still
        QCOMPARE(record.text(pathKey), path);
        QCOMPARE(record.text(urlKey), u"https://cdn.example/doc-1.jpg"_s);
        // Of the four steps just the identity front writes the document type key.
        QCOMPARE(record.hasValue(Keys::documentType), step == 2);
        QCOMPARE(banners.size(), 1);
        QCOMPARE(banners.first().at(0).value<Banner>(), Banner::Success);
        QCOMPARE(closes.size(), 1);
        QVERIFY(!state->_isSheetOpen);
        QCOMPARE(fakes.haptics->events, QStringList{u"heavy"_s});
        // The camera runs on until the page goes; no check runs with the sheet closed.
        QVERIFY(state->_isCameraInitialized);
        // The 500 ms are 5 s of app time, more than two scan pauses of 2 s, so a scan loop that
        // was still alive would have sent another check by then.
        const int checks = aiChecks();
        QTest::qWait(500);
        QCOMPARE(aiChecks(), checks);

        state->_handleNext();
        QCOMPARE(nexts, 1);
    }

    void noDocumentKeepsScanningAndALostOneResets()
    {
        aiAnswers = {u"no"_s, u"yes"_s, u"no"_s};   // not there, found, then lost at the first re-check
        auto state = makeState();
        QList<int> counts;
        // Records the countdown at each change. Polling could miss a value that shows for a
        // fraction of a second, and the test needs to know which values never appeared.
        connect(state.get(), &DocumentCaptureState::changed, this, [&] { counts << state->_countdown; });
        openSheet(*state);
        QTRY_VERIFY(aiChecks() >= 3);
        QTRY_VERIFY(!state->_isCountingDown);
        // The 5 proves that the countdown had begun, so the missing 3 means it was broken off and
        // not that it never started.
        QVERIFY(counts.contains(5));
        QVERIFY(!counts.contains(3));   // the re-check while 4 showed ended it
        QCOMPARE(state->sheetView(), SheetView::Scanning);
        QVERIFY(!state->_isDocumentDetected);
        // Scanning goes on.
        const int before = aiChecks();
        QTRY_VERIFY(aiChecks() > before);
        QCOMPARE(uploads().size(), 0);
        state->sheetClosed();
    }

    void busyOrSlowChecksCountAsNo_data()
    {
        QTest::addColumn<bool>("busy");
        QTest::newRow("another check runs") << true;
        QTest::newRow("the service is slow") << false;
    }
    void busyOrSlowChecksCountAsNo()
    {
        QFETCH(bool, busy);
        // A camera of its own, apart from the platform's: a controller created on the platform's
        // camera would take it away from the page under test.
        FakeCamera other;
        QPointer<CameraController> otherCamera;
        if (busy) {
            // A check elsewhere in the application holds the detector: its picture never comes.
            other.stillHangs = true;
            otherCamera = other.createController(other.devices.first(), this);
            QVERIFY(QCoro::waitFor(otherCamera->initialize()).ok());
            // Starts a check whose picture never arrives. The detector therefore stays busy, and
            // since its busy flag belongs to the application, the page's own checks are turned
            // down.
            GeminiDocumentDetector::detectFace(otherCamera.data());
            QVERIFY(GeminiDocumentDetector::isAnalyzing());
        } else {
            ai->on("POST", aiPath).delay(1500ms).reply(200, aiAnswer(u"yes"_s));
        }
        auto state = makeState();
        openSheet(*state);
        QTRY_VERIFY(state->_isCameraInitialized);
        // 900 ms is past the 500 ms a check may take here, yet short of the 1500 ms after which
        // the slow "yes" is sent. A "yes" that was wrongly waited for has not arrived, and the
        // timed-out check must already have counted as "no".
        QTest::qWait(900);
        QVERIFY(!state->_isDocumentDetected);
        QVERIFY(!state->_isCountingDown);
        if (busy)
            QCOMPARE(fakes.camera->last()->stills, 0);   // a busy detector takes no picture
        state->sheetClosed();
        // Unblocking ends the hanging picture, which frees the detector. The controller is deleted
        // by hand because its parent is the test object, and it would otherwise outlive the local
        // camera that made it.
        other.unblock();
        QTRY_VERIFY(!GeminiDocumentDetector::isAnalyzing());
        delete otherCamera.data();
    }

    void cameraStartFailuresSayWhyAndRetryRecovers_data()
    {
        // Hanging calls share the message of the matching failure: a listing or a start that never
        // answers has to run into a time limit and then look like an error to the user.
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("message");
        QTest::newRow("listing fails") << u"listError"_s << u"Could not access camera. Please check permissions."_s;
        QTest::newRow("listing hangs") << u"listHangs"_s << u"Could not access camera. Please check permissions."_s;
        QTest::newRow("no camera") << u"none"_s << u"No cameras found on this device"_s;
        QTest::newRow("start fails") << u"startError"_s << u"Camera initialization failed. Please try again."_s;
        QTest::newRow("start hangs") << u"startHangs"_s << u"Camera initialization failed. Please try again."_s;
    }
    void cameraStartFailuresSayWhyAndRetryRecovers()
    {
        QFETCH(QString, script);
        QFETCH(QString, message);
        FakeCamera *camera = fakes.camera;
        // Kept because the "none" row empties the list, and the retry needs the devices back.
        const QList<CameraDescription> devices = camera->devices;
        if (script == u"listError")
            camera->listError = u"permission denied"_s;
        else if (script == u"listHangs")
            camera->listHangs = true;
        else if (script == u"none")
            camera->devices.clear();
        else if (script == u"startError")
            camera->startError = u"busy device"_s;
        else
            camera->startHangs = true;
        auto state = makeState();
        openSheet(*state);
        QTRY_COMPARE(state->sheetView(), SheetView::Error);
        QCOMPARE(state->_cameraError, message);
        QVERIFY(!state->_isInitializingCamera);
        // Without a started camera there is no picture to send, so no check may have reached the
        // AI server.
        QCOMPARE(aiChecks(), 0);

        // The hanging calls are let go first, then each fault is undone, so that one sequence
        // serves all five rows and the retry meets a working camera.
        camera->unblock();
        camera->listError.clear();
        camera->listHangs = false;
        camera->devices = devices;
        camera->startError.clear();
        camera->startHangs = false;
        state->retryCamera();
        QTRY_COMPARE(state->sheetView(), SheetView::Countdown);   // detection began within this opening
        state->sheetClosed();
        // One controller holds the camera; the failed one was let go.
        int holding = 0;
        // Controllers already deleted show as null pointers and are skipped. What remains must be
        // one unreleased controller, or the retry has left a second one holding on to the device.
        for (const QPointer<FakeCameraController> &controller : camera->controllers)
            holding += controller && !controller->isReleased() ? 1 : 0;
        QCOMPARE(holding, 1);
    }

    void flashThatCannotBeSetIsIgnoredAtTheStart()
    {
        // The flash error stays set for the whole test and so meets the state twice: while the
        // camera starts, where it is passed over, and at the photo, where it ends the capture.
        fakes.camera->flashError = u"no flash"_s;
        auto state = makeState();
        QSignalSpy banners(state.get(), &DocumentCaptureState::bannerShown);
        openSheet(*state);
        QTRY_VERIFY(state->_isCameraInitialized);
        QVERIFY(state->_cameraError.isEmpty());
        // ... but at the capture it is a capture failure.
        QTRY_COMPARE(banners.size(), 1);
        // In the banner signal argument 0 is the kind and argument 1 the text. The sheet stays
        // open after this error, so the user can try again.
        QCOMPARE(banners.first().at(1).toString(), u"Error Capturing Id"_s);
        QVERIFY(state->_isSheetOpen);
        QCOMPARE(uploads().size(), 0);
        state->sheetClosed();
    }

    void captureAndCropFailuresScanAgain_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("banner");
        QTest::newRow("photo fails") << u"still"_s << u"Error Capturing License"_s;
        QTest::newRow("photo too wide") << u"wide"_s << u"Failed To Process License Area"_s;
        QTest::newRow("photo is no picture") << u"bytes"_s << u"Failed To Process License Area"_s;
    }
    void captureAndCropFailuresScanAgain()
    {
        QFETCH(QString, failure);
        QFETCH(QString, banner);
        if (failure == u"still") {
            // The check's picture and the two re-checks' succeed; the photo fails.
            fakes.camera->stillError = u"sensor error"_s;
            fakes.camera->stillsBeforeError = 3;
        } else if (failure == u"wide") {
            // A card frame for 1920 pixels of width is 1440 by 907.2, higher than the 800 rows
            // there are. The AI server answers "yes" whatever it is sent, so the capture gets as
            // far as the crop before it fails.
            fakes.camera->still = QImage(1920, 800, QImage::Format_RGB32);
        } else {
            fakes.camera->stillBytes = "garbage";
        }
        auto state = makeState(4);
        QSignalSpy banners(state.get(), &DocumentCaptureState::bannerShown);
        openSheet(*state);
        QTRY_COMPARE(banners.size(), 1);
        QCOMPARE(banners.first().at(0).value<Banner>(), Banner::Error);
        QCOMPARE(banners.first().at(1).toString(), banner);
        QVERIFY(state->_isSheetOpen);
        QVERIFY(!state->_capturedImage);
        QCOMPARE(state->sheetView(), SheetView::Scanning);
        // In the "still" row the camera's error remains set, so a further check cannot be counted
        // on to get its picture; resuming is therefore tested for the two crop failures.
        if (failure != u"still") {
            const int before = aiChecks();
            QTRY_VERIFY(aiChecks() > before);   // detection resumed
        }
        QCOMPARE(uploads().size(), 0);
        // Neither the photo nor a part of a crop may stay behind. The comparison with an empty
        // list requires that the folder held nothing when the test began.
        QCOMPARE(QDir(state->captureFolder()).entryList(QDir::Files), QStringList());
        state->sheetClosed();
    }

    void failedUploadDropsThePictureAndKeepsTheRecord_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("server error") << 500 << QByteArray("{\"success\":false}");
        QTest::newRow("address outside data") << 200 << QByteArray("{\"success\":true,\"url\":\"https://cdn.example/x.jpg\"}");
        // A status of 200 is not enough: the answer must also parse, and the address must be where
        // it is expected.
        QTest::newRow("malformed JSON") << 200 << QByteArray("{\"success\":tru");
    }
    void failedUploadDropsThePictureAndKeepsTheRecord()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // Earlier values make "left alone" distinguishable from "never written": a failed upload
        // must neither clear these keys nor replace the path with that of the dropped picture.
        record.setText(Keys::frontImagePath, u"/earlier/front.jpg"_s);
        record.setText(Keys::frontImageUrl, u"https://cdn.example/earlier.jpg"_s);
        // Takes the place of the success answer from init(), so it has to be set before the sheet
        // opens and an upload can go out.
        backend->on("POST", uploadPath).replyRaw(status, body);
        auto state = makeState();
        QSignalSpy banners(state.get(), &DocumentCaptureState::bannerShown);
        openSheet(*state);
        QTRY_COMPARE(uploads().size(), 1);
        QTRY_VERIFY(!state->_isUploading);
        QCOMPARE(banners.size(), 1);
        QCOMPARE(banners.first().at(1).toString(), u"Failed To Upload Id"_s);
        QVERIFY(!state->_capturedImage);
        QVERIFY(!state->canContinue());
        QCOMPARE(record.text(Keys::frontImagePath), u"/earlier/front.jpg"_s);
        QCOMPARE(record.text(Keys::frontImageUrl), u"https://cdn.example/earlier.jpg"_s);
        // Pressing Continue after the failure must not move on, although the record still names
        // the earlier picture.
        state->_handleNext();
        QCOMPARE(nexts, 0);
    }

    void continueDuringTheUploadWaitsForTheAddress()
    {
        // The delay keeps the upload open long enough to press Continue in the middle of it.
        backend->on("POST", uploadPath).delay(500ms).reply(200, stored(u"https://cdn.example/late.jpg"_s));
        auto state = makeState();
        openSheet(*state);
        QTRY_COMPARE(uploads().size(), 1);
        QVERIFY(state->_isUploading);
        QVERIFY(state->_capturedImage);
        QVERIFY(!state->canContinue());   // busy
        state->_handleNext();
        QCOMPARE(nexts, 0);
        // The press is remembered and not lost: once the address is stored the page moves on by
        // itself, so the count reaches 1 without a second press.
        QVERIFY(state->_continueWaiting);
        QTRY_COMPARE(nexts, 1);
        QCOMPARE(record.text(Keys::frontImageUrl), u"https://cdn.example/late.jpg"_s);
        // The record gets the general type "id", while the upload itself is sent as "id_front".
        QCOMPARE(record.text(Keys::documentType), u"id"_s);
    }

    void onlyTheNewestUploadDecides()
    {
        // The first capture's upload answers late and fails; the second's succeeds first.
        ConsoleCapture console;
        // Counts answers by the line logged for each upload response. The server's log shows only
        // that a request arrived, and an outdated answer is meant to leave no mark on the state,
        // so the console is where its arrival can be seen.
        const auto answers = [&] {
            int count = 0;
            for (const QString &line : console.lines())
                count += line.startsWith(u"📥 Upload response status: "_s) ? 1 : 0;
            return count;
        };
        backend->on("POST", uploadPath).delay(2000ms).reply(500, QJsonObject{});
        auto state = makeState();
        openSheet(*state);
        QTRY_COMPARE(uploads().size(), 1);
        // The answer is switched once the first request is in, so that one keeps its late 500
        // while the second gets the quick success. The second capture must finish within the first
        // one's 2000 ms, or the failure would no longer come last.
        backend->on("POST", uploadPath).reply(200, stored(u"https://cdn.example/second.jpg"_s));
        openSheet(*state);
        QTRY_COMPARE(uploads().size(), 2);
        // Without waiting for both answers the checks below could run before the late failure had
        // its chance to do damage.
        QTRY_COMPARE(answers(), 2);
        QVERIFY(state->_capturedImage);   // the older failure removed nothing
        QCOMPARE(state->_uploadedImageUrl, std::optional(u"https://cdn.example/second.jpg"_s));
        QCOMPARE(record.text(Keys::frontImageUrl), u"https://cdn.example/second.jpg"_s);
        QCOMPARE(record.text(Keys::frontImagePath), *state->_capturedImage);
    }

    void pageGoneMidCountdownStopsEverything()
    {
        auto state = makeState();
        QSignalSpy banners(state.get(), &DocumentCaptureState::bannerShown);
        openSheet(*state);
        QTRY_VERIFY(state->_isCountingDown);
        // A guarded pointer turns null when the controller is deleted, so the test can ask about
        // it after the page is gone.
        QPointer<FakeCameraController> camera = fakes.camera->last();
        QVERIFY(camera);
        state.reset();
        QVERIFY(!camera);   // released and gone with its page
        // Leaves 5 s of app time for a countdown or upload that wrongly survived its page to show
        // itself.
        QTest::qWait(500);
        QCOMPARE(uploads().size(), 0);
        QVERIFY(!record.hasValue(Keys::frontImagePath));
    }

    void pageGoneMidUploadStillStoresTheAddress()
    {
        backend->on("POST", uploadPath).delay(500ms).reply(200, stored(u"https://cdn.example/after.jpg"_s));
        auto state = makeState();
        QSignalSpy banners(state.get(), &DocumentCaptureState::bannerShown);
        openSheet(*state);
        QTRY_COMPARE(uploads().size(), 1);
        // The path is copied out first, because the state that holds it is destroyed on the next
        // line while the upload is still under way.
        const QString path = state->_capturedImage.value_or(QString());
        state.reset();
        // The upload outlives its page and still writes into the shared record, so a user who has
        // left the step does not lose the picture. No banner follows, as the page to show it is
        // gone.
        QTRY_COMPARE(record.text(Keys::frontImageUrl), u"https://cdn.example/after.jpg"_s);
        QCOMPARE(record.text(Keys::frontImagePath), path);
        QCOMPARE(banners.size(), 0);
    }

    void restoredPictureAndLicenceContinueWithoutOne()
    {
        // A path without an address: the licence step accepts a picture kept from before and lets
        // the user go on, and it leaves the address key unset.
        record.setText(Keys::licenseFrontImagePath, u"/kept/licence.jpg"_s);
        auto restored = makeState(4);
        QCOMPARE(restored->_capturedImage, std::optional(u"/kept/licence.jpg"_s));
        QCOMPARE(restored->_uploadedImageUrl, std::nullopt);
        QVERIFY(restored->canContinue());
        restored->_handleNext();
        QCOMPARE(nexts, 1);
        QCOMPARE(record.optionalText(Keys::licenseFrontImageUrl), std::nullopt);

        // The key exists but its path is empty, which does not count as a picture. Continue then
        // shows the step's reminder, and the count stays at the 1 reached above.
        record.setText(Keys::licenseBackImagePath, QString());
        auto empty = makeState(5);
        QSignalSpy banners(empty.get(), &DocumentCaptureState::bannerShown);
        QVERIFY(!empty->canContinue());
        empty->_handleNext();
        QCOMPARE(nexts, 1);
        QCOMPARE(banners.size(), 1);
        QCOMPARE(banners.first().at(1).toString(), u"Please capture the back of your drivers license"_s);
    }

    void closingTheSheetEndsDetectionButKeepsTheCamera()
    {
        aiAnswers = {u"no"_s};
        auto state = makeState();
        openSheet(*state);
        QTRY_VERIFY(aiChecks() >= 1);
        state->sheetClosed();
        // Lets a check that was already running when the sheet closed reach the server, so it
        // falls before the count and is not mistaken for continued scanning.
        QTest::qWait(300);
        const int checks = aiChecks();
        QTest::qWait(500);
        QCOMPARE(aiChecks(), checks);
        QVERIFY(state->_isCameraInitialized);
        // The number of starts before reopening is compared with the number after it: a sheet
        // opened again must go on with the running camera.
        const int starts = fakes.camera->last()->starts;
        aiAnswers = {u"yes"_s};
        openSheet(*state);
        QCOMPARE(state->sheetView(), SheetView::Scanning);   // at once: the camera is not started again
        QTRY_VERIFY(state->_isCountingDown);
        QCOMPARE(fakes.camera->last()->starts, starts);
        state->sheetClosed();
    }

    // --- the camera layer ------------------------------------------------------------------------

    void oneHolderAtATimeAndStillsToFiles()
    {
        FakeCamera *camera = fakes.camera;
        // The controllers have no parent, so these pointers are their sole owners and the test
        // decides when they go.
        std::unique_ptr<CameraController> first(camera->createController(camera->devices.first(), nullptr));
        QVERIFY(QCoro::waitFor(first->initialize()).ok());
        QSignalSpy released(first.get(), &CameraController::released);
        std::unique_ptr<CameraController> second(camera->createController(camera->devices.last(), nullptr));
        // The first controller is released as soon as the second is created, before that one is
        // started. A released controller refuses pictures and cannot be started again; a new one
        // has to be created.
        QCOMPARE(released.size(), 1);
        QVERIFY(first->isReleased());
        QCOMPARE(QCoro::waitFor(first->takePicture()).error, u"The camera was released"_s);
        QVERIFY(!QCoro::waitFor(first->initialize()).ok());
        QCOMPARE(QCoro::waitFor(second->takePicture()).error, u"The camera is not started"_s);
        QVERIFY(QCoro::waitFor(second->initialize()).ok());
        QCOMPARE(camera->holder(), second.get());
        QCOMPARE(second->description().lens, CameraLens::Front);

        QTemporaryDir folder;
        const CameraStill still = QCoro::waitFor(second->takePictureToFile(folder.path()));
        QVERIFY2(still.error.isEmpty(), qPrintable(still.error));
        QCOMPARE(QFileInfo(still.path).absolutePath(), QFileInfo(folder.path()).absoluteFilePath());
        QCOMPARE(QImage(still.path).size(), QSize(1280, 720));
        // The target folder does not exist, so the picture cannot be written. The failure has to
        // come back as an error with an empty path, never as a path to nothing.
        const CameraStill nowhere = QCoro::waitFor(second->takePictureToFile(folder.filePath(u"missing/deeper"_s)));
        QVERIFY(nowhere.path.isEmpty() && !nowhere.error.isEmpty());
    }

    void cameraThatStopsWorkingAsksForRetry()
    {
        // Steady "no" answers hold the view at Scanning after the retry; a "yes" would soon move
        // it on to the countdown.
        aiAnswers = {u"no"_s};
        auto state = makeState(3);
        openSheet(*state);
        QTRY_VERIFY(state->_isCameraInitialized);
        fakes.camera->last()->fail(u"unplugged"_s);
        // Compared without waiting: the failure has to reach the view directly, within the call
        // that reports it.
        QCOMPARE(state->sheetView(), SheetView::Error);
        QCOMPARE(state->_cameraError, u"Camera error. Please try again."_s);
        state->retryCamera();
        QTRY_COMPARE(state->sheetView(), SheetView::Scanning);
        state->sheetClosed();
    }

    // --- the page -----------------------------------------------------------------------------

    void pageShowsTheStepAndItsContinue()
    {
        QWidget window;
        window.resize(500, 900);
        // The page belongs to the window through its parent, so it is deleted with the window at
        // the end of the test.
        auto *page = new DriverStep4LicenseFront(record, [this] { ++nexts; }, [] {}, &window);
        page->resize(500, 900);
        window.show();
        auto *continueButton = page->findChild<VelkaroButton *>(u"continueButton"_s);
        QVERIFY(continueButton);
        QCOMPARE(continueButton->label(), u"Upload Required"_s);
        QVERIFY(!continueButton->isActive());
        auto *title = page->findChild<VelkaroText *>(u"pageTitle"_s);
        QCOMPARE(title->text(), u"Drivers License Upload"_s);
        QCOMPARE(page->findChild<VelkaroText *>(u"pageSubtitle"_s)->text(), u"Step 4 of 10 - License Front"_s);
        // The page must work on the same storage as the caller's record and not on a copy, or what
        // it stores would never reach the next step.
        QVERIFY(page->initialData.sharesWith(record));

        // Assigning the field notifies nobody, so the test sends changed() itself; this signal is
        // what makes the button take its new label and become active.
        page->state()->_capturedImage = u"/kept/licence.jpg"_s;
        emit page->state()->changed();
        QCOMPARE(continueButton->label(), u"Continue to Back"_s);
        QVERIFY(continueButton->isActive());
    }

    void sheetOpensFromTheTileAndClosesAfterTheCapture()
    {
        NavigatorWindow shell(QSize(600, 900));
        auto *page = new DriverStep2DocumentUpload([this] { ++nexts; }, [] {}, record, shell.page);
        page->resize(600, 900);
        page->show();
        auto *tile = page->findChild<QWidget *>(u"photoTile"_s);
        QVERIFY(tile);
        // "No" keeps the sheet open, since a found document would run the countdown and close it
        // before Cancel could be clicked.
        aiAnswers = {u"no"_s};
        QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
        QTRY_VERIFY(page->cameraSheet());
        QTRY_VERIFY(shell.window->findChild<DocumentCameraSheet *>());
        QTRY_VERIFY(page->state()->_isCameraInitialized);
        // Cancel: the sheet goes, detection ends, the camera stays.
        auto *cancel = page->cameraSheet()->findChild<QWidget *>(u"cancelButton"_s);
        QVERIFY(cancel);
        QTest::mouseClick(cancel, Qt::LeftButton, {}, cancel->rect().center());
        QTRY_VERIFY(!page->cameraSheet());
        QVERIFY(!page->state()->_isSheetOpen);
        QVERIFY(page->state()->_isCameraInitialized);

        // Again, and this time the document is there: the capture closes the sheet itself.
        aiAnswers = {u"yes"_s};
        // Just the request to open the sheet, without sheetShown() as in openSheet(): here a real
        // sheet is shown, and the view reports that itself.
        page->state()->_pickImage();
        QTRY_VERIFY(page->cameraSheet());
        QTRY_VERIFY(page->state()->_uploadedImageUrl.has_value());
        // The address can be there while the sheet is still closing, so its disappearance is
        // waited for separately.
        QTRY_VERIFY(!page->cameraSheet());
        auto *continueButton = page->findChild<VelkaroButton *>(u"continueButton"_s);
        QCOMPARE(continueButton->label(), u"Continue to Back Side"_s);
        QTest::mouseClick(continueButton, Qt::LeftButton, {}, continueButton->rect().center());
        QTRY_COMPARE(nexts, 1);
        settle(*shell.navigator);
    }

    void cameraAreaPaintsThePreviewAndThePill()
    {
        auto state = makeState();
        openSheet(*state);
        QTRY_VERIFY(state->_isCameraInitialized);
        FakeCameraController *camera = fakes.camera->last();
        QImage red(640, 480, QImage::Format_RGB32);
        red.fill(Qt::red);
        // Gives the preview a known picture. To cover 400x600, a 640x480 frame is scaled by 1.25
        // to 800x600 and loses 200 points on either side.
        camera->showFrame(red);
        // Declared after the state it draws from, so it is destroyed before it.
        DocumentCameraArea area(state.get());
        area.resize(400, 600);
        QCOMPARE(area.pillText(), u"Scanning..."_s);
        const QImage shown = area.grab().toImage();
        // The preview covers the area; inside the frame it shows undimmed.
        QCOMPARE(shown.pixelColor(200, 300), QColor(Qt::red));
        QTRY_VERIFY(state->_isCountingDown);
        QVERIFY(area.pillText().startsWith(u"Capturing in "_s));
        state->sheetClosed();
    }

    // --- without a camera: pictures from files ------------------------------------------------

    void picturesFromFilesServeTheWholeCapture()
    {
        QTemporaryDir folder;
        QImage card(1280, 720, QImage::Format_RGB32);
        card.fill(Qt::darkBlue);
        QVERIFY(card.save(folder.filePath(u"card.png"_s)));
        // A text file beside the picture: the camera has to pass over what is no picture instead
        // of serving it as a frame.
        QFile junk(folder.filePath(u"notes.txt"_s));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a picture");
        junk.close();
        std::unique_ptr<Camera> pictures = makeImageFileCamera(folder.path());
        QVERIFY(pictures);
        // A missing folder gives no camera at all, so a caller has to check the pointer before
        // handing it to the platform.
        QVERIFY(!makeImageFileCamera(folder.filePath(u"missing"_s)));
        Platform::setCamera(std::move(pictures));

        auto state = makeState();
        openSheet(*state);
        QTRY_VERIFY(state->_isCameraInitialized);
        QTRY_VERIFY(!state->_cameraController->previewFrame().isNull());
        QCOMPARE(state->_cameraController->previewSize(), QSize(1280, 720));
        QTRY_VERIFY(state->_uploadedImageUrl.has_value());
        // The pictures have the size of the fake camera's still, so the crop must give the same
        // 960x605.
        QCOMPARE(QImage(*state->_capturedImage).size(), QSize(960, 605));
        // The state goes first, because its controller came from the picture camera that the next
        // line replaces. The new fakes also give cleanup() a fake camera to unblock.
        state.reset();
        fakes = FakePlatform::install();   // the picture camera goes before its folder
    }
};

// Creates the application object the widget tests need and calls init() and cleanup() around each
// test and each data row. The include after it brings in the generated meta-object code, needed
// here because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestDriverCapture)
#include "tst_driver_capture.moc"
