#pragma once

#include <cstdint>

#include "bmp/ByteSource.h"
#include "bmp/detail/BmpHeader.h"
#include "cpu/Instructions.h"
#include "pixels/PixelBuffer.h"

namespace bmp {

// Threads chosen by the picture's size and the processors this process may
// run on; tests give a number instead, to compare one thread with several.
inline constexpr unsigned kAutomaticThreads = 0;

// The threads that uncompressed or bit-field data of a picture of `pixels`
// pixels is decoded on where the reader chooses (kAutomaticThreads).
unsigned AutomaticThreads(std::uint64_t pixels) noexcept;

// Decodes uncompressed or bit-field data into a fresh (zeroed) `picture`,
// each thread through a buffer of its own; data that ends early leaves the
// rest zero. Throws EReadError, once every thread has stopped, when the source cannot be read.
void DecodeUncompressed(ByteSource& source, const BmpInfo& info, cpu::Instructions instructions, unsigned threads,
                        PixelBuffer& picture);

}  // namespace bmp
