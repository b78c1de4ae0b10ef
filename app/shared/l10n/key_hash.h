// The hash of a translation key, shared by the table generator (which lays out the slots)
// and the lookup (which probes them), so both must stay byte-for-byte the same function.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace TranslationKeyHash {

// Four units as one word, the first in the low bits.
inline std::uint64_t fourUnits(const char16_t *units)
{
    if constexpr (std::endian::native == std::endian::little) {
        // That is how they lie in memory here: one load instead of four and their shifts.
        std::uint64_t word;
        std::memcpy(&word, units, sizeof word);
        return word;
    } else {
        return std::uint64_t(units[0]) | std::uint64_t(units[1]) << 16 | std::uint64_t(units[2]) << 32
            | std::uint64_t(units[3]) << 48;
    }
}

// Four UTF-16 units per multiply: keys average about 20 units, so a lookup hashes in a
// handful of steps instead of one dependent multiply per character.
inline std::uint32_t of(const char16_t *units, std::size_t length)
{
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ length;
    std::size_t i = 0;
    for (; i + 4 <= length; i += 4) {
        h = (h ^ fourUnits(units + i)) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    std::uint64_t tail = 0;
    for (unsigned shift = 0; i < length; ++i, shift += 16)
        tail |= std::uint64_t(units[i]) << shift;
    h = (h ^ tail) * 0x94D049BB133111EBull;
    // The high half: the low bits of a product depend on the low bits of its inputs alone.
    return std::uint32_t(h >> 32);
}

} // namespace TranslationKeyHash
