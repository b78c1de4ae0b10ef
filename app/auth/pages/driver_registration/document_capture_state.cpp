/*
 * Takes one document picture from opening the camera sheet to a stored upload. The sheet's opening
 * leads to starting the camera, scanning in rounds, counting down, taking and cropping the photo,
 * and uploading the crop; Continue then passes the result to the next page. These steps are
 * coroutines that suspend often, so the object may be deleted, the sheet closed or the detection
 * restarted while one waits. A QPointer to the state, the sheet's opening number and the chain
 * number tell a resumed step whether it still counts. Views learn of new state through changed()
 * and read it from sheetView().
 */
#include "auth/pages/driver_registration/document_capture_state.h"

#include "auth/pages/driver_registration/document_card_frame.h"
#include "core/console.h"
#include "platform/clock.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/services/document_upload.h"
#include "shared/services/gemini_document_detector.h"

#include <QCoroTimer>
#include <QDateTime>
#include <QFile>
#include <QHash>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Waited before each detection, with the detection's own time on top, so rounds start more than
// two seconds apart before the clock's scaling.
constexpr auto captureScanPause = 2s;
// Comes before the pause of the first round: the first detection runs about 2.5 s (0.5 + 2) after
// the camera is ready.
constexpr auto captureFirstScanDelay = 500ms;
constexpr auto captureCountdownTick = 1s;
constexpr auto captureSuccessShown = 1100ms;
// Also adds to the scan pause: after a failed capture the next detection comes about 3 s (1 + 2)
// later.
constexpr auto captureRescanDelay = 1s;
constexpr int captureCountdownStart = 5;
// A camera photo is a few megabytes at most; anything far larger is not one of ours.
constexpr qint64 captureMaxPhotoBytes = 64LL << 20;

// For the camera messages that are the same in each step; texts that depend on the document come
// from the step's row instead.
QString documentCameraText(const char *key, const char *english)
{
    return CaptureText{key, english}.text();
}

// The newest upload's tag per record key, for every page of every wizard: a page made again
// for the same step must not let an older capture's late answer win.
QHash<QString, quint64> &latestCaptureUploads()
{
    // Static, so it outlives the page that started an upload and an answer arriving after that
    // page is gone can still be compared.
    static QHash<QString, quint64> latest;
    return latest;
}

quint64 nextCaptureUploadTag()
{
    // Counts up before returning, so the first tag is 1. Zero stays free, as it is what the hash's
    // value() gives for a key with no upload.
    static quint64 tag = 0;
    return ++tag;
}

} // namespace

DocumentCaptureState::DocumentCaptureState(const DocumentCaptureMembers &row, DriverRegistrationRecord record,
                                           std::function<void()> next, std::function<void()> previous, QObject *parent)
    : QObject(parent), members(row), initialData(std::move(record)), onNext(std::move(next)), onBack(std::move(previous)),
      m_folder(DriverCaptureFolder::acquire())
{
    // Reads members and initialData, so both must be set before this call.
    _loadInitialData();
}

DocumentCaptureState::~DocumentCaptureState()
{
    if (members.step == 2)
        consoleLine(QStringLiteral("🧹 Disposing Step 2 resources..."));
    // Every step lets go of its camera with its page.
    if (CameraController *controller = _cameraController.data()) {
        // Must come before release(): a released signal raised by it would otherwise run
        // cameraFailed() and emit changed() from an object being destroyed.
        disconnect(controller, nullptr, this, nullptr);
        controller->release();
        if (members.step == 2)
            consoleLine(QStringLiteral("✅ Camera disposed"));
    }
}

// Brings back the picture of an earlier visit to this step. Empty texts leave the optionals unset,
// because _handleNext() takes a set _capturedImage to mean that there is a picture, even if the
// path in it were empty.
void DocumentCaptureState::_loadInitialData()
{
    const QString path = initialData.text(members.pathKey);
    if (!path.isEmpty())
        _capturedImage = path;
    const QString url = initialData.text(members.urlKey);
    if (!url.isEmpty())
        _uploadedImageUrl = url;
}

