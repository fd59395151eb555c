#pragma once

#include <array>
#include <cstddef>

#include "base/Rect.h"
#include "pixels/Pixel.h"

// The part of a surface that is to show a background colour but has not been
// written yet. A paint that starts by erasing its surface starts with all of
// it pending; an opaque copy takes its rectangle out, since it will write
// every pixel there; any other drawing, and any read of the surface, has the
// background filled in under it first; the rest is filled when the paint ends.
// So each pixel is written once, with the background only where nothing else goes.
//
// Areas are clipped to the surface. The pending part is a few disjoint
// rectangles; when copies cut it into more than it holds, the background is
// filled in at once under all of it, which is always correct.
class PendingBackground {
public:
    // All of `surface` pending, to be filled with `colour`. Areas are given in
    // blocks of `scale` x `scale` of its pixels, as a canvas bound at that scale counts them.
    void Start(const PixelSurface& surface, Pixel colour, std::int32_t scale = 1) noexcept;

    // Every pixel of `area` is about to be written opaquely: no longer pending.
    void Cover(const TRect& area) noexcept;
    // `area` is about to be read, or drawn on in a way that keeps what lies
    // beneath: the background goes there first.
    void FillUnder(const TRect& area) noexcept;
    // The background goes wherever it is still pending; nothing is afterwards.
    void FillAll() noexcept;

private:
    static constexpr std::size_t kCapacity = 16;

    void Fill(const TRect& area) const noexcept;

    PixelSurface surface_;
    Pixel colour_ = 0;
    std::int32_t scale_ = 1;
    std::array<TRect, kCapacity> areas_{};  // disjoint, none empty
    std::size_t count_ = 0;
};
