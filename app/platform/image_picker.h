// Picking one picture for an upload: from the user's pictures (a file dialog filtered to image
// files) or from the camera (a preview with a shutter button). The picture comes back as image
// file bytes, scaled down to fit the size the caller asks for; nothing of the picked file's
// name or place travels with it.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QSize>
#include <QString>

enum class ImageSource { photoLibrary, camera };

struct PickedImage {
    bool cancelled = false;   // the user closed the dialog without a picture
    QByteArray data;          // the picture as an image file (JPEG, PNG, GIF or WebP)
    QString error;            // why there is no picture (no camera, an unreadable file)

    bool hasImage() const { return !cancelled && error.isEmpty() && !data.isEmpty(); }
};

// The texts the picker's own windows show, in the language of the screen that asks.
struct ImagePickerTexts {
    QString takePhoto;     // the camera window's title and its shutter button
    QString cancel;
    QString pictureFiles;  // the file dialog's filter name
};

class ImagePicker {
public:
    virtual ~ImagePicker() = default;
    // The JPEG quality of a picture the picker has to write again.
    static constexpr int defaultQuality = 90;
    // One picture from `source`, fitting within `fitWithin` (aspect kept, never enlarged); a
    // picture scaled down or turned is written at `quality` (the camera's keeps the default).
    virtual QCoro::Task<PickedImage> pickImage(ImageSource source, QSize fitWithin, ImagePickerTexts texts,
                                               int quality = defaultQuality) = 0;
};

// `encoded` (the bytes of an image file) made to fit within `fitWithin`: the bytes themselves
// when the picture already fits and is a JPEG, PNG, GIF or WebP file; otherwise the picture
// decoded (turned by its orientation tag), scaled down and written as PNG when it has
// transparency, else as JPEG at `quality`. An error when the bytes are no picture Qt can read.
PickedImage fitPicture(const QByteArray &encoded, QSize fitWithin, int quality = ImagePicker::defaultQuality);

// `image` made to fit within `fitWithin` and written as `fitPicture` writes a picture it scales.
PickedImage fitImage(const QImage &image, QSize fitWithin, int quality = ImagePicker::defaultQuality);

// The desktop's picker: a file dialog, and the default camera through the camera module.
class DesktopImagePicker final : public ImagePicker {
public:
    QCoro::Task<PickedImage> pickImage(ImageSource source, QSize fitWithin, ImagePickerTexts texts,
                                       int quality = defaultQuality) override;
};
