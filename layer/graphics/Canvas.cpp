#include "Canvas.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// One axis of a copy: `length` pixels from `from` in the source to `to` in the
// destination, clipped to both surfaces. 64-bit, so wrapped edges cannot overflow.
struct Span {
    std::int64_t from;
    std::int64_t to;
    std::int64_t length;
};

Span Clip(Span span, std::int64_t sourceSize, std::int64_t destSize) {
    const std::int64_t skip = std::max({std::int64_t{0}, -span.from, -span.to});
    span.from += skip;
    span.to += skip;
    span.length = std::min({span.length - skip, sourceSize - span.from, destSize - span.to});
    return span;
}

// A clipped copy's rectangle with its top-left corner at (left, top); once
// clipped, it lies inside a surface and fits 32 bits.
TRect Placed(std::int64_t left, std::int64_t top, const Span& columns, const Span& rows) {
    return {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
            static_cast<std::int32_t>(left + columns.length), static_cast<std::int32_t>(top + rows.length)};
}

// One row between surfaces that do not overlap. For rows of a few kilobytes,
// as a frame's are, memcpy takes the processor's string move, which some
// processors run up to a tenth slower than plain 16-byte moves, a cache line a step.
void CopyRow(Pixel* to, const Pixel* from, std::size_t count) noexcept {
#if defined(__SSE2__)
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const auto* source = reinterpret_cast<const __m128i*>(from + i);
        auto* dest = reinterpret_cast<__m128i*>(to + i);
        const __m128i a = _mm_loadu_si128(source), b = _mm_loadu_si128(source + 1);
        const __m128i c = _mm_loadu_si128(source + 2), d = _mm_loadu_si128(source + 3);
        _mm_storeu_si128(dest, a);
        _mm_storeu_si128(dest + 1, b);
        _mm_storeu_si128(dest + 2, c);
        _mm_storeu_si128(dest + 3, d);
    }
    std::memcpy(to + i, from + i, (count - i) * sizeof(Pixel));
#else
    std::memcpy(to, from, count * sizeof(Pixel));
#endif
}

}  // namespace

void TCanvas::Bind(PixelSurface surface) noexcept {
    Unbind();
    surface_ = surface;
}

void TCanvas::BindErased(PixelSurface surface, Pixel background) noexcept {
    Bind(surface);
    background_.Start(surface, background);
}

void TCanvas::Unbind() noexcept {
    background_.FillAll();
    surface_ = {};
}

const PixelSurface& TCanvas::Surface() const noexcept {
    background_.FillAll();
    return surface_;
}

void TCanvas::CopyRect(const TRect& dest, const TCanvas& sourceCanvas, const TRect& source) {
    const PixelSurface& from = sourceCanvas.surface_;
    const PixelSurface& to = surface_;
    if (from.bits == nullptr || to.bits == nullptr) return;

    // Unequal sizes (never asked by the viewer) copy the common part, unscaled;
    // a negative size (a mirrored stretch) copies nothing.
    const Span columns = Clip({source.Left, dest.Left, std::min(dest.Width(), source.Width())}, from.width, to.width);
    const Span rows = Clip({source.Top, dest.Top, std::min(dest.Height(), source.Height())}, from.height, to.height);
    if (columns.length <= 0 || rows.length <= 0) return;
    // The source may be this very surface, or another still waiting for its background.
    sourceCanvas.background_.FillUnder(Placed(columns.from, rows.from, columns, rows));
    background_.Cover(Placed(columns.to, rows.to, columns, rows));

    const Pixel* sourceRow = from.bits + rows.from * from.stride + columns.from;
    Pixel* destRow = to.bits + rows.to * to.stride + columns.to;
    const auto count = static_cast<std::size_t>(columns.length);
    if (from.bits != to.bits) {  // surfaces here are either the same or apart
        for (std::int64_t row = 0; row < rows.length; ++row)
            CopyRow(destRow + row * to.stride, sourceRow + row * from.stride, count);
        return;
    }
    // A surface copied onto itself: from the bottom row up when the copy goes
    // down, so that no source row is overwritten before it is read.
    const bool bottomUp = rows.to > rows.from;
    for (std::int64_t i = 0; i < rows.length; ++i) {
        const std::int64_t row = bottomUp ? rows.length - 1 - i : i;
        std::memmove(destRow + row * to.stride, sourceRow + row * from.stride, count * sizeof(Pixel));
    }
}
