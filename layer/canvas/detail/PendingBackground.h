#pragma once

#include <array>
#include <cstddef>

#include "base/Rect.h"
#include "pixels/Pixel.h"

// The part of a surface that is to show a background colour but has not been
// written yet, so that each pixel is written once: opaque copies take their
// rectangles out, and the rest is filled in under other drawings and reads,
// or at the paint's end. A few disjoint rectangles; cut into more, it is all filled at once.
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
