/*
 * Moves a client-wide strip along the picture's columns; offset and right edge wrap at 32 bits
 * instead of overflowing.
 */
#include "ScrollRules.h"

void ScrollRules::Tick() const noexcept { offset_ = WrappingAdd(offset_, step_); }

// From offset 0, a tick with step -5 gives an 800-wide client left -5 and right 795.
TRect ScrollRules::SourceWindow(std::int32_t clientWidth, std::int32_t clientHeight) const noexcept {
    return TRect{offset_, 0, WrappingAdd(offset_, clientWidth), clientHeight};
}

TRect ScrollRules::ClientRect(std::int32_t clientWidth, std::int32_t clientHeight) noexcept {
    return TRect{0, 0, clientWidth, clientHeight};
}

std::int32_t ScrollRules::WrappingAdd(std::int32_t a, std::int32_t b) noexcept {
    // Unsigned arithmetic wraps by definition; converting back is modular since C++20.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
