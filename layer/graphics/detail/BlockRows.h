#pragma once

#include <cstddef>
#include <cstdint>

#include "Pixel.h"

// The row loops of a canvas copy, between surfaces that do not overlap.

// `count` pixels from `from` to `to`.
void CopyRow(Pixel* to, const Pixel* from, std::size_t count) noexcept;

// One canvas row shown in blocks: every `step`th pixel of `from`, each
// written `scale` times across and down, into `rows` rows of `to` (`stride`
// pixels apart), each `width` pixels long, so the last block may be cut.
struct BlockRows {
    Pixel* to;
    std::ptrdiff_t stride;
    std::int64_t rows;
    std::int64_t width;
};
void WriteBlocks(const BlockRows& out, const Pixel* from, std::int32_t step, std::int32_t scale) noexcept;
