/*
 * Decodes a BMP in two stages: the headers through a small buffer, then the pixel data into a
 * picture allocated from their size, through a second reader if run-length coded, otherwise
 * straight from the source.
 */
#include "bmp/detail/DecodeWith.h"

#include <cerrno>

#include "base/Exceptions.h"
#include "bmp/detail/BmpHeader.h"
#include "bmp/detail/BufferedReader.h"
#include "bmp/detail/RunLength.h"

namespace bmp {

namespace {

// The headers need far less than the pixel data's stream buffer.
constexpr std::size_t kHeaderBufferBytes = std::size_t{64} << 10;

}  // namespace

PixelBuffer DecodeBmpWith(ByteSource& source, const BmpLimits& limits, cpu::Instructions instructions,
                          unsigned threads) {
    if (source.Length() == 0) return {};
    BufferedReader file(source, 0, source.Length(), kHeaderBufferBytes);
    const BmpInfo info = ReadBmpInfo(file);
    // Checked before allocating, and widened first: 65536 by 65536 is 2^32 pixels, too many for 32
    // bits.
    if (static_cast<std::uint64_t>(info.width) * static_cast<std::uint64_t>(info.height) > limits.maxPixels) {
        throw EOSError(ENOMEM);
    }
    PixelBuffer picture = PixelBuffer::Allocate(info.width, info.height);
    if (info.RunLength()) {
        // Its offsets count from the source's start, whatever `file` has consumed.
        BufferedReader data(source, info.pixelDataBegin, info.pixelDataEnd, kStreamBufferBytes);
        DecodeRunLength(data, info, instructions, picture);
    } else {
        DecodeUncompressed(source, info, instructions, threads, picture);
    }
    return picture;
}

}  // namespace bmp
