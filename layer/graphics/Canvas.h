#pragma once

#include <cstddef>
#include <cstdint>

#include "Rect.h"

// 32-bit pixels, 0xAARRGGBB in native byte order, rows top-down: the layout a
// toolkit draws without conversion. A canvas copies colour only; alpha is never shown.
using Pixel = std::uint32_t;

// Pixels a canvas draws on, owned by someone else (a bitmap, or a form's
// off-screen buffer during a paint).
struct PixelSurface {
    Pixel* bits = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::ptrdiff_t stride = 0;  // pixels from one row to the next
};

enum class TCopyMode { cmSrcCopy };

// A drawing surface. It draws on whatever surface its owner binds to it; an
// unbound canvas has no pixels and copies nothing.
class TCanvas {
public:
    TCopyMode CopyMode = TCopyMode::cmSrcCopy;

    // Copies the part of `source` (a rectangle of sourceCanvas) that lies inside
    // the source surface to the matching part of `dest`, pixel for pixel;
    // destination pixels with no source pixel keep what they had. Rectangles
    // of unequal size copy their common top-left part, unscaled.
    void CopyRect(const TRect& dest, const TCanvas& sourceCanvas, const TRect& source);

    void Bind(PixelSurface surface) noexcept { surface_ = surface; }
    void Unbind() noexcept { surface_ = {}; }
    const PixelSurface& Surface() const noexcept { return surface_; }

private:
    PixelSurface surface_;
};
