// An image picker for tests: answers each pick with the next prepared answer (a cancel when
// none is left) and records what was asked.
#pragma once

#include "platform/image_picker.h"

#include <QList>

class FakeImagePicker final : public ImagePicker {
public:
    QCoro::Task<PickedImage> pickImage(ImageSource source, QSize fitWithin, ImagePickerTexts texts,
                                       int quality = defaultQuality) override;

    // Installs a fresh fake as the platform's picker and hands out a pointer to it.
    static FakeImagePicker *install();

    QList<PickedImage> answers;
    QList<ImageSource> sources;
    QList<QSize> sizes;
    QList<int> qualities;
    ImagePickerTexts lastTexts;   // what the last pick would have shown
};
