/*
 * Offers the default camera's frames to the base scanner while it is active. start() makes a new
 * camera for each run and stop() lets it go; the error path and the destructor go through stop()
 * too.
 */
#include "camera_qr_scanner.h"

#include <QCamera>
#include <QMediaDevices>
#include <QVideoFrame>

CameraQrScanner::CameraQrScanner(QObject *parent) : QrScanner(parent)
{
    m_session.setVideoSink(&m_sink);
    connect(&m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        if (isActive())
            offerFrame(frame.toImage());
    });
}

CameraQrScanner::~CameraQrScanner()
{
    stop();
}

void CameraQrScanner::start()
{
    if (isActive())
        return;
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    if (device.isNull()) {
        emit failed(Failure::NoCamera);
        return;
    }
    m_camera = new QCamera(device, this);
    connect(m_camera, &QCamera::errorOccurred, this, [this](QCamera::Error error) {
        if (error == QCamera::NoError)
            return;
        // Stopped first, so a receiver of failed() finds the scanner inactive and can call start()
        // again.
        stop();
        emit failed(Failure::Camera);
    });
    m_session.setCamera(m_camera);
    setActive(true);
    m_camera->start();
}

void CameraQrScanner::stop()
{
    if (m_camera != nullptr) {
        m_camera->stop();
        m_session.setCamera(nullptr);
        // Not deleted directly, since stop() may be running inside this camera's own errorOccurred
        // signal.
        m_camera->deleteLater();
        m_camera = nullptr;
    }
    setActive(false);
}
