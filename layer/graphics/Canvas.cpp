#include "Canvas.h"

#include <algorithm>
#include <cstring>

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

    // A surface copied onto itself goes from the bottom row up when the copy
    // goes down, so that no source row is overwritten before it is read.
    const Pixel* sourceRow = from.bits + rows.from * from.stride + columns.from;
    Pixel* destRow = to.bits + rows.to * to.stride + columns.to;
    const std::size_t rowBytes = static_cast<std::size_t>(columns.length) * sizeof(Pixel);
    const bool bottomUp = from.bits == to.bits && rows.to > rows.from;
    for (std::int64_t i = 0; i < rows.length; ++i) {
        const std::int64_t row = bottomUp ? rows.length - 1 - i : i;
        std::memmove(destRow + row * to.stride, sourceRow + row * from.stride, rowBytes);
    }
}
