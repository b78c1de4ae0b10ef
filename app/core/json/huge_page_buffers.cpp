#include "core/json/huge_page_buffers.h"

namespace Json {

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
