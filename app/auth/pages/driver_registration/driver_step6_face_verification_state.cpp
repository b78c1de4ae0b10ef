/*
 * Runs the selfie capture as a chain of coroutines: opening the sheet starts the camera, a
 * repeated check looks for a face, a found face hands over to the countdown, and at zero the
 * picture is taken, mirrored and offered for analysis through a signal. The steps share one camera
 * controller and a set of flags that the view reads after `changed` or `sheetChanged`. A step that
 * waits notes `m_opening` beforehand and compares it later to tell whether the sheet was closed or
 * opened anew. The verdict comes back through `analysisFinished`, which either fills the record or
 * drops the picture.
 */
#include "auth/pages/driver_registration/driver_step6_face_verification_state.h"

#include "auth/pages/driver_registration/face_capture_rules.h"
#include "core/console.h"
#include "platform/clock.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"
#include "shared/services/gemini_document_detector.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QSaveFile>
#include <QTimer>

#include <QCoroTimer>

using namespace std::chrono_literals;

namespace {

// These are nominal lengths; `facePause` passes them through the platform clock. A countdown takes
// three ticks plus the time of the face re-check, and the 800 ms keep the captured state on view
// before the sheet goes.
constexpr auto faceScanPause = 2s;
constexpr auto faceCountdownTick = 1s;
constexpr auto faceCapturePause = 800ms;

QCoro::Task<void> facePause(std::chrono::milliseconds period)
{
    co_await QCoro::sleepFor(Platform::clock().scaled(period));
}

} // namespace

// The folder is acquired with the state, but it can still be invalid; `_takeSelfie` tests that
// before it uses the path.
DriverStep6FaceVerificationState::DriverStep6FaceVerificationState(DriverRegistrationRecord record,
                                                                   std::function<void()> next, QObject *parent)
    : QObject(parent), m_record(std::move(record)), m_next(std::move(next)), m_folder(DriverCaptureFolder::acquire())
{
}

DriverStep6FaceVerificationState::~DriverStep6FaceVerificationState()
{
    releaseCamera();
}

void DriverStep6FaceVerificationState::releaseCamera()
{
    // The pointer is cleared at once while the object goes through `deleteLater`, because a
    // coroutine may still be waiting on a call of this controller. From here on `cameraReady()` is
    // false, and a repeated call finds nothing to release.
    if (_cameraController) {
        _cameraController->release();
        _cameraController->deleteLater();
    }
    _cameraController = nullptr;
}

void DriverStep6FaceVerificationState::_updateModal()
{
    if (_isSheetOpen)
        emit sheetChanged();
}

void DriverStep6FaceVerificationState::_resetFaceDetection()
{
    // Clearing these also steers the loops: a running countdown sees `_isCountingDown` false after
    // its next wait and returns without a capture.
    _isFaceDetected = false;
    _countdown = 0;
    _isCountingDown = false;
    emit changed();
    _updateModal();
}

void DriverStep6FaceVerificationState::_showSelfieCamera()
{
    releaseCamera();
    _isCameraInitialized = false;
    _isInitializingCamera = false;
    // Set to false before the reset so that `_updateModal` stays silent; the sheet of the new
    // opening is not there yet to be redrawn.
    _isSheetOpen = false;
    _resetFaceDetection();
    _isPhotoCaptured = false;
    _cameraError.clear();
    _isSheetOpen = true;
    // The new number makes tasks of earlier openings stale. The timer's lambda holds a copy, so a
    // sheet closed before the event loop runs it never starts the camera.
    const int opening = ++m_opening;
    // Right after the sheet's first build: once per opening, whatever rebuilds follow.
    QTimer::singleShot(0, this, [this, opening] {
        if (opening == m_opening && _isSheetOpen)
            startCameraAndScan();
    });
    emit changed();
}

