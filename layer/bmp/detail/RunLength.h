#pragma once

#include "bmp/detail/BmpHeader.h"
#include "bmp/detail/BufferedReader.h"
#include "cpu/Instructions.h"
#include "pixels/PixelBuffer.h"

namespace bmp {

// Decodes RLE8 or RLE4 data into a fresh (zeroed) `picture`: runs and deltas
// clipped to it, skipped pixels colour-table entry 0, the rest zero where the data ends early.
void DecodeRunLength(BufferedReader& data, const BmpInfo& info, cpu::Instructions instructions, PixelBuffer& picture);

}  // namespace bmp
