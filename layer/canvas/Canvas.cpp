#include "canvas/Canvas.h"

#include <algorithm>
#include <cstring>

#include "canvas/detail/PendingBackground.h"
#include "canvas/detail/RowWriters.h"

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

// A clipped span of canvas pixels as surface pixels, both surfaces at
// `scale`: it ends where either surface does, inside a block if need be.
Span SurfaceSpan(const Span& span, std::int32_t scale, std::int64_t sourceSize, std::int64_t destSize) {
    const Span scaled{span.from * scale, span.to * scale, span.length * scale};
    return {scaled.from, scaled.to, std::min({scaled.length, sourceSize - scaled.from, destSize - scaled.to})};
}

// The surface pixels that a clipped span covers in the destination.
std::int64_t DestLength(const Span& span, std::int32_t scale, std::int64_t destSize) {
    return std::min(span.length * scale, destSize - span.to * scale);
}

// After a copy between surfaces at the same scale: where the source's edge
// cut its last blocks shorter than the destination's, the copied rectangle
// (`columns` x `rows` of the destination's pixels) grows to `width` x
// `height` by repeating its last column and row, so every block is whole.
void CompleteCutBlocks(const PixelSurface& to, const Span& columns, const Span& rows, std::int64_t width,
                       std::int64_t height) {
    Pixel* origin = to.bits + rows.to * to.stride + columns.to;
    for (std::int64_t row = 0; width > columns.length && row < rows.length; ++row) {
        Pixel* pixels = origin + row * to.stride;
        std::fill(pixels + columns.length, pixels + width, pixels[columns.length - 1]);
    }
    for (std::int64_t row = rows.length; row < height; ++row)
        std::memcpy(origin + row * to.stride, origin + (rows.length - 1) * to.stride,
                    static_cast<std::size_t>(width) * sizeof(Pixel));
}

// Pixel for pixel, between surfaces at the same scale.
void CopyPixels(const PixelSurface& to, const PixelSurface& from, const Span& columns, const Span& rows) {
    const Pixel* sourceRow = from.bits + rows.from * from.stride + columns.from;
    Pixel* destRow = to.bits + rows.to * to.stride + columns.to;
    const auto count = static_cast<std::size_t>(columns.length);
    if (from.bits != to.bits) {  // surfaces here are either the same or apart
        const canvas::Stores stores = canvas::StoresFor(to);
        for (std::int64_t row = 0; row < rows.length; ++row)
            canvas::CopyRow(destRow + row * to.stride, sourceRow + row * from.stride, count, stores);
        canvas::FinishStores(stores);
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

// Canvas pixels from a surface at `fromScale` (read at each block's top-left
// pixel) to another at `toScale` (written as whole blocks, cut at its edges).
void CopyBlocks(const PixelSurface& to, std::int32_t toScale, const PixelSurface& from, std::int32_t fromScale,
                const Span& columns, const Span& rows) {
    const std::int64_t destLeft = columns.to * toScale;
    const std::int64_t width = std::min(columns.length * toScale, std::int64_t{to.width} - destLeft);
    const canvas::Stores stores = canvas::StoresFor(to);
    for (std::int64_t row = 0; row < rows.length; ++row) {
        const std::int64_t destTop = (rows.to + row) * toScale;
        const canvas::BlockRows out{to.bits + destTop * to.stride + destLeft, to.stride,
                                    std::min<std::int64_t>(toScale, to.height - destTop), width};
        canvas::WriteBlocks(out, from.bits + (rows.from + row) * fromScale * from.stride + columns.from * fromScale,
                            fromScale, toScale, stores);
    }
    canvas::FinishStores(stores);
}

}  // namespace

TCanvas::TCanvas() : background_(std::make_unique<PendingBackground>()) {}

TCanvas::~TCanvas() = default;

void TCanvas::Bind(PixelSurface surface, std::int32_t scale) noexcept {
    Unbind();
    surface_ = surface;
    scale_ = std::max(scale, 1);
}

void TCanvas::BindErased(PixelSurface surface, Pixel background, std::int32_t scale) noexcept {
    Bind(surface, scale);
    background_->Start(surface, background, scale_);
}

void TCanvas::Unbind() noexcept {
    background_->FillAll();
    surface_ = {};
    scale_ = 1;
}

const PixelSurface& TCanvas::Surface() const noexcept {
    background_->FillAll();
    return surface_;
}

void TCanvas::CopyRect(const TRect& dest, const TCanvas& sourceCanvas, const TRect& source) {
    const PixelSurface& from = sourceCanvas.surface_;
    const PixelSurface& to = surface_;
    if (from.bits == nullptr || to.bits == nullptr) return;

    // Unequal sizes (never asked by the viewer) copy the common part, unscaled;
    // a negative size (a mirrored stretch) copies nothing.
    const std::int32_t fromScale = sourceCanvas.scale_, toScale = scale_;
    const std::int64_t fromWidth = BlocksCovering(from.width, fromScale),
                       fromHeight = BlocksCovering(from.height, fromScale);
    const Span columns = Clip({source.Left, dest.Left, std::min(dest.Width(), source.Width())}, fromWidth,
                              BlocksCovering(to.width, toScale));
    const Span rows = Clip({source.Top, dest.Top, std::min(dest.Height(), source.Height())}, fromHeight,
                           BlocksCovering(to.height, toScale));
    if (columns.length <= 0 || rows.length <= 0) return;
    // The source may be this very surface, or another still waiting for its background.
    sourceCanvas.background_->FillUnder(Placed(columns.from, rows.from, columns, rows));
    background_->Cover(Placed(columns.to, rows.to, columns, rows));

    if (fromScale == toScale) {
        const Span surfaceColumns = SurfaceSpan(columns, toScale, from.width, to.width);
        const Span surfaceRows = SurfaceSpan(rows, toScale, from.height, to.height);
        CopyPixels(to, from, surfaceColumns, surfaceRows);
        CompleteCutBlocks(to, surfaceColumns, surfaceRows, DestLength(columns, toScale, to.width),
                          DestLength(rows, toScale, to.height));
    } else {
        CopyBlocks(to, toScale, from, fromScale, columns, rows);
    }
}
