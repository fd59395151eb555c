#pragma once

#include <cstddef>
#include <cstdint>

// 32-bit pixels, 0xAARRGGBB in native byte order, rows top-down: the layout a
// toolkit draws without conversion. A canvas copies colour only; alpha is never shown.
using Pixel = std::uint32_t;

// Decoded pixels and the form's background are opaque, so that every
// backing store format shows them alike.
inline constexpr Pixel kOpaque = 0xFF000000;

// An opaque pixel of 8-bit channels.
constexpr Pixel OpaquePixel(std::uint32_t red, std::uint32_t green, std::uint32_t blue) noexcept {
    return kOpaque | red << 16 | green << 8 | blue;
}

// How many blocks of `scale` pixels it takes to cover `pixels` pixels, the
// last block perhaps cut: a surface's size as a canvas bound at that scale counts it.
constexpr std::int64_t BlocksCovering(std::int64_t pixels, std::int32_t scale) noexcept {
    return (pixels + scale - 1) / scale;
}

// Pixels that someone else owns (a bitmap, or a form's off-screen buffer
// during a paint), as a decoder writes them and a canvas draws on them.
struct PixelSurface {
    Pixel* bits = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::ptrdiff_t stride = 0;  // pixels from one row to the next
};
