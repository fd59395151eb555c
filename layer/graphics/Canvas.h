#pragma once

#include <cstdint>

#include "Pixel.h"
#include "Rect.h"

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
