#pragma once

#include "bmp/BmpLimits.h"
#include "bmp/ByteSource.h"
#include "bmp/detail/Uncompressed.h"
#include "cpu/Instructions.h"
#include "pixels/PixelBuffer.h"

namespace bmp {

// DecodeBmp with the conversions limited to `instructions`, on `threads`
// (kAutomaticThreads: as many as pay for the picture's size).
PixelBuffer DecodeBmpWith(ByteSource& source, const BmpLimits& limits, cpu::Instructions instructions,
                          unsigned threads = kAutomaticThreads);

}  // namespace bmp
