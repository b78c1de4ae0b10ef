// The QR scanner sheet: a title, the camera's live picture with a vignette and a scan frame,
// and a hint. It is a pure view: its owner (the stop workflow) owns and starts the scanner,
// gets each detection, decides what it means, and drives the overlays (validating, success,
// status message) through a `QrScannerOverlay`.
//
//     showQRScannerSheet(this, scanner, overlay,
//                        [this](const QString &code) { validate(code); },
//                        [this](const QrScannerSheetControls &controls) { m_closeScanner = controls.close; })
//         .then(this, [this](const QVariant &) { m_closeScanner = {}; scanner->stop(); });
//
// On a desktop the camera may be missing: a picture dropped onto the camera area is read by the
// same scanner, so a code received as a file or screenshot scans too.
#pragma once

#include "shared/appearance/app_view.h"
#include "shared/navigation/route_result.h"

#include <QMetaObject>
#include <QPointer>

#include <functional>

class PenviraLoadingIndicator;
class VelkaroText;
class QrScanner;
class QrScannerOverlay;

struct QrScannerSheetControls {
    std::function<void()> setter;   // does nothing; kept for owners that expect it
    std::function<void()> close;    // closes this sheet; does nothing once it has gone
};

// Calls `onSheetReady` before the sheet shows, forwards the scanner's detections to `onDetect`
// only while the sheet is open (and not after `close`), and completes (without a value) once
// the sheet has gone, however it was closed.
RouteFuture showQRScannerSheet(const QWidget *context, QrScanner *scannerController, QrScannerOverlay *overlay,
                               std::function<void(const QString &)> onDetect,
                               std::function<void(const QrScannerSheetControls &)> onSheetReady);

// The camera area: preview, vignette, frame and the owner's overlays.
class QrCameraArea : public QWidget {
    Q_OBJECT

public:
    QrCameraArea(QrScanner *scanner, QrScannerOverlay *overlay, QWidget *parent = nullptr);

    // The line under the spinner while a code is checked (set by the content in its language).
    QString validatingText;

protected:
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void followOverlay();

    QPointer<QrScanner> m_scanner;
    QPointer<QrScannerOverlay> m_overlay;
    PenviraLoadingIndicator *m_spinner;
};

class QRScannerSheetContent : public AppView {
    Q_OBJECT

public:
    QRScannerSheetContent(QrScanner *scannerController, QrScannerOverlay *overlay,
                          std::function<void(const QString &)> onDetect, QWidget *parent = nullptr);

    // Stops forwarding detections and closes the sheet holding this content.
    void closeSheet();
    QrCameraArea *cameraArea() const { return m_camera; }

protected:
    void retranslate() override;
    void appearanceChanged() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void followWindowHeight();

    QWidget *m_icon;
    VelkaroText *m_title;
    QrCameraArea *m_camera;
    VelkaroText *m_hint;
    QMetaObject::Connection m_detections;
    QPointer<QWidget> m_watchedWindow;
};