// The order of the tests decides when several flags hold. Captured comes first, so a camera that
// fails while the success view is showing doesn't replace it with the error view. Countdown is
// asked only once the camera runs.
DocumentCaptureState::SheetView DocumentCaptureState::sheetView() const
{
    if (_isPhotoCaptured)
        return SheetView::Captured;
    if (!_isCameraInitialized)
        return _cameraError.isEmpty() ? SheetView::Starting : SheetView::Error;
    if (_isCountingDown)
        return SheetView::Countdown;
    return SheetView::Scanning;
}

void DocumentCaptureState::_pickImage()
{
    consoleLine(members.cameraSelectionLine);
    _showCameraBottomSheet();
}

void DocumentCaptureState::_showCameraBottomSheet()
{
    _resetDetection();
    // Gives this opening its own number, so that work begun for an earlier one can tell it is out
    // of date. Number and open flag are both set before sheetRequested, since a slot may call
    // sheetShown() directly and that reads them.
    ++m_sheetOpening;
    _isSheetOpen = true;
    emit changed();
    emit sheetRequested();
}

QCoro::Task<void> DocumentCaptureState::sheetShown()
{
    QPointer<DocumentCaptureState> self(this);
    // Read before the first wait. A sheet closed and opened again while the camera starts has
    // _isSheetOpen true once more, and only the number shows that it is another opening.
    const quint64 opening = m_sheetOpening;
    if (!_isCameraInitialized && !_isInitializingCamera) {
        co_await _initializeCamera();
        if (!self)
            co_return;
        emit changed();
    }
    co_await scanWhenReady(opening);
}

// Unlike sheetShown() this goes straight to _initializeCamera(), whose own guard turns away a
// second retry while one is running.
QCoro::Task<void> DocumentCaptureState::retryCamera()
{
    QPointer<DocumentCaptureState> self(this);
    const quint64 opening = m_sheetOpening;
    co_await _initializeCamera();
    if (!self)
        co_return;
    co_await scanWhenReady(opening);
}

// Checks the opening both before and after the delay, as the sheet can close, or close and open
// again, during it. The caller passes the number it read before starting the camera, not the
// current one.
QCoro::Task<void> DocumentCaptureState::scanWhenReady(quint64 opening)
{
    if (!_isCameraInitialized || !_isSheetOpen || opening != m_sheetOpening)
        co_return;
    QPointer<DocumentCaptureState> self(this);
    co_await QCoro::sleepFor(Platform::clock().scaled(captureFirstScanDelay));
    if (!self || !_isSheetOpen || opening != m_sheetOpening)
        co_return;
    co_await _continuousScan();
}

void DocumentCaptureState::sheetClosed()
{
    // Already closed happens after a capture: _autoCapture() clears the flag itself and then asks
    // for the sheet to close. Returning here keeps that close from resetting the detection again.
    if (!_isSheetOpen)
        return;
    _resetDetection();
    _isSheetOpen = false;
    emit changed();
}

void DocumentCaptureState::_resetDetection()
{
    // This is how running scans, countdowns and delayed starts are cancelled. Each keeps the
    // number it began with and compares it after waiting: a scan begun at 7 wakes up, finds 8 and
    // ends. Whoever starts new work after a reset must do so after this line, or the new work is
    // cancelled too.
    ++m_chain;
    _isDocumentDetected = false;
    _countdown = 0;
    _isCountingDown = false;
    emit changed();
}

