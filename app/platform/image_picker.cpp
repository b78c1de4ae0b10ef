#include "platform/image_picker.h"


#include <QApplication>
#include <QBuffer>
#include <QCamera>
#include <QCoroSignal>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>

using namespace Qt::Literals::StringLiterals;

namespace {

bool isUploadFormat(const QByteArray &format)
{
    return format == "jpeg" || format == "jpg" || format == "png" || format == "gif" || format == "webp";
}

QByteArray encoded(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, image.hasAlphaChannel() ? "png" : "jpeg");
    writer.setQuality(90);
    return writer.write(image) ? bytes : QByteArray();
}

// A preview of the default camera with a shutter button: the frame on screen when it is pressed.
class CameraShot final : public QDialog {
public:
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
        connect(shutter, &QPushButton::clicked, this, [this] {
            if (!m_frame.isNull())
                accept();
        });

        m_camera = new QCamera(QMediaDevices::defaultVideoInput(), this);
        m_session.setCamera(m_camera);
        m_session.setVideoSink(&m_sink);
        connect(&m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
            m_frame = frame.toImage();
            m_preview->setPixmap(QPixmap::fromImage(m_frame).scaled(m_preview->size(), Qt::KeepAspectRatio,
                                                                    Qt::SmoothTransformation));
        });
        connect(m_camera, &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString &text) {
            if (error != QCamera::NoError) {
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

QCoro::Task<PickedImage> pickFile(QSize fitWithin, ImagePickerTexts texts)
{
    QPointer<QFileDialog> dialog = new QFileDialog(QApplication::activeWindow());
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(texts.pictureFiles + u" (*.jpg *.jpeg *.png *.gif *.webp *.JPG *.JPEG *.PNG *.GIF *.WEBP)"_s);
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog)
        co_return PickedImage{true, {}, {}};
    const QStringList files = dialog->selectedFiles();
    dialog->deleteLater();
    if (result != QDialog::Accepted || files.isEmpty())
        co_return PickedImage{true, {}, {}};
    QFile file(files.first());
    if (!file.open(QIODevice::ReadOnly))
        co_return PickedImage{false, {}, file.errorString()};
    co_return fitPicture(file.readAll(), fitWithin);
}

QCoro::Task<PickedImage> takePhoto(QSize fitWithin, ImagePickerTexts texts)
{
    if (QMediaDevices::videoInputs().isEmpty())
        co_return PickedImage{false, {}, u"No camera found"_s};
    QPointer<CameraShot> dialog = new CameraShot(texts, QApplication::activeWindow());
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog)
        co_return PickedImage{true, {}, {}};
    const QImage frame = dialog->frame();
    const QString error = dialog->error();
    dialog->deleteLater();
    if (!error.isEmpty())
        co_return PickedImage{false, {}, error};
    if (result != QDialog::Accepted || frame.isNull())
        co_return PickedImage{true, {}, {}};
    co_return fitPicture(encoded(frame), fitWithin);
}

} // namespace

PickedImage fitPicture(const QByteArray &bytes, QSize fitWithin)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QByteArray format = reader.format();
    const QSize size = reader.size();
    if (format.isEmpty() || !size.isValid())
        return {false, {}, u"The file is not a picture"_s};
    const bool turned = reader.transformation() != QImageIOHandler::TransformationNone;
    if (isUploadFormat(format) && !turned && size.width() <= fitWithin.width() && size.height() <= fitWithin.height())
        return {false, bytes, {}};
    if (size.width() > fitWithin.width() || size.height() > fitWithin.height())
        reader.setScaledSize(size.scaled(fitWithin, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return {false, {}, reader.errorString()};
    // An orientation tag can swap the sides after scaling.
    if (image.width() > fitWithin.width() || image.height() > fitWithin.height())
        image = image.scaled(fitWithin, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QByteArray written = encoded(image);
    if (written.isEmpty())
        return {false, {}, u"The picture could not be written"_s};
    return {false, written, {}};
}

QCoro::Task<PickedImage> DesktopImagePicker::pickImage(ImageSource source, QSize fitWithin, ImagePickerTexts texts)
{
    if (source == ImageSource::camera)
        co_return co_await takePhoto(fitWithin, std::move(texts));
    co_return co_await pickFile(fitWithin, std::move(texts));
}
