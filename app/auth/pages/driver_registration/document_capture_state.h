// The state of a document capture step (steps 2-5 of the sign-up; which one is its
// `DocumentCaptureMembers` row). It owns the camera while its page lives, runs the camera
// sheet's chain: start, a detection round every 2 s, a 5 s countdown with re-checks while 4 and
// 2 show, the photo, the crop to the card frame and the upload, and restores the step's picture
// and address from the record.
//
// Every wait is a `co_await` followed by a look at the guard and at the flags the chain
// depends on (camera ready, sheet open, countdown running): a closed sheet or a gone page ends
// the chain at its next look. Each capture's upload carries a tag; only the newest upload of a
// step sets or clears the picture, and its address reaches the record even when the page has
// gone meanwhile. Continue waits for a running upload's address (busy until then). Photos and
// crops are written to the sign-up's private capture folder, which goes with the wizard.
#pragma once

#include "auth/pages/driver_registration/document_capture_members.h"
#include "auth/pages/driver_registration/driver_capture_folder.h"
#include "auth/pages/driver_registration/driver_registration_record.h"
#include "platform/camera.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class DocumentCaptureState final : public QObject {
    Q_OBJECT

public:
    enum class Banner { Success, Error };
    Q_ENUM(Banner)
    // What the camera sheet shows.
    enum class SheetView { Starting, Error, Scanning, Countdown, Captured };
    Q_ENUM(SheetView)

    DocumentCaptureState(const DocumentCaptureMembers &members, DriverRegistrationRecord initialData,
                         std::function<void()> onNext, std::function<void()> onBack, QObject *parent = nullptr);
    ~DocumentCaptureState() override;

    const DocumentCaptureMembers &members;
    DriverRegistrationRecord initialData;
    std::function<void()> onNext;
    std::function<void()> onBack;

    QList<CameraDescription> _cameras;
    QPointer<CameraController> _cameraController;
    bool _isCameraInitialized = false;
    bool _isInitializingCamera = false;
    QString _cameraError;
    bool _isDocumentDetected = false;
    int _countdown = 0;
    bool _isCountingDown = false;
    bool _isPhotoCaptured = false;
    bool _isSheetOpen = false;   // stands for the sheet's redraw hook: set while a sheet is open
    std::optional<QString> _capturedImage;
    std::optional<QString> _uploadedImageUrl;
    bool _isUploading = false;
    bool _continueWaiting = false;   // Continue was pressed during the upload

    SheetView sheetView() const;
    // Continue can be pressed: a picture is held and no upload runs.
    bool canContinue() const { return _capturedImage.has_value() && !_isUploading; }

    // The tile and "Take Photo": opens the sheet (the view shows it on `sheetRequested`).
    void _pickImage();
    void _showCameraBottomSheet();
    // The view: the sheet is built and on screen; starts the camera when needed and the
    // detection 500 ms after the camera is ready.
    QCoro::Task<void> sheetShown();
    // The view: Cancel, or the sheet dismissed.
    void sheetClosed();
    // The sheet's Retry after a failed start.
    QCoro::Task<void> retryCamera();
    void _resetDetection();

    QCoro::Task<void> _initializeCamera();
    QCoro::Task<void> _continuousScan();
    void _startCountdown();
    QCoro::Task<void> _runCountdownTimer();
    QCoro::Task<void> _autoCapture();
    // The photo file cut to the card frame, as a new file in the capture folder; none on failure.
    std::optional<QString> _cropImageToArea(const QString &photoPath);
    // Continue: writes the step's keys and calls `onNext`; waits for a running upload.
    void _handleNext();
    void back();

    // The capture folder this step writes to.
    QString captureFolder() const { return m_folder.path(); }

signals:
    void changed();
    void bannerShown(DocumentCaptureState::Banner kind, const QString &text);
    void sheetRequested();
    void sheetCloseRequested();

private:
    void _loadInitialData();
    void writeRecord(const std::optional<QString> &path, const std::optional<QString> &url);
    void startScanLater(std::chrono::milliseconds delay);
    QCoro::Task<void> upload(QString path);
    // The camera is ready within opening `opening`: detection begins 500 ms later.
    QCoro::Task<void> scanWhenReady(quint64 opening);
    void cameraFailed();
    bool scanMayGoOn() const { return _isCameraInitialized && _isSheetOpen; }

    DriverCaptureFolder m_folder;
    quint64 m_sheetOpening = 0;   // counts openings, so a wait of an earlier opening stops
    quint64 m_chain = 0;          // counts detection resets, so only the newest loop goes on
};