// Finds the cameras, makes a controller for the first one, starts it and turns its flash off. The
// outcome is left in _isCameraInitialized and _cameraError instead of being returned, so callers
// look at the flags afterwards.
QCoro::Task<void> DocumentCaptureState::_initializeCamera()
{
    if (_isInitializingCamera || _isCameraInitialized) {
        consoleLine(QStringLiteral("⚠️ Camera already initializing or initialized, skipping..."));
        co_return;
    }
    QPointer<DocumentCaptureState> self(this);
    // Set before the first wait, so a second call made meanwhile stops at the guard above.
    _isInitializingCamera = true;
    _cameraError.clear();
    emit changed();

    // Uses this, so it may be called only after the self check that follows each wait. Clearing
    // _isInitializingCamera is what lets a retry past the guard.
    const auto fail = [this](const QString &text) {
        _cameraError = text;
        _isInitializingCamera = false;
        emit changed();
    };

    const CameraList list = co_await Platform::camera().availableCameras();
    if (!self)
        co_return;
    if (!list.error.isEmpty()) {
        consoleLine(QStringLiteral("❌ Failed to get cameras: ") + list.error);
        fail(documentCameraText("couldNotAccessCamera", "Could not access camera. Please check permissions."));
        co_return;
    }
    _cameras = list.cameras;
    consoleLine(QStringLiteral("📷 Available cameras: ") + QString::number(_cameras.size()));
    if (_cameras.isEmpty()) {
        fail(documentCameraText("noCamerasFound", "No cameras found on this device"));
        co_return;
    }

    // A controller left by a failed attempt is let go before a new one is made. Its released
    // signal does nothing here, because _isCameraInitialized is still false.
    if (CameraController *previous = _cameraController.data()) {
        previous->release();
        previous->deleteLater();
    }
    // Whatever way its lens faces: a desktop's webcam is its only camera.
    CameraController *controller = Platform::camera().createController(_cameras.first(), this);
    _cameraController = controller;
    if (controller == nullptr) {
        consoleLine(QStringLiteral("❌ Error initializing camera: no controller"));
        fail(documentCameraText("cameraErrorRetry", "Camera error. Please try again."));
        co_return;
    }
    connect(controller, &CameraController::failed, this, [this](const QString &error) {
        consoleLine(QStringLiteral("❌ Camera error: ") + error);
        cameraFailed();
    });
    connect(controller, &CameraController::released, this, [this, controller] {
        // Taken over by another screen (a newer controller), not by this state's own release.
        if (_cameraController == controller && _isCameraInitialized)
            cameraFailed();
    });

    const CameraResult started = co_await controller->initialize();
    if (!self)
        co_return;
    if (!started.ok()) {
        consoleLine(QStringLiteral("❌ Camera initialization failed: ") + started.error);
        fail(documentCameraText("cameraInitFailed", "Camera initialization failed. Please try again."));
        co_return;
    }
    // The controller can be deleted while the flash call waits, so it is watched from here on. A
    // flash that can't be set is only logged at this point; _autoCapture() asks again and then
    // insists on it.
    QPointer<CameraController> running(controller);
    const CameraResult flash = co_await controller->setFlashOff();
    if (!self)
        co_return;
    if (!flash.ok())
        consoleLine(QStringLiteral("⚠️ Could not set flash mode: ") + flash.error);
    // The released handler ignores a takeover until _isCameraInitialized is true, so one that
    // happened during the start has to be found here.
    if (!running || running->isReleased() || _cameraController != running) {
        consoleLine(QStringLiteral("❌ Error initializing camera: the camera went away"));
        fail(documentCameraText("cameraErrorRetry", "Camera error. Please try again."));
        co_return;
    }
    _isCameraInitialized = true;
    _isInitializingCamera = false;
    consoleLine(QStringLiteral("✅ Camera fully initialized and ready!"));
    emit changed();
}

// Clears both camera flags so that retryCamera() can start afresh. The reset comes last: it ends a
// running scan or countdown and emits changed() with the error text already in place.
void DocumentCaptureState::cameraFailed()
{
    _isCameraInitialized = false;
    _isInitializingCamera = false;
    _cameraError = documentCameraText("cameraErrorRetry", "Camera error. Please try again.");
    _resetDetection();
}

