#include "platform/map/map_clear_image.h"

#include <cstdlib>

QImage clearMapImage(int width, int height)
{
    const qsizetype stride = qsizetype(width) * 4;
    void *pixels = std::calloc(size_t(stride) * size_t(height), 1);
    if (pixels == nullptr) {
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        return image;
    }
    return QImage(static_cast<uchar *>(pixels), width, height, stride, QImage::Format_ARGB32_Premultiplied,
                  [](void *memory) { std::free(memory); }, pixels);
}
