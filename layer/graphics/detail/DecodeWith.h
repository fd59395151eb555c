#pragma once

#include "BmpReader.h"
#include "Instructions.h"

namespace bmp {

// How many threads the conversion of uncompressed and bit-field rows may
// spread over: automatic picks them by the picture's size and the
// processors this process may run on; a number is taken as it is, for tests
// that compare one thread with several. Run-length data always takes one.
inline constexpr unsigned kAutomaticThreads = 0;

// DecodeBmp with the conversions limited to `instructions`, on `threads`.
PixelBuffer DecodeBmpWith(ByteSource& source, const BmpLimits& limits, Instructions instructions,
                          unsigned threads = kAutomaticThreads);

}  // namespace bmp