// One round: pause, detect, then start the countdown or another round. The next round is called
// without co_await; a QCoro task runs on when its result is dropped, so this round ends instead of
// waiting on a growing chain of later ones.
QCoro::Task<void> DocumentCaptureState::_continuousScan()
{
    if (!scanMayGoOn())
        co_return;
    QPointer<DocumentCaptureState> self(this);
    const quint64 chain = m_chain;
    co_await QCoro::sleepFor(Platform::clock().scaled(captureScanPause));
    // During the pause the camera may have gone, a countdown begun or a reset made this round
    // stale; checking first saves a needless detection.
    if (!self || !scanMayGoOn() || _isCountingDown || !_cameraController || chain != m_chain)
        co_return;
    consoleLine(members.scanningLine);
    const bool found = co_await GeminiDocumentDetector::detectDocument(_cameraController.data(), members.documentType);
    // The detection takes time as well, so its answer counts only if the chain is still the one it
    // was asked for.
    if (!self || !scanMayGoOn() || chain != m_chain)
        co_return;
    if (found && !_isDocumentDetected) {
        consoleLine(members.detectedLine);
        _startCountdown();
        co_return;
    }
    if (!found && _isDocumentDetected && !_isCountingDown) {
        consoleLine(members.movedOutLine);
        _resetDetection();
        _continuousScan();
        co_return;
    }
    if (!_isCountingDown)
        _continuousScan();
}

void DocumentCaptureState::_startCountdown()
{
    // Ends other scan rounds still waiting on the old number, so they can't start a second
    // countdown. The timer called below reads the new one.
    ++m_chain;
    _isDocumentDetected = true;
    _countdown = captureCountdownStart;
    _isCountingDown = true;
    consoleLine(QStringLiteral("AI: Starting modern countdown from 5..."));
    emit changed();
    _runCountdownTimer();
}

// One tick per call, each starting the next without co_await. From 5 the count falls 4, 3, 2, 1,
// 0, and the call that finds 0 takes the photo without another wait.
QCoro::Task<void> DocumentCaptureState::_runCountdownTimer()
{
    if (!_isCountingDown)
        co_return;
    QPointer<DocumentCaptureState> self(this);
    const quint64 chain = m_chain;
    consoleLine(QStringLiteral("🕐 Modern Countdown: ") + QString::number(_countdown)
                + QStringLiteral(" seconds remaining - UPDATING MODAL!"));
    if (_countdown <= 0) {
        consoleLine(members.countdownFinishedLine);
        co_await _autoCapture();
        co_return;
    }
    co_await QCoro::sleepFor(Platform::clock().scaled(captureCountdownTick));
    if (!self || !_isCountingDown || !_isSheetOpen || chain != m_chain)
        co_return;
    // Tests the count before it is lowered, so the document is looked for again at 4 and at 2. The
    // count stands still until the answer comes, which makes those ticks longer than the others.
    if (_countdown % 2 == 0 && _cameraController && _isCameraInitialized) {
        consoleLine(members.recheckLine);
        const bool stillThere = co_await GeminiDocumentDetector::detectDocument(_cameraController.data(), members.documentType);
        if (!self || !_isCountingDown || chain != m_chain)
            co_return;
        if (!stillThere) {
            consoleLine(members.movedDuringCountdownLine);
            // Reset first, scan second: the scan reads the chain number as it starts and would be
            // cancelled by a reset after it.
            _resetDetection();
            _continuousScan();
            co_return;
        }
    }
    _countdown -= 1;
    if (_countdown <= 3)
        consoleLine(QStringLiteral("⚡ Final countdown VISIBLE: ") + QString::number(_countdown));
    emit changed();
    _runCountdownTimer();
}

// Remembers the chain number at the time of the call, so callers reset the detection before
// calling. Closing the sheet or opening it again within the delay changes the number and the scan
// isn't started.
void DocumentCaptureState::startScanLater(std::chrono::milliseconds delay)
{
    QPointer<DocumentCaptureState> self(this);
    const quint64 chain = m_chain;
    QTimer::singleShot(Platform::clock().scaled(delay), this, [self, chain] {
        if (self && self->_isSheetOpen && chain == self->m_chain)
            self->_continuousScan();
    });
}

