#pragma once

#include <cstdint>
#include <limits>

#include "ByteSource.h"
#include "PixelBuffer.h"

struct BmpLimits {
    // Pictures of more pixels are refused like those the machine's memory
    // cannot hold (EOSError ENOMEM); the fuzzer sets a bound here.
    std::uint64_t maxPixels = std::numeric_limits<std::uint64_t>::max();
};

// Decodes a whole BMP file. An empty source gives an empty picture. Throws
// EReadError, EInvalidGraphic or EOSError as ReadBmpInfo and
// PixelBuffer::Allocate describe; pixel data shorter than the header says is
// read as far as it goes, whole pixels only, the rest staying zero.
PixelBuffer DecodeBmp(ByteSource& source, const BmpLimits& limits = {});