void DriverStep6FaceVerificationState::sheetClosed()
{
    _isSheetOpen = false;
    // Counting up on closing as well as on opening lets a pending camera start or capture notice
    // the close, even if the sheet is open again by the time it resumes.
    ++m_opening;
    releaseCamera();
    _isCameraInitialized = false;
    _isInitializingCamera = false;
    _resetFaceDetection();
    _isPhotoCaptured = false;
    emit changed();
}

QCoro::Task<void> DriverStep6FaceVerificationState::startCameraAndScan()
{
    QPointer<DriverStep6FaceVerificationState> self(this);
    const int opening = m_opening;
    co_await _initializeFrontCamera();
    if (!self || opening != m_opening || !_isSheetOpen)
        co_return;
    // Also reached when the camera start failed; the scan then returns at once because
    // `cameraReady()` is false.
    _updateModal();
    co_await _continuousFaceScan();
}

QCoro::Task<void> DriverStep6FaceVerificationState::_initializeFrontCamera()
{
    // Keeps a second start from running beside the first. `_showSelfieCamera` clears both flags,
    // so a new opening gets past this.
    if (_isInitializingCamera || _isCameraInitialized)
        co_return;
    QPointer<DriverStep6FaceVerificationState> self(this);
    const int opening = m_opening;
    _isInitializingCamera = true;
    _cameraError.clear();
    emit changed();

    // Uses `this` directly, so it may be called only after `self` has been checked following a
    // wait.
    const auto failedStart = [this](const QString &text) {
        _cameraError = text;
        _isInitializingCamera = false;
        emit changed();
        _updateModal();
    };
    const CameraList listed = co_await Platform::camera().availableCameras();
    if (!self)
        co_return;
    // A closed sheet (and perhaps a new opening) took over meanwhile: this start is stale.
    if (opening != m_opening) {
        _isInitializingCamera = false;
        co_return;
    }
    if (!listed.error.isEmpty()) {
        consoleLine(QStringLiteral("❌ Failed to get cameras: ") + listed.error);
        failedStart(localizedText(u"couldNotAccessCamera", QStringLiteral("Could not access camera. Please check permissions.")));
        co_return;
    }
    _cameras = listed.cameras;
    if (_cameras.isEmpty()) {
        failedStart(localizedText(u"noCamerasFound", QStringLiteral("No cameras found on this device")));
        co_return;
    }
    // The first camera is the fallback when none reports a front lens; with a back camera listed
    // before a front one, the loop replaces it by the front one.
    CameraDescription chosen = _cameras.first();
    for (const CameraDescription &camera : std::as_const(_cameras)) {
        if (camera.lens == CameraLens::Front) {
            chosen = camera;
            break;
        }
    }
    releaseCamera();
    _cameraController = Platform::camera().createController(chosen, this);
    // A local guarded pointer, because the member is cleared or replaced when the sheet closes or
    // reopens during the waits below.
    QPointer<CameraController> controller = _cameraController;
    if (!controller) {
        consoleLine(QStringLiteral("❌ Camera error: no controller for ") + chosen.name);
        failedStart(localizedText(u"couldNotAccessCamera", QStringLiteral("Could not access camera. Please check permissions.")));
        co_return;
    }
    const CameraResult started = co_await controller->initialize();
    if (!self)
        co_return;
    if (opening != m_opening || !controller) {
        _isInitializingCamera = false;
        co_return;
    }
    if (!started.ok()) {
        consoleLine(QStringLiteral("❌ Camera error: ") + started.error);
        failedStart(localizedText(u"couldNotAccessCamera", QStringLiteral("Could not access camera. Please check permissions.")));
        co_return;
    }
    // A webcam has no flash to switch off; whatever it answers, the camera is ready.
    co_await controller->setFlashOff();
    if (!self)
        co_return;
    if (opening != m_opening || !controller) {
        _isInitializingCamera = false;
        co_return;
    }
    // Set only after both waits, since this flag together with the controller is what lets the
    // scan use the camera.
    _isCameraInitialized = true;
    _isInitializingCamera = false;
    emit changed();
    _updateModal();
}