QCoro::Task<void> DocumentCaptureState::_autoCapture()
{
    // Watched through a QPointer because the camera can go away during the waits below, while
    // _cameraController may come to point to another one.
    QPointer<CameraController> controller(_cameraController);
    if (!controller || !_isCameraInitialized)
        co_return;
    QPointer<DocumentCaptureState> self(this);
    // Leaves the sheet open and scans again after a short delay, so a failed capture needs no tap
    // from the user.
    const auto captureFailed = [this](const QString &error) {
        consoleLine(QStringLiteral("Error in auto-capture: ") + error);
        _resetDetection();
        emit bannerShown(Banner::Error, members.captureError.text());
        startScanLater(captureRescanDelay);
    };

    consoleLine(members.takingPhotoLine);
    const CameraResult flash = co_await controller->setFlashOff();
    if (!self)
        co_return;
    // A null controller is tested along with the flash result and gets its own message, since
    // flash.error may then say nothing of the cause.
    if (!flash.ok() || !controller) {
        captureFailed(controller ? flash.error : QStringLiteral("the camera went away"));
        co_return;
    }
    consoleLine(QStringLiteral("Flash confirmed OFF before taking photo"));
    if (!m_folder.isValid()) {
        captureFailed(QStringLiteral("no folder for the photo"));
        co_return;
    }
    const CameraStill photo = co_await controller->takePictureToFile(m_folder.path());
    if (!self)
        co_return;
    if (!photo.error.isEmpty()) {
        captureFailed(photo.error);
        co_return;
    }

    consoleLine(members.croppingLine);
    const std::optional<QString> cropped = _cropImageToArea(photo.path);
    // The full photo has served its purpose: only the crop is kept.
    QFile::remove(photo.path);
    if (!cropped) {
        consoleLine(QStringLiteral("AI: Cropping failed, retrying detection..."));
        _resetDetection();
        emit bannerShown(Banner::Error, members.cropFailure.text());
        startScanLater(captureRescanDelay);
        co_return;
    }

    Platform::haptics().heavyImpact();
    // Switches the sheet to the success view for as long as the wait below lasts. The new path is
    // stored only after that wait.
    _isPhotoCaptured = true;
    emit changed();
    co_await QCoro::sleepFor(Platform::clock().scaled(captureSuccessShown));
    if (!self)
        co_return;
    _capturedImage = *cropped;
    // The address held belongs to the picture before.
    _uploadedImageUrl.reset();
    _resetDetection();
    _isPhotoCaptured = false;
    // The user may have closed the sheet during the capture, and then no close is asked for. The
    // flag is cleared before the signal, so the sheetClosed() that follows returns at once.
    const bool wasOpen = _isSheetOpen;
    _isSheetOpen = false;
    emit changed();
    if (wasOpen)
        emit sheetCloseRequested();
    consoleLine(members.uploadingLine);
    co_await upload(*cropped);
}

