/*
 * Maps memory on 2 MiB boundaries under Linux and builds pictures in it. Elsewhere the mapping
 * answers null, and the picture falls back to QImage's own allocation.
 */
#include "core/memory/huge_pages.h"

#include <QImage>
#include <QSize>
#include <cstdint>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace Memory {

#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
namespace {
constexpr size_t hugePage = size_t(2) << 20;
}

void *mapOnHugePages(size_t bytes)
{
    // One huge page more than asked for guarantees an aligned start with `bytes` behind it; both
    // ends are then given back. For 4 MiB mapped at 5 MiB, the span ends at 11, start is 6, and 1
    // MiB goes at each end.
    const size_t span = bytes + hugePage;
    void *mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const auto from = uintptr_t(mapped);
    const auto start = (from + hugePage - 1) & ~uintptr_t(hugePage - 1);
    if (start > from)
        munmap(mapped, start - from);
    // munmap needs a page-aligned address, which is why `bytes` must be whole pages.
    if (const size_t tail = from + span - (start + bytes); tail > 0)
        munmap(reinterpret_cast<void *>(start + bytes), tail);
    // Advice only: where the system has none to give, small pages serve.
    madvise(reinterpret_cast<void *>(start), bytes, MADV_HUGEPAGE);
    return reinterpret_cast<void *>(start);
}

void unmapPages(void *start, size_t bytes)
{
    munmap(start, bytes);
}

size_t wholePages(size_t bytes)
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

size_t wholeHugePages(size_t bytes)
{
    return (bytes + hugePage - 1) / hugePage * hugePage;
}
#else
void *mapOnHugePages(size_t)
{
    return nullptr;
}

void unmapPages(void *, size_t) {}

size_t wholePages(size_t bytes)
{
    return bytes;
}

size_t wholeHugePages(size_t bytes)
{
    return bytes;
}
#endif

namespace {
// The image's clean-up gets a single pointer, but munmap needs the length too: the rounded one,
// not the picture's.
struct Mapping {
    void *start;
    size_t bytes;
};
} // namespace

QImage opaqueImageOnHugePages(const QSize &pixels)
{
    constexpr QImage::Format format = QImage::Format_RGB32;
    if (pixels.isEmpty())
        return {};
    const qsizetype bytesPerLine = qsizetype(pixels.width()) * 4;
    // The last huge page whole too: its part in small pages would fault page by page.
    const size_t bytes = wholeHugePages(size_t(bytesPerLine) * size_t(pixels.height()));
    void *start = mapOnHugePages(bytes);
    if (start == nullptr)
        return QImage(pixels, format);
    auto *mapping = new Mapping{start, bytes};
    // QImage does not own the memory it is given; it calls the function below when the last copy
    // goes.
    return QImage(static_cast<uchar *>(start), pixels.width(), pixels.height(), bytesPerLine, format,
                  [](void *info) {
                      auto *mapping = static_cast<Mapping *>(info);
                      unmapPages(mapping->start, mapping->bytes);
                      delete mapping;
                  },
                  mapping);
}

} // namespace Memory
