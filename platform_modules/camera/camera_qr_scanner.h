// The QR scanner on the machine's default camera (Qt Multimedia).
#pragma once

#include "platform/qr_scanner.h"

#include <QMediaCaptureSession>
#include <QVideoSink>

class QCamera;

class CameraQrScanner final : public QrScanner {
    Q_OBJECT

public:
    explicit CameraQrScanner(QObject *parent = nullptr);
    ~CameraQrScanner() override;

    void start() override;
    void stop() override;

private:
    QMediaCaptureSession m_session;
    QVideoSink m_sink;
    QCamera *m_camera = nullptr;
};
