#pragma once

#include "BmpLimits.h"
#include "ByteSource.h"
#include "Instructions.h"
#include "PixelBuffer.h"
#include "Uncompressed.h"

namespace bmp {

// DecodeBmp with the conversions limited to `instructions`, on `threads`
// (kAutomaticThreads: as many as pay for the picture's size).
PixelBuffer DecodeBmpWith(ByteSource& source, const BmpLimits& limits, Instructions instructions,
                          unsigned threads = kAutomaticThreads);

}  // namespace bmp
