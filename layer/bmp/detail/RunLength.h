#pragma once

#include "bmp/detail/BmpHeader.h"
#include "bmp/detail/BufferedReader.h"
#include "cpu/Instructions.h"
#include "pixels/PixelBuffer.h"

namespace bmp {

// Decodes RLE8 or RLE4 pixel data from `data` into `picture`, a fresh
// (zeroed) picture (rows stored bottom-up). Runs and deltas that reach past
// a row or the picture are clipped; pixels the data skips (by a delta, an
// end of line or the end of the bitmap) take colour-table entry 0; where the
// data ends early, the rest of the picture stays zero.
void DecodeRunLength(BufferedReader& data, const BmpInfo& info, cpu::Instructions instructions, PixelBuffer& picture);

}  // namespace bmp
