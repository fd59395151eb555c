#pragma once

#include <bit>
#include <cstdint>
#include <optional>

namespace bmp {

// A colour channel given by a mask, scaled to 8 bits with rounding; a zero
// mask gives 0.
struct Channel {
    explicit Channel(std::uint32_t mask) noexcept
        : shift(mask == 0 ? 0 : std::countr_zero(mask)), maximum(mask >> shift), mask(mask) {}

    std::uint32_t Scaled(std::uint32_t stored) const noexcept {
        if (maximum == 0) return 0;
        const std::uint64_t value = (stored & mask) >> shift;  // at most `maximum`, even for a mask with holes
        return static_cast<std::uint32_t>((value * 255 + maximum / 2) / maximum);
    }

    int shift;
    std::uint32_t maximum;
    std::uint32_t mask;
};

// Channel::Scaled for a 16-bit word, as one multiply, add and shift in which
// no step needs more than 16 bits: eight words convert at once in a 128-bit
// register, and none branches.
struct ShortScale {
    std::uint16_t shift = 0;  // of the channel's lowest bit, below 16
    std::uint16_t maximum = 0;
    std::uint16_t multiplier = 0;
    std::uint16_t addend = 0;
    std::uint16_t downShift = 0;

    // 16-bit throughout, so that a vectoriser keeps each word in a 16-bit lane;
    // FindShortScale keeps the sum and the shifts inside it, which the masks tell clang.
    std::uint16_t Scaled(std::uint16_t word) const noexcept {
        const std::uint16_t value = static_cast<std::uint16_t>(word >> (shift & 15)) & maximum;
        return static_cast<std::uint16_t>(static_cast<std::uint16_t>(value * multiplier + addend) >> (downShift & 15));
    }
};

// The short scale that gives Channel::Scaled for every 16-bit word; none for
// a channel whose maximum passes 8 bits, or where no short scale is exact.
std::optional<ShortScale> FindShortScale(const Channel& channel) noexcept;

}  // namespace bmp