// Cuts the card frame out of the photo and saves it as a new JPEG, returning its path, or nothing
// after logging the reason. The photo itself is left for the caller to remove.
std::optional<QString> DocumentCaptureState::_cropImageToArea(const QString &photoPath)
{
    const bool back = members.step == 5;
    const QString errorPrefix = back ? QStringLiteral("AI: Error cropping to license back rectangle area: ")
                                     : QStringLiteral("AI: Error cropping to rectangle area: ");
    if (members.step == 5)
        consoleLine(QStringLiteral("AI: Starting to crop license back image to rectangle area only..."));
    else if (members.step == 4)
        consoleLine(QStringLiteral("AI: Starting to crop image to license rectangle area only..."));
    else
        consoleLine(QStringLiteral("AI: Starting to crop image to ID rectangle area only..."));

    QFile photo(photoPath);
    // The size is checked before reading, so an oversized file is never loaded into memory.
    // Exactly 64 MiB (67108864 bytes) still passes.
    if (!photo.open(QIODevice::ReadOnly) || photo.size() > captureMaxPhotoBytes) {
        consoleLine(errorPrefix + QStringLiteral("the photo could not be read"));
        return std::nullopt;
    }
    const DocumentCardFrame::EncodedCrop crop = DocumentCardFrame::cropEncoded(photo.readAll());
    // No valid source size means the picture wasn't decoded; a failure after decoding is caught by
    // ok() below, once the size can be logged.
    if (!crop.source.isValid()) {
        consoleLine(back ? QStringLiteral("AI: Failed to decode license back image") : QStringLiteral("AI: Failed to decode image"));
        return std::nullopt;
    }
    consoleLine((back ? QStringLiteral("AI: Loaded license back image ") : QStringLiteral("AI: Loaded image "))
                + QString::number(crop.source.width()) + u'x' + QString::number(crop.source.height()));
    if (!crop.ok()) {
        consoleLine(errorPrefix + crop.error);
        return std::nullopt;
    }
    consoleLine((back ? QStringLiteral("AI: License back rectangle area calculated:") : QStringLiteral("AI: Rectangle area calculated:"))
                + QStringLiteral(" %1x%2 at (%3, %4)")
                      .arg(crop.frame.width())
                      .arg(crop.frame.height())
                      .arg(crop.frame.left())
                      .arg(crop.frame.top()));
    consoleLine((back ? QStringLiteral("AI: Successfully cropped license back to rectangle. New size: ")
                      : QStringLiteral("AI: Successfully cropped to rectangle. New size: "))
                + QString::number(crop.frame.width()) + u'x' + QString::number(crop.frame.height()));

    if (!m_folder.isValid()) {
        consoleLine(errorPrefix + QStringLiteral("no folder for the crop"));
        return std::nullopt;
    }
    const QString stem = m_folder.path() + u'/' + members.cropPrefix
                         + QString::number(Platform::clock().now().toMSecsSinceEpoch());
    QString path = stem + QStringLiteral(".jpg");
    QFile file(path);
    // Two crops within one millisecond must not share a file.
    for (int attempt = 1; !file.open(QIODevice::WriteOnly | QIODevice::NewOnly); ++attempt) {
        // NewOnly makes open() fail on an existing file, so the names tried are the stem alone,
        // then with _1 up to _50. The limit also ends the loop when opening fails for another
        // reason, such as a folder that can't be written to.
        if (attempt > 50) {
            consoleLine(errorPrefix + file.errorString());
            return std::nullopt;
        }
        path = stem + u'_' + QString::number(attempt) + QStringLiteral(".jpg");
        file.setFileName(path);
    }
    // The flush brings out errors that buffered writing would hide until closing. A partly written
    // file is removed so that it can't be taken for a finished crop.
    if (file.write(crop.jpeg) != crop.jpeg.size() || !file.flush()) {
        consoleLine(errorPrefix + file.errorString());
        file.remove();
        return std::nullopt;
    }
    file.close();
    const QString savedLine = members.step == 5   ? QStringLiteral("AI: License back rectangle saved successfully to: ")
                              : members.step == 4 ? QStringLiteral("AI: License rectangle saved successfully to: ")
                                                  : QStringLiteral("AI: ID rectangle saved successfully to: ");
    consoleLine(savedLine + path);
    return path;
}

