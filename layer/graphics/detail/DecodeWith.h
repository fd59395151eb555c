#pragma once

#include "BmpReader.h"
#include "Instructions.h"

namespace bmp {

// DecodeBmp with the conversions limited to `instructions`.
PixelBuffer DecodeBmpWith(ByteSource& source, const BmpLimits& limits, Instructions instructions);

}  // namespace bmp
