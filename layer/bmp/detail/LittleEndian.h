#pragma once

#include <cstdint>
#include <cstring>

#include "cpu/detail/Processor.h"

namespace bmp {

// The file's little-endian numbers at `bytes`, which need not be aligned.
// A copy in host order (Processor.h asserts that it is little-endian) is one
// load, and keeps loops over the pixels open to the compiler's vectoriser.
inline std::uint16_t Load16(const std::uint8_t* bytes) noexcept {
    std::uint16_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

inline std::uint32_t Load32(const std::uint8_t* bytes) noexcept {
    std::uint32_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

inline std::uint64_t Load64(const std::uint8_t* bytes) noexcept {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

}  // namespace bmp
