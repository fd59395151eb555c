#pragma once

#include <cstdint>
#include <memory>

#include "base/Rect.h"
#include "pixels/Pixel.h"

class PendingBackground;

// A drawing surface, on whatever surface its owner binds to it; unbound, it
// has no pixels and copies nothing. A surface bound erased gets its
// background only where nothing is drawn, so that each pixel is written once.
class TCanvas {
public:
    TCanvas();
    ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    // Copies the part of `source` inside sourceCanvas's surface to the matching
    // part of `dest`, canvas pixel for canvas pixel (each read at its block's
    // top-left); unequal sizes copy their common top-left part, and pixels
    // with no source keep theirs.
    void CopyRect(const TRect& dest, const TCanvas& sourceCanvas, const TRect& source);

    // Binds `surface` as it is, or as if erased with `background`. At scale 2
    // (a screen at 200 %) a canvas pixel is a 2 x 2 block of the surface's,
    // the last blocks cut at its edges; coordinates are canvas pixels.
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
