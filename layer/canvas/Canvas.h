#pragma once

#include <cstdint>
#include <memory>

#include "base/Rect.h"
#include "pixels/Pixel.h"

class PendingBackground;

// A drawing surface. It draws on whatever surface its owner binds to it; an
// unbound canvas has no pixels and copies nothing.
//
// A surface bound erased shows the background colour wherever nothing is
// drawn on it, but the colour is written only there: opaque copies are
// written over no background, and the rest is filled in when the surface is
// unbound, or under a drawing or a read before that needs it.
class TCanvas {
public:
    TCanvas();
    ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    // Copies the part of `source` (a rectangle of sourceCanvas) that lies inside
    // the source surface to the matching part of `dest`, canvas pixel for
    // canvas pixel, each read at its block's top-left surface pixel;
    // destination pixels with no source pixel keep what they had. Rectangles
    // of unequal size copy their common top-left part, unscaled.
    void CopyRect(const TRect& dest, const TCanvas& sourceCanvas, const TRect& source);

    // Binds `surface` as it is, or as if erased with `background`. Bound at a
    // scale above 1, as a screen at 200 % is at 2, each canvas pixel is a
    // scale x scale block of the surface's pixels; the canvas then counts
    // the surface's size divided by the scale, rounded up, and its last
    // blocks are cut at the surface's edges. Coordinates are canvas pixels.
    void Bind(PixelSurface surface, std::int32_t scale = 1) noexcept;
    void BindErased(PixelSurface surface, Pixel background, std::int32_t scale = 1) noexcept;
    // Completes the surface's background and lets it go.
    void Unbind() noexcept;
    // The bound surface, its background complete.
    const PixelSurface& Surface() const noexcept;

private:
    PixelSurface surface_;
    std::int32_t scale_ = 1;
    // Filling it in changes no pixel that the canvas shows, so const reads
    // may. Never null.
    std::unique_ptr<PendingBackground> background_;
};
