#pragma once

#include <cstdint>

#include "bmp/ByteSource.h"
#include "bmp/detail/BmpHeader.h"
#include "cpu/Instructions.h"
#include "pixels/PixelBuffer.h"

namespace bmp {

// How many threads the conversion of uncompressed and bit-field rows may
// spread over: automatic picks them by the picture's size and the
// processors this process may run on; a number is taken as it is, for tests
// that compare one thread with several. Run-length data always takes one.
inline constexpr unsigned kAutomaticThreads = 0;

// The threads that uncompressed or bit-field data of a picture of `pixels`
// pixels is decoded on where the reader chooses (kAutomaticThreads).
unsigned AutomaticThreads(std::uint64_t pixels) noexcept;

// Decodes uncompressed or bit-field pixel data from `source` into `picture`,
// a fresh (zeroed) picture, on `threads` threads (kAutomaticThreads: as many
// as pay for the picture's size), each reading its share of the rows through
// a bounded buffer of its own. Where the data ends early, it is read as far
// as it goes, whole pixels only, and the rest stays zero. Throws EReadError
// when the source cannot be read, once every thread has stopped.
void DecodeUncompressed(ByteSource& source, const BmpInfo& info, cpu::Instructions instructions, unsigned threads,
                        PixelBuffer& picture);

}  // namespace bmp
