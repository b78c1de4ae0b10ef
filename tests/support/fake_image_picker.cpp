/*
 * Takes prepared answers from the front of a queue. The lists of sources, sizes and qualities grow
 * together, so index 0 in each describes the first pick.
 */
#include "support/fake_image_picker.h"

#include "platform/platform.h"

QCoro::Task<PickedImage> FakeImagePicker::pickImage(ImageSource source, QSize fitWithin, ImagePickerTexts texts, int quality)
{
    sources << source;
    sizes << fitWithin;
    qualities << quality;
    lastTexts = std::move(texts);
    co_return answers.isEmpty() ? PickedImage{true, {}, {}} : answers.takeFirst();
}

FakeImagePicker *FakeImagePicker::install()
{
    auto picker = std::make_unique<FakeImagePicker>();
    FakeImagePicker *raw = picker.get();
    Platform::setImagePicker(std::move(picker));
    return raw;
}
