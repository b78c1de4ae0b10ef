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

// Four UTF-16 units per multiply, in two lanes that take turns (units 0-3 in one, 4-7 in the
// other, and so on), so two multiplies run at once: keys average about 20 units, and with one
// lane the chain of dependent multiplies was most of a long key's lookup.
inline std::uint32_t of(const char16_t *units, std::size_t length)
{
    std::uint64_t a = 0x9E3779B97F4A7C15ull ^ length;
    std::uint64_t b = 0xD6E8FEB86659FD93ull;
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        a = (a ^ fourUnits(units + i)) * 0xBF58476D1CE4E5B9ull;
        b = (b ^ fourUnits(units + i + 4)) * 0xBF58476D1CE4E5B9ull;
        a ^= a >> 31;
        b ^= b >> 31;
    }
    if (i + 4 <= length) {
        a = (a ^ fourUnits(units + i)) * 0xBF58476D1CE4E5B9ull;
        a ^= a >> 31;
        i += 4;
    }
    std::uint64_t tail = 0;
    for (unsigned shift = 0; i < length; ++i, shift += 16)
        tail |= std::uint64_t(units[i]) << shift;
    const std::uint64_t h = (a ^ std::rotl(b, 32) ^ tail) * 0x94D049BB133111EBull;
    // The high half: the low bits of a product depend on the low bits of its inputs alone.
    return std::uint32_t(h >> 32);
}

} // namespace TranslationKeyHash
