// The camera module: Qt Multimedia's default camera behind the camera seams of the App library.
#include "camera_qr_scanner.h"
#include "image_capture_frames.h"
#include "multimedia_camera.h"

#include "platform/platform_modules.h"

#include <QApplication>
#include <QCamera>
#include <QCoroSignal>
#include <QDialog>
#include <QHBoxLayout>
#include <QImageCapture>
#include <QLabel>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>

using namespace Qt::Literals::StringLiterals;

namespace {

// A preview of the default camera with a shutter button: the frame on screen when it is pressed.
class CameraShot final : public QDialog {
public:
    // The camera starts with the dialog, and each frame it delivers goes through the session to
    // the sink, which stores it in m_frame and paints it on the label. The two buttons end the
    // dialog, and takeShot() then reads frame() and error().
    CameraShot(const ImagePickerTexts &texts, QWidget *parent)
        : QDialog(parent), m_preview(new QLabel(this))
    {
        setWindowTitle(texts.takePhoto);
        m_preview->setMinimumSize(480, 360);
        m_preview->setAlignment(Qt::AlignCenter);
        m_preview->setStyleSheet(u"background: black;"_s);
        auto *shutter = new QPushButton(texts.takePhoto, this);
        auto *cancel = new QPushButton(texts.cancel, this);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(cancel);
        buttons->addWidget(shutter);
        auto *column = new QVBoxLayout(this);
        column->addWidget(m_preview, 1);
        column->addLayout(buttons);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        // Before the first frame has arrived m_frame is null, so a press does nothing and the
        // dialog stays open.
        connect(shutter, &QPushButton::clicked, this, [this] {
            if (!m_frame.isNull())
                accept();
        });

        m_camera = new QCamera(QMediaDevices::defaultVideoInput(), this);
        m_session.setCamera(m_camera);
        m_session.setVideoSink(&m_sink);
        connect(&m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
            // The picture is kept at the camera's own size and only the preview is scaled: a 1920
            // by 1080 frame in a 480 by 360 label shows as 480 by 270, while frame() still gives
            // 1920 by 1080.
            m_frame = frame.toImage();
            m_preview->setPixmap(QPixmap::fromImage(m_frame).scaled(m_preview->size(), Qt::KeepAspectRatio,
                                                                    Qt::SmoothTransformation));
        });
        connect(m_camera, &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString &text) {
            if (error != QCamera::NoError) {
                // Stored before reject(), because that finishes the dialog and the waiting
                // takeShot() reads the text to tell a camera failure from a cancel.
                m_error = text;
                reject();
            }
        });
        m_camera->start();
    }

    QImage frame() const { return m_frame; }
    QString error() const { return m_error; }

private:
    QMediaCaptureSession m_session;
    QVideoSink m_sink;
    QCamera *m_camera;
    QLabel *m_preview;
    QImage m_frame;
    QString m_error;
};

// A started camera and its image capture; the pictures come from the capture.
class DefaultCamera final : public QObject {
public:
    explicit DefaultCamera(QObject *parent) : QObject(parent), m_camera(QMediaDevices::defaultVideoInput())
    {
        m_session.setCamera(&m_camera);
        m_session.setImageCapture(&m_capture);
        m_camera.start();
    }
    QImageCapture *capture() { return &m_capture; }

private:
    QMediaCaptureSession m_session;
    QCamera m_camera;
    QImageCapture m_capture;
};

// The texts come by value, so the coroutine owns them across its suspension. A result with true
// and no text means the user backed out; false comes with an error text.
QCoro::Task<PickedImage> takeShot(QSize fitWithin, ImagePickerTexts texts)
{
    if (QMediaDevices::videoInputs().isEmpty())
        co_return PickedImage{false, {}, u"No camera found"_s};
    // The active window owns the dialog and may be destroyed during the wait; the QPointer then
    // turns null, and that counts as backing out.
    QPointer<CameraShot> dialog = new CameraShot(texts, QApplication::activeWindow());
    dialog->open();
    // open() returns at once and the coroutine waits for finished, so no nested event loop runs
    // here.
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog)
        co_return PickedImage{true, {}, {}};
    // Image and text are copied out before the dialog is handed to deleteLater().
    const QImage frame = dialog->frame();
    const QString error = dialog->error();
    dialog->deleteLater();
    // Looked at before the result: a camera error also ends in a rejected dialog and would
    // otherwise pass for a cancel.
    if (!error.isEmpty())
        co_return PickedImage{false, {}, error};
    if (result != QDialog::Accepted || frame.isNull())
        co_return PickedImage{true, {}, {}};
    co_return fitImage(frame, fitWithin);
}

class MultimediaCamera final : public CameraModule {
public:
    bool hasCamera() const override { return !QMediaDevices::videoInputs().isEmpty(); }
    QrScanner *createQrScanner(QObject *parent) override { return new CameraQrScanner(parent); }
    CameraFrames *openDefaultCamera(QObject *parent) override
    {
        // Created without a parent because the frames object needs the capture in its constructor.
        // It then becomes that object's child, so deleting the returned frames also ends the
        // camera.
        auto *camera = new DefaultCamera(nullptr);
        auto *frames = new ImageCaptureFrames(camera->capture(), parent);
        camera->setParent(frames);
        return frames;
    }
    QCoro::Task<PickedImage> takePhoto(QSize fitWithin, ImagePickerTexts texts) override
    {
        co_return co_await takeShot(fitWithin, std::move(texts));
    }
    QList<CameraDescription> cameras() const override { return multimediaCameras(); }
    CameraController *createController(const CameraDescription &camera, QObject *parent) override
    {
        return new MultimediaCameraController(camera, parent);
    }
};

} // namespace

// C linkage keeps the symbol name unmangled, so it can be looked up by that name.
extern "C" Q_DECL_EXPORT void *penvira_platform_module_v1()
{
    static MultimediaCamera camera;
    // The static object is made on the first call and shared by later ones; the caller must not
    // delete it. A void pointer carries no type, so the cast fixes which one it has to be cast
    // back to: CameraModule.
    return static_cast<CameraModule *>(&camera);
}
