// The state of the selfie page (wizard page 6): the front camera in a sheet, the AI face check
// every 2 s, the 3-2-1 countdown with one re-check at 2, the capture, its mirrored copy and the
// hand-over to the analysis page. Only a passed analysis writes `selfieImagePath` and
// `faceVerified` into the record and moves the wizard on; the page starts without a picture
// each time it is made.
//
// After every wait (the clock, the camera, the face check, a file) the state goes on only while
// it exists and the flags it depends on (sheet open, camera ready, counting) still hold, so a
// closed sheet or a left page ends the loop and the countdown. The camera is released with the
// sheet, after a capture and with the page. Pictures live in the sign-up's private folder; the
// camera's own picture is deleted once its mirrored copy is written.
#pragma once

#include "auth/pages/driver_registration/driver_capture_folder.h"
#include "auth/pages/driver_registration/driver_registration_record.h"
#include "auth/pages/driver_registration/driver_selfie_analysis_state.h"
#include "platform/camera.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class DriverStep6FaceVerificationState final : public QObject {
    Q_OBJECT

public:
    DriverStep6FaceVerificationState(DriverRegistrationRecord record, std::function<void()> next, QObject *parent = nullptr);
    ~DriverStep6FaceVerificationState() override;

    std::optional<QString> _selfieImage;   // the mirrored selfie shown in the card
    QPointer<CameraController> _cameraController;
    bool _isCameraInitialized = false;
    QList<CameraDescription> _cameras;
    QString _cameraError;
    bool _isInitializingCamera = false;
    bool _isFaceDetected = false;
    bool _isCountingDown = false;
    int _countdown = 0;
    bool _isPhotoCaptured = false;
    bool _isSheetOpen = false;

    // The camera sheet is about to show (the card or "Take a Selfie"): everything of a previous
    // opening is reset, and the camera starts once right after.
    void _showSelfieCamera();
    // However the sheet was closed: the camera is released and the detection reset.
    void sheetClosed();

    QCoro::Task<void> _initializeFrontCamera();
    QCoro::Task<void> _continuousFaceScan();
    void _startFaceCountdown();
    QCoro::Task<void> _runFaceCountdown();
    QCoro::Task<void> _takeSelfie();
    // The picture mirrored into a new JPEG file (quality 92) beside it; the given file when it
    // does not decode or the copy cannot be written (and then it is kept).
    static QString _flipImageHorizontally(const QString &picture);
    void _resetFaceDetection();

    // What the analysis page is built with: the selfie and the record's card addresses and names.
    DriverSelfieAnalysisInput analysisInput(const QString &selfie) const;
    // The analysis page closed: true writes the record and moves the wizard on; anything else
    // drops the picture from the card.
    void analysisFinished(const QString &selfie, const std::optional<bool> &passed);

    const DriverRegistrationRecord &record() const { return m_record; }

signals:
    void changed();
    // `_updateModal`: the sheet's content shows the state again (only while it is open).
    void sheetChanged();
    void sheetCloseRequested();
    void analysisRequested(const QString &selfie);
    void errorShown(const QString &text);

private:
    QCoro::Task<void> startCameraAndScan();
    void releaseCamera();
    void _updateModal();
    bool cameraReady() const { return _isCameraInitialized && _cameraController; }

    DriverRegistrationRecord m_record;
    std::function<void()> m_next;
    DriverCaptureFolder m_folder;
    int m_opening = 0;   // counts the sheet's openings: a late task of an earlier one stops
};
