// The document capture's crop: any picture size gives the card frame inside the picture (at
// least 10 pixels each way, centred, three quarters of the width and 0.63 of that high where
// it fits) or an explicit failure, and any bytes give a JPEG of exactly that frame or an error
// with nothing encoded.
#include "fuzz_support.h"

#include "auth/pages/driver_registration/document_card_frame.h"

#include <QImage>

#include <cmath>

namespace {

int side(FuzzInput &input)
{
    // Up to 16 bits each way: every ratio, the empty and the one-pixel picture included.
    const int high = input.byte();
    return high << 8 | input.byte();
}

void checkFrame(QSize picture)
{
    const std::optional<QRect> frame = DocumentCardFrame::cropRect(picture);
    if (!frame)
        return;
    FUZZ_CHECK(QRect(QPoint(0, 0), picture).contains(*frame));
    FUZZ_CHECK(frame->width() >= DocumentCardFrame::minimumSide);
    FUZZ_CHECK(frame->height() >= DocumentCardFrame::minimumSide);
    const long width = std::lround(picture.width() * DocumentCardFrame::widthShare);
    const long height = std::lround(double(width) * DocumentCardFrame::heightPerWidth);
    // Where the frame fits untouched it is the rounded frame, centred to the pixel.
    if (width >= DocumentCardFrame::minimumSide && height >= DocumentCardFrame::minimumSide) {
        FUZZ_CHECK(frame->width() == width);
        FUZZ_CHECK(frame->height() == height);
        FUZZ_CHECK(std::abs(frame->left() - (picture.width() - frame->right() - 1)) <= 1);
        FUZZ_CHECK(std::abs(frame->top() - (picture.height() - frame->bottom() - 1)) <= 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const QSize picture(side(input), side(input));
    checkFrame(picture);

    // A small picture of that shape, cut for real (kept small: the target runs fast).
    const QSize small(std::min(picture.width(), 300), std::min(picture.height(), 300));
    if (input.flag() && !small.isEmpty()) {
        QImage image(small, QImage::Format_RGB32);
        image.fill(Qt::gray);
        const DocumentCardFrame::Crop crop = DocumentCardFrame::crop(image);
        const std::optional<QRect> frame = DocumentCardFrame::cropRect(small);
        FUZZ_CHECK(crop.ok() == frame.has_value());
        if (crop.ok())
            FUZZ_CHECK(crop.picture.size() == frame->size());
        else
            FUZZ_CHECK(crop.picture.isNull() && !crop.error.isEmpty());
    }

    // Whatever the camera's file holds.
    const DocumentCardFrame::EncodedCrop encoded = DocumentCardFrame::cropEncoded(input.rest());
    if (encoded.ok()) {
        FUZZ_CHECK(!encoded.jpeg.isEmpty());
        FUZZ_CHECK(QRect(QPoint(0, 0), encoded.source).contains(encoded.frame));
        FUZZ_CHECK(QImage::fromData(encoded.jpeg, "JPEG").size() == encoded.frame.size());
    } else {
        FUZZ_CHECK(encoded.jpeg.isEmpty() && !encoded.error.isEmpty());
    }
    return 0;
}
