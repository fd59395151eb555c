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

}  // namespace

void TCanvas::CopyRect(const TRect& dest, const TCanvas& sourceCanvas, const TRect& source) {
    const PixelSurface& from = sourceCanvas.surface_;
    const PixelSurface& to = surface_;
    if (from.bits == nullptr || to.bits == nullptr) return;

    // Unequal sizes (never asked by the viewer) copy the common part, unscaled;
    // a negative size (a mirrored stretch) copies nothing.
    const Span columns = Clip({source.Left, dest.Left, std::min(dest.Width(), source.Width())}, from.width, to.width);
    const Span rows = Clip({source.Top, dest.Top, std::min(dest.Height(), source.Height())}, from.height, to.height);
    if (columns.length <= 0 || rows.length <= 0) return;

    const std::size_t rowBytes = static_cast<std::size_t>(columns.length) * sizeof(Pixel);
    for (std::int64_t row = 0; row < rows.length; ++row) {
        const Pixel* sourceRow = from.bits + (rows.from + row) * from.stride + columns.from;
        Pixel* destRow = to.bits + (rows.to + row) * to.stride + columns.to;
        std::memmove(destRow, sourceRow, rowBytes);
    }
}
