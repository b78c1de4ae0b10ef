#include "platform/map/map_clear_image.h"

#include "core/memory/huge_pages.h"

#include <cstdlib>

namespace {

// A large picture (a sheet of a few hundred markers) is taken in huge pages where the system
// offers them: written for the first time, 4 KiB pages cost a fault each, and a sheet of 3 MiB
// took hundreds of them inside the frame that first draws it. The tail past the last whole huge
// page is rounded up to another where that takes at most a quarter more than the picture needs,
// and otherwise stays in small pages.
constexpr size_t hugePage = size_t(2) << 20;

size_t mappedLength(size_t bytes)
{
    const size_t whole = Memory::wholeHugePages(bytes);
    return whole - bytes <= bytes / 4 ? whole : Memory::wholePages(bytes);
}

struct Mapping {
    void *start;
    size_t length;
};

} // namespace

QImage clearMapImage(int width, int height)
{
    const qsizetype stride = qsizetype(width) * 4;
    const size_t bytes = size_t(stride) * size_t(height);
    if (bytes >= hugePage) {
        const size_t length = mappedLength(bytes);
        if (void *pixels = Memory::mapOnHugePages(length)) {
            // Fresh anonymous memory reads as zeros: clear already.
            return QImage(static_cast<uchar *>(pixels), width, height, stride, QImage::Format_ARGB32_Premultiplied,
                          [](void *info) {
                              const auto *mapping = static_cast<Mapping *>(info);
                              Memory::unmapPages(mapping->start, mapping->length);
                              delete mapping;
                          },
                          new Mapping{pixels, length});
        }
    }
    void *pixels = std::calloc(bytes, 1);
    if (pixels == nullptr) {
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        return image;
    }
    return QImage(static_cast<uchar *>(pixels), width, height, stride, QImage::Format_ARGB32_Premultiplied,
                  [](void *memory) { std::free(memory); }, pixels);
}
