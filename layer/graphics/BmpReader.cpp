#include "BmpReader.h"

#include <algorithm>
#include <cerrno>

#include "BmpHeader.h"
#include "BufferedReader.h"
#include "DecodeWith.h"
#include "Exceptions.h"
#include "PixelRows.h"
#include "RunLength.h"

namespace {

// Each reader streams through a buffer of this size, so that a load needs
// little memory beyond the picture itself. The headers need far less.
constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
constexpr std::size_t kHeaderBufferBytes = std::size_t{64} << 10;

// Uncompressed or bit-field pixel data, row by row in stored order. Stops at
// the end of the data, after its last whole pixel.
void DecodeUncompressed(ByteSource& source, const bmp::BmpInfo& info, bmp::Instructions instructions,
                        PixelBuffer& picture) {
    bmp::BufferedReader data(source, info.pixelDataBegin, info.pixelDataEnd, kBufferBytes);
    const bmp::PixelRows format(info, instructions);
    const std::uint64_t width = static_cast<std::uint64_t>(info.width);
    // The most pixels converted at once: whole groups that fit the buffer.
    const std::uint64_t chunkPixels =
        std::max<std::uint64_t>(1, data.Capacity() / format.GroupBytes() * format.PixelsPerGroup());
    for (std::int64_t row = 0; row < info.height; ++row) {
        const std::int64_t y = info.topDown ? row : info.height - 1 - row;
        Pixel* out = picture.Row(static_cast<std::int32_t>(y));
        std::uint64_t consumed = 0;
        for (std::uint64_t x = 0; x < width;) {
            const std::uint64_t pixels = std::min(width - x, chunkPixels);
            const std::uint64_t groups = (pixels + format.PixelsPerGroup() - 1) / format.PixelsPerGroup();
            const std::span<const std::uint8_t> stored =
                data.Peek(static_cast<std::size_t>(groups * format.GroupBytes()));
            const std::uint64_t present =
                std::min(pixels, stored.size() / format.GroupBytes() * format.PixelsPerGroup());
            format.Convert(stored.data(), static_cast<std::size_t>(present), out + x);
            if (present < pixels) return;  // the data ends here
            data.Skip(stored.size());
            consumed += stored.size();
            x += pixels;
        }
        data.Skip(info.rowBytes - consumed);  // the row's padding
    }
}

}  // namespace

PixelBuffer DecodeBmp(ByteSource& source, const BmpLimits& limits) {
    return bmp::DecodeBmpWith(source, limits, bmp::Instructions::Fastest);
}

PixelBuffer bmp::DecodeBmpWith(ByteSource& source, const BmpLimits& limits, Instructions instructions) {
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
        DecodeUncompressed(source, info, instructions, picture);
    }
    return picture;
}
