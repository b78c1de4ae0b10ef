/*
 * Turns a user's choice into image bytes that fit a given size. The picker either hands over to
 * the camera module or awaits a file dialog, and a chosen file's bytes go through fitPicture. That
 * function passes fitting bytes through untouched or decodes, shrinks and encodes them again.
 * Closing the dialog comes back as cancelled, while a failure comes back as an error text.
 */
#include "platform/image_picker.h"

#include "platform/platform_modules.h"

#include <QApplication>
#include <QBuffer>
#include <QCoroSignal>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QImageWriter>
#include <QPointer>
#include <QStandardPaths>

using namespace Qt::Literals::StringLiterals;

namespace {

bool isUploadFormat(const QByteArray &format)
{
    return format == "jpeg" || format == "jpg" || format == "png" || format == "gif" || format == "webp";
}

QByteArray encoded(const QImage &image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, image.hasAlphaChannel() ? "png" : "jpeg");
    writer.setQuality(quality);
    // A failed write gives empty bytes, which fitPicture reports as an error.
    return writer.write(image) ? bytes : QByteArray();
}

QCoro::Task<PickedImage> pickFile(QSize fitWithin, ImagePickerTexts texts, int quality)
{
    // The dialog is a child of the active window and can be destroyed with it while the coroutine
    // waits, hence the guarded pointer and the check after the await.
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
    // Deletion is deferred because the coroutine may be resumed from inside the dialog's own
    // signal; the selection has been copied out by then.
    dialog->deleteLater();
    if (result != QDialog::Accepted || files.isEmpty())
        co_return PickedImage{true, {}, {}};
    QFile file(files.first());
    if (!file.open(QIODevice::ReadOnly))
        co_return PickedImage{false, {}, file.errorString()};
    co_return fitPicture(file.readAll(), fitWithin, quality);
}

} // namespace

PickedImage fitImage(const QImage &image, QSize fitWithin, int quality)
{
    // A null image encodes to nothing and so ends in fitPicture's "not a picture" error.
    return fitPicture(encoded(image, quality), fitWithin, quality);
}

PickedImage fitPicture(const QByteArray &bytes, QSize fitWithin, int quality)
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
    // A picture with an orientation tag is written again even when it fits, so that the turn ends
    // up in the pixels.
    const bool turned = reader.transformation() != QImageIOHandler::TransformationNone;
    if (isUploadFormat(format) && !turned && size.width() <= fitWithin.width() && size.height() <= fitWithin.height())
        return {false, bytes, {}};
    // The scaled size applies before the turn. A stored 4000x3000 picture for a 1600x1200 box is
    // read at 1600x1200; a quarter turn makes it 1200x1600, and the second scaling below brings it
    // to 900x1200.
    if (size.width() > fitWithin.width() || size.height() > fitWithin.height())
        reader.setScaledSize(size.scaled(fitWithin, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return {false, {}, reader.errorString()};
    // An orientation tag can swap the sides after scaling.
    if (image.width() > fitWithin.width() || image.height() > fitWithin.height())
        image = image.scaled(fitWithin, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QByteArray written = encoded(image, quality);
    if (written.isEmpty())
        return {false, {}, u"The picture could not be written"_s};
    return {false, written, {}};
}

QCoro::Task<PickedImage> DesktopImagePicker::pickImage(ImageSource source, QSize fitWithin, ImagePickerTexts texts, int quality)
{
    if (source == ImageSource::camera) {
        CameraModule *camera = PlatformModules::camera();
        // A missing camera module and a machine without a camera give the same error.
        if (camera == nullptr || !camera->hasCamera())
            co_return PickedImage{false, {}, u"No camera found"_s};
        co_return co_await camera->takePhoto(fitWithin, std::move(texts));
    }
    co_return co_await pickFile(fitWithin, std::move(texts), quality);
}
