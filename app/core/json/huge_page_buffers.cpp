#include "core/json/huge_page_buffers.h"

#include <QtGlobal>
#include <cstdint>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace Json {

#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
namespace {
constexpr size_t hugePage = size_t(2) << 20;
}

void *mapOnHugePages(size_t bytes)
{
    const size_t span = bytes + hugePage;
    void *mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const auto from = uintptr_t(mapped);
    const auto start = (from + hugePage - 1) & ~uintptr_t(hugePage - 1);
    if (start > from)
        munmap(mapped, start - from);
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
#endif

void MappedStructuralIndex::takeBack()
{
    if (m_owner)
        takeMapped(m_owner->structural_indexes, m_bytes);
}

void MappedStructuralIndex::give(size_t capacity)
{
    // Four bytes for each byte read and a few past the end (the library's set_capacity), which
    // it leaves open in its implementation for this kind of access.
    if (m_owner && giveMapped(m_owner->structural_indexes, SIMDJSON_ROUNDUP_N(capacity, 64) + 2 + 7 + 64, m_bytes))
        m_owner->structural_indexes[0] = 0;
}

} // namespace Json