QCoro::Task<void> DriverStep6FaceVerificationState::_continuousFaceScan()
{
    QPointer<DriverStep6FaceVerificationState> self(this);
    const int opening = m_opening;
    // `self` has to come first: the other operands read members, and the short circuit keeps them
    // untouched once the state is destroyed.
    const auto stillScanning = [&] { return self && opening == m_opening && cameraReady() && _isSheetOpen; };
    while (stillScanning()) {
        // The pause comes before the check, so the first check is made about 2 s after the camera
        // is ready, and the time a check takes adds to each round.
        co_await facePause(faceScanPause);
        if (!stillScanning() || _isCountingDown)
            co_return;
        consoleLine(QStringLiteral("🔍 Gemini: Scanning for face..."));
        const bool face = co_await GeminiDocumentDetector::detectFace(_cameraController.data());
        if (!stillScanning())
            co_return;
        if (face && !_isFaceDetected) {
            consoleLine(QStringLiteral("✅ Gemini: Face detected — starting countdown!"));
            // The countdown runs as its own task and the scan ends here, so the two loops do not
            // ask the detector side by side.
            _startFaceCountdown();
            co_return;
        }
        if (!face && _isFaceDetected && !_isCountingDown) {
            consoleLine(QStringLiteral("❌ Gemini: Face lost"));
            _resetFaceDetection();
            continue;
        }
        if (_isCountingDown)
            co_return;
    }
}

void DriverStep6FaceVerificationState::_startFaceCountdown()
{
    _isFaceDetected = true;
    _countdown = 3;
    _isCountingDown = true;
    emit changed();
    _updateModal();
    Platform::haptics().lightImpact();
    consoleLine(QStringLiteral("📸 Face countdown: 3..."));
    _runFaceCountdown();
}

QCoro::Task<void> DriverStep6FaceVerificationState::_runFaceCountdown()
{
    QPointer<DriverStep6FaceVerificationState> self(this);
    const int opening = m_opening;
    const auto stillCounting = [&] { return self && opening == m_opening && _isCountingDown && _isSheetOpen; };
    // Trace: 3 waits a tick and becomes 2; 2 waits a tick, is re-checked and becomes 1; 1 waits a
    // tick and becomes 0; the next round finds 0 and takes the picture.
    while (stillCounting()) {
        if (_countdown <= 0) {
            consoleLine(QStringLiteral("📸 Gemini: Countdown done — auto-capture!"));
            co_await _takeSelfie();
            co_return;
        }
        co_await facePause(faceCountdownTick);
        if (!stillCounting())
            co_return;
        if (_countdown == 2 && cameraReady()) {
            consoleLine(QStringLiteral("🔍 Gemini: Re-checking face still in frame..."));
            const bool face = co_await GeminiDocumentDetector::detectFace(_cameraController.data());
            if (!stillCounting())
                co_return;
            if (!face) {
                consoleLine(QStringLiteral("❌ Gemini: Face moved during countdown — canceling!"));
                _resetFaceDetection();
                // The earlier scan ended when the countdown began, so a new one is needed. It goes
                // on past its first pause only because the reset cleared `_isCountingDown`.
                _continuousFaceScan();
                co_return;
            }
        }
        Platform::haptics().selectionClick();
        --_countdown;
        emit changed();
        _updateModal();
        consoleLine(QStringLiteral("📸 Face countdown: %1...").arg(_countdown));
    }
}

