#include "BmpReader.h"

#include <cerrno>

#include "BmpHeader.h"
#include "BufferedReader.h"
#include "DecodeWith.h"
#include "Exceptions.h"
#include "RunLength.h"
#include "Uncompressed.h"

namespace {

// The run-length data streams through a buffer of this size, so that a load
// needs little memory beyond the picture itself. The headers need far less.
constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
constexpr std::size_t kHeaderBufferBytes = std::size_t{64} << 10;

}  // namespace

PixelBuffer DecodeBmp(ByteSource& source, const BmpLimits& limits) {
    return bmp::DecodeBmpWith(source, limits, bmp::Instructions::Fastest);
}

PixelBuffer bmp::DecodeBmpWith(ByteSource& source, const BmpLimits& limits, Instructions instructions,
                               unsigned threads) {
    if (source.Length() == 0) return {};
    bmp::BufferedReader file(source, 0, source.Length(), kHeaderBufferBytes);
    const bmp::BmpInfo info = bmp::ReadBmpInfo(file);
    if (static_cast<std::uint64_t>(info.width) * static_cast<std::uint64_t>(info.height) > limits.maxPixels) {
        throw EOSError(ENOMEM);
    }
    PixelBuffer picture = PixelBuffer::Allocate(info.width, info.height);
    if (info.coding == bmp::BmpInfo::Coding::Rle8 || info.coding == bmp::BmpInfo::Coding::Rle4) {
        bmp::BufferedReader data(source, info.pixelDataBegin, info.pixelDataEnd, kBufferBytes);
        bmp::DecodeRunLength(data, info, instructions, picture);
    } else {
        bmp::DecodeUncompressed(source, info, instructions, threads, picture);
    }
    return picture;
}