// Takes the path by value, since a coroutine that suspends must not depend on the caller's string.
// The record is written by the answer even if the page has closed; only what comes after the self
// check touches the page.
QCoro::Task<void> DocumentCaptureState::upload(QString path)
{
    const quint64 tag = nextCaptureUploadTag();
    latestCaptureUploads().insert(members.pathKey, tag);
    // What the answer needs, should the page be gone by then.
    QPointer<DocumentCaptureState> self(this);
    DriverRegistrationRecord record = initialData;
    const DocumentCaptureMembers &row = members;
    _isUploading = true;
    emit changed();

    consoleLine(QStringLiteral("📤 Uploading ") + row.documentType + QStringLiteral(" image to server..."));
    QByteArray picture;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && file.size() <= captureMaxPhotoBytes)
        picture = file.readAll();
    file.close();
    DocumentUpload::Result result;
    // A file that can't be opened, is too large or is empty ends up here and fails without a
    // request being sent.
    if (picture.isEmpty()) {
        result.failure = DocumentUpload::Result::Failure::notAPicture;
    } else {
        DocumentUpload::Upload upload;
        upload.caller = DocumentUpload::Caller::registration;
        upload.documentType = row.documentType;
        const QString username = record.username();
        upload.username = username.isEmpty() ? QStringLiteral("unknown") : username;
        upload.picture = picture;
        consoleLine(QStringLiteral("📤 Sending upload request..."));
        result = co_await DocumentUpload::upload(std::move(upload));
    }
    consoleLine(QStringLiteral("📥 Upload response status: ") + QString::number(result.status));
    // If a capture got tag 3 and a retake for the same key tag 4, the answer to 3 finds 4 in the
    // table and changes neither record nor page.
    const bool newest = latestCaptureUploads().value(row.pathKey) == tag;
    if (result.ok()) {
        consoleLine(QStringLiteral("✅ Image uploaded successfully!"));
        consoleLine(QStringLiteral("🌐 Image URL: ") + result.url);
        if (newest) {
            if (row.writesDocumentType)
                record.setText(DriverRegistrationKeys::documentType, QStringLiteral("id"));
            record.setText(row.pathKey, path);
            record.setText(row.urlKey, result.url);
        }
    } else {
        consoleLine(QStringLiteral("❌ Upload failed: ")
                    + (result.reason.isEmpty() ? result.transportError : result.reason).left(120));
    }
    // An outdated answer leaves _isUploading alone, because after a retake on this page the newer
    // upload is still running.
    if (!self || !newest)
        co_return;
    _isUploading = false;
    if (!result.ok()) {
        // Without its upload the picture is dropped, so Continue asks for a new one. The waiting
        // Continue is dropped too, or the next successful upload would leave the page unasked.
        _capturedImage.reset();
        _continueWaiting = false;
        emit bannerShown(Banner::Error, row.uploadFailure.text());
        emit changed();
        co_return;
    }
    _uploadedImageUrl = result.url;
    emit bannerShown(Banner::Success, row.uploadSuccess.text());
    if (row.step == 2) {
        consoleLine(QStringLiteral("✅ Step 2: Front image uploaded and saved"));
        consoleLine(QStringLiteral("🌐 Image URL: ") + result.url);
        consoleLine(QStringLiteral("🔄 Step 2: User can now click Continue to go to Step 3"));
    }
    emit changed();
    // Carries out a Continue pressed during the upload. _isUploading is already false, so
    // _handleNext() passes its waiting branch, and the exchange makes sure this happens once.
    if (std::exchange(_continueWaiting, false))
        _handleNext();
}

// Covers the same keys that upload() fills on success, here from the page's own values, so a
// picture restored from the record is written back as well.
void DocumentCaptureState::writeRecord(const std::optional<QString> &path, const std::optional<QString> &url)
{
    if (members.writesDocumentType)
        initialData.setText(DriverRegistrationKeys::documentType, QStringLiteral("id"));
    initialData.setOptionalText(members.pathKey, path);
    initialData.setOptionalText(members.urlKey, url);
}

// Without a picture it stays on the page, during an upload it notes the wish and returns, and
// otherwise it saves and moves on. Called again by upload() when the noted wish can be met.
void DocumentCaptureState::_handleNext()
{
    const bool back = members.step == 5;
    if (back) {
        consoleLine(QStringLiteral("📷 ========================================"));
        consoleLine(QStringLiteral("📷 License back image exists: ") + consoleFlag(_capturedImage.has_value()));
        consoleLine(QStringLiteral("📷 License back image path: ") + _capturedImage.value_or(QString()));
        consoleLine(QStringLiteral("📷 License back image URL: ") + _uploadedImageUrl.value_or(QString()));
        consoleLine(QStringLiteral("📷 ========================================"));
    }
    if (!_capturedImage) {
        if (back)
            consoleLine(QStringLiteral("📷 ❌ VALIDATION FAILED: No license back image captured"));
        if (members.continueWarnsWithoutPicture)
            emit bannerShown(Banner::Error, members.pleaseCapture.text());
        return;
    }
    if (_isUploading) {
        // The next page needs the stored picture's address, not just the local file.
        _continueWaiting = true;
        emit changed();
        return;
    }
    if (back)
        consoleLine(QStringLiteral("📷 Saving license back data to initialData..."));
    writeRecord(_capturedImage, _uploadedImageUrl);
    if (back)
        consoleLine(QStringLiteral("✅ Data saved successfully"));
    // Calling an empty std::function throws, so a missing handler is skipped.
    if (onNext)
        onNext();
}

// Going back writes nothing here; a finished upload has already put its picture in the record.
void DocumentCaptureState::back()
{
    if (onBack)
        onBack();
}