QCoro::Task<void> DriverStep6FaceVerificationState::_takeSelfie()
{
    if (!cameraReady())
        co_return;
    QPointer<DriverStep6FaceVerificationState> self(this);
    const auto failed = [this](const QString &error) {
        consoleLine(QStringLiteral("❌ Selfie capture error: ") + error);
        _isPhotoCaptured = false;
        _resetFaceDetection();
        emit errorShown(localizedText(u"failedToCaptureSelfie", QStringLiteral("Failed to capture selfie. Please try again.")));
    };
    Platform::haptics().heavyImpact();
    if (!m_folder.isValid()) {
        failed(QStringLiteral("no folder for the picture"));
        co_return;
    }
    QPointer<CameraController> controller = _cameraController;
    const int opening = m_opening;
    const CameraStill still = co_await controller->takePictureToFile(m_folder.path());
    if (!self)
        co_return;
    // The sheet was closed while the picture was taken: the driver gave it up.
    if (opening != m_opening) {
        if (!still.path.isEmpty())
            QFile::remove(still.path);
        co_return;
    }
    if (still.path.isEmpty()) {
        failed(still.error);
        co_return;
    }
    _isPhotoCaptured = true;
    _updateModal();
    co_await facePause(faceCapturePause);
    if (!self) {
        QFile::remove(still.path);
        co_return;
    }
    const QString mirrored = _flipImageHorizontally(still.path);

    // The sheet is told that the camera is no longer ready while it is still marked open and the
    // controller still exists; after `_isSheetOpen` turns false, `_updateModal` emits nothing.
    _isCameraInitialized = false;
    _updateModal();
    releaseCamera();
    _isInitializingCamera = false;
    _isPhotoCaptured = false;
    // The sheet may have been closed during the pause above; then no close is requested, but the
    // picture still goes on to the analysis.
    const bool wasOpen = _isSheetOpen;
    _isSheetOpen = false;
    ++m_opening;
    if (wasOpen)
        emit sheetCloseRequested();
    _selfieImage = mirrored;
    emit changed();
    emit analysisRequested(mirrored);
}

QString DriverStep6FaceVerificationState::_flipImageHorizontally(const QString &picture)
{
    QFile source(picture);
    if (!source.open(QIODevice::ReadOnly)) {
        consoleLine(QStringLiteral("⚠️ Image flip failed, using original: ") + source.errorString());
        return picture;
    }
    const QImage image = QImage::fromData(source.readAll());
    source.close();
    if (image.isNull())
        return picture;
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!image.mirrored(true, false).save(&buffer, "JPEG", 92)) {
        consoleLine(QStringLiteral("⚠️ Image flip failed, using original: the picture could not be encoded"));
        return picture;
    }
    // This path must differ from `picture`, or the removal at the end would delete the copy just
    // written.
    const QString target = FaceCapture::mirroredSelfiePath(picture);
    QSaveFile copy(target);
    // `QSaveFile` writes to a temporary file and puts it at the target only on `commit`, so a
    // failed or short write leaves no partial JPEG there.
    if (!copy.open(QIODevice::WriteOnly) || copy.write(jpeg) != jpeg.size() || !copy.commit()) {
        consoleLine(QStringLiteral("⚠️ Image flip failed, using original: ") + copy.errorString());
        return picture;
    }
    // Only now that the copy is complete does the camera's picture go.
    QFile::remove(picture);
    return target;
}

DriverSelfieAnalysisInput DriverStep6FaceVerificationState::analysisInput(const QString &selfie) const
{
    namespace Keys = DriverRegistrationKeys;
    // The values are passed by position, so their order must match `DriverSelfieAnalysisInput`.
    return DriverSelfieAnalysisInput{selfie,
                                     m_record.optionalText(Keys::frontImageUrl),
                                     m_record.optionalText(Keys::backImageUrl),
                                     m_record.optionalText(Keys::firstName),
                                     m_record.optionalText(Keys::lastName),
                                     m_record.optionalText(Keys::birthdate)};
}

void DriverStep6FaceVerificationState::analysisFinished(const QString &selfie, const std::optional<bool> &passed)
{
    // An empty optional and `false` both compare unequal to `true`, so a page closed without a
    // verdict is handled like a failed check. The record is filled before `m_next` runs, so the
    // callback can already read the result.
    if (passed == true) {
        m_record.setText(DriverRegistrationKeys::selfieImagePath, selfie);
        m_record.setBoolean(DriverRegistrationKeys::faceVerified, true);
        if (m_next)
            m_next();
        return;
    }
    // The dropped picture is referenced by nothing any more.
    if (!selfie.isEmpty())
        QFile::remove(selfie);
    _selfieImage.reset();
    emit changed();
}
