// Long buffers of the fast JSON readers mapped on huge-page boundaries.
//
// The readers' buffers run to tens of megabytes for a busy merchant's list, and the first
// answer touches every page of them. In huge pages that is a few dozen faults instead of
// thousands, but only where a buffer covers whole huge pages: the library's own buffers start
// wherever malloc maps them, and the part before the first huge-page boundary (up to 2 MiB of
// each, the part every answer writes first) stays in small pages. So the long buffers are
// mapped on a huge-page boundary (core/memory/huge_pages.h) and handed to the library; they
// are taken back before it would free them. Elsewhere the library's own buffers serve.
#pragma once

#include "core/memory/huge_pages.h"

#include <cstddef>
#include <memory>
#include <simdjson.h>

namespace Json {

// Puts `count` mapped elements in `owner` in place of the library's buffer (freed here);
// false, with the library's buffer kept, when the mapping fails.
template<typename T>
bool giveMapped(std::unique_ptr<T[]> &owner, size_t count, size_t &mapped)
{
    const size_t bytes = Memory::wholePages(count * sizeof(T));
    void *buffer = Memory::mapOnHugePages(bytes);
    if (!buffer)
        return false;
    owner.reset(static_cast<T *>(buffer));
    mapped = bytes;
    return true;
}

// Takes a mapped buffer back from `owner`, which then holds nothing, so the library never frees it.
template<typename T>
void takeMapped(std::unique_ptr<T[]> &owner, size_t &mapped)
{
    if (mapped == 0)
        return;
    Memory::unmapPages(owner.release(), mapped);
    mapped = 0;
}

// The index of structural characters that a parser's first stage (`owner`) writes: four bytes
// for every byte of the answer, the largest buffer an answer is read with. Declared after the
// parser that holds `owner`, so it is taken back before the parser frees it.
class MappedStructuralIndex {
public:
    using StageOne = std::unique_ptr<simdjson::internal::dom_parser_implementation>;

    explicit MappedStructuralIndex(StageOne &owner) : m_owner(owner) {}
    MappedStructuralIndex(const MappedStructuralIndex &) = delete;
    MappedStructuralIndex &operator=(const MappedStructuralIndex &) = delete;
    ~MappedStructuralIndex() { takeBack(); }

    // Before the parser allocates again.
    void takeBack();
    // After the parser allocated for answers of `capacity` bytes.
    void give(size_t capacity);

private:
    StageOne &m_owner;
    size_t m_bytes = 0;
};

} // namespace Json
