#pragma once

#include <cstddef>
#include <cstdint>

#include "pixels/Pixel.h"

namespace canvas {

// The row loops of a canvas's drawing, between surfaces that do not overlap.

// How a drawing writes a surface: through the cache, or past it straight to
// memory. A frame larger than the last-level cache is all evicted before the
// display server reads it, so the cache gains nothing from holding it, and
// stores that stream past it skip reading every line in first. Fills and
// blocks take them; copies of whole rows go through the C library's copy,
// which costs less still.
enum class Stores { Cached, Streamed };

// Streamed for surfaces of kStreamedBytes and more, such as a 3840 x 2160 frame.
inline constexpr std::size_t kStreamedBytes = std::size_t{16} << 20;
Stores StoresFor(const PixelSurface& surface) noexcept;
// After a drawing's streamed stores: they reach memory before anything that follows.
void FinishStores(Stores stores) noexcept;

// `count` pixels from `from` to `to`.
void CopyRow(Pixel* to, const Pixel* from, std::size_t count, Stores stores) noexcept;
// `count` pixels of `colour` from `to` on.
void FillRow(Pixel* to, Pixel colour, std::size_t count, Stores stores) noexcept;

// One canvas row shown in blocks: every `step`th pixel of `from`, each
// written `scale` times across and down, into `rows` rows of `to` (`stride`
// pixels apart), each `width` pixels long, so the last block may be cut.
struct BlockRows {
    Pixel* to;
    std::ptrdiff_t stride;
    std::int64_t rows;
    std::int64_t width;
};
void WriteBlocks(const BlockRows& out, const Pixel* from, std::int32_t step, std::int32_t scale,
                 Stores stores) noexcept;

}  // namespace canvas
