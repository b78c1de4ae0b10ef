#include "platform/map/map_clear_image.h"

#include <cstdlib>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

#if defined(Q_OS_LINUX)
// A large picture (a sheet of a few hundred markers) is taken in huge pages where the system
// offers them: written for the first time, 4 KiB pages cost a fault each, and a sheet of 3 MiB
// took hundreds of them inside the frame that first draws it.
constexpr size_t hugePage = size_t(2) << 20;

uchar *hugePagesFor(size_t bytes, size_t &mapped)
{
    if (bytes < hugePage)
        return nullptr;
    // Aligned to a huge page, which the system only backs aligned stretches with. The tail past
    // the last whole one is rounded up to another where that takes at most a quarter more than
    // the picture needs, and otherwise stays in small pages.
    const size_t page = size_t(getpagesize());
    const size_t whole = (bytes + hugePage - 1) / hugePage * hugePage;
    const size_t length = whole - bytes <= bytes / 4 ? whole : (bytes + page - 1) / page * page;
    void *area = mmap(nullptr, length + hugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED)
        return nullptr;
    auto *start = static_cast<uchar *>(area);
    auto *aligned = reinterpret_cast<uchar *>((reinterpret_cast<quintptr>(start) + hugePage - 1) & ~quintptr(hugePage - 1));
    if (aligned > start)
        munmap(start, size_t(aligned - start));
    if (uchar *end = start + length + hugePage; end > aligned + length)
        munmap(aligned + length, size_t(end - (aligned + length)));
    madvise(aligned, length, MADV_HUGEPAGE);
    mapped = length;
    return aligned;
}
#endif

} // namespace

QImage clearMapImage(int width, int height)
{
    const qsizetype stride = qsizetype(width) * 4;
    const size_t bytes = size_t(stride) * size_t(height);
#if defined(Q_OS_LINUX)
    size_t mapped = 0;
    if (uchar *pixels = hugePagesFor(bytes, mapped)) {
        struct Mapping {
            uchar *start;
            size_t length;
        };
        // Fresh anonymous memory reads as zeros: clear already.
        return QImage(pixels, width, height, stride, QImage::Format_ARGB32_Premultiplied, [](void *info) {
            const auto *mapping = static_cast<Mapping *>(info);
            munmap(mapping->start, mapping->length);
            delete mapping;
        }, new Mapping{pixels, mapped});
    }
#endif
    void *pixels = std::calloc(bytes, 1);
    if (pixels == nullptr) {
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        return image;
    }
    return QImage(static_cast<uchar *>(pixels), width, height, stride, QImage::Format_ARGB32_Premultiplied,
                  [](void *memory) { std::free(memory); }, pixels);
}
