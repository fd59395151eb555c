#pragma once

#include <algorithm>
#include <cstdint>

// A rectangle in pixel coordinates; right and bottom are exclusive, so an
// empty rectangle has right == left or bottom == top.
struct TRect {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;

    // Edges are 32-bit and may have wrapped around, as a moving window's right
    // edge does past the largest column; the size is the wrapped difference,
    // so such a window keeps its width. Place it from Left in 64-bit arithmetic.
    constexpr std::int32_t Width() const noexcept { return WrappedDifference(Right, Left); }
    constexpr std::int32_t Height() const noexcept { return WrappedDifference(Bottom, Top); }

    friend constexpr bool operator==(const TRect&, const TRect&) = default;

    // Whether the two share a pixel; an empty rectangle shares none.
    friend constexpr bool Intersects(const TRect& a, const TRect& b) noexcept {
        return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
    }
    // The pixels the two share, for rectangles that intersect.
    friend constexpr TRect Intersected(const TRect& a, const TRect& b) noexcept {
        return {std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                std::min(a.Bottom, b.Bottom)};
    }

private:
    static constexpr std::int32_t WrappedDifference(std::int32_t to, std::int32_t from) noexcept {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(to) - static_cast<std::uint32_t>(from));
    }
};
