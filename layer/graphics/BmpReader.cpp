#include "BmpReader.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "BmpHeader.h"
#include "Exceptions.h"
#include "PixelRows.h"
#include "RunLength.h"

namespace {

// Each reader streams through a buffer of this size, so that a load needs
// little memory beyond the picture itself. The headers need far less.
constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
constexpr std::size_t kHeaderBufferBytes = std::size_t{64} << 10;
// Large uncompressed pictures are decoded in bands of rows, side by side;
// a band is never smaller than this.
constexpr std::uint64_t kMinBandBytes = std::uint64_t{8} << 20;
constexpr unsigned kMaxBands = 8;

// Stored rows [firstRow, endRow) of uncompressed or bit-field pixel data.
// Stops at the end of the data, after its last whole pixel.
void DecodeRows(ByteSource& source, const BmpInfo& info, const PixelRows& format, std::int64_t firstRow,
                std::int64_t endRow, PixelBuffer& picture) {
    const std::uint64_t begin = info.pixelDataBegin + static_cast<std::uint64_t>(firstRow) * info.rowBytes;
    const std::uint64_t end = std::min(info.pixelDataEnd, begin + static_cast<std::uint64_t>(endRow - firstRow) * info.rowBytes);
    if (begin >= end) return;
    BufferedReader data(source, begin, end, kBufferBytes);
    const std::uint64_t width = static_cast<std::uint64_t>(info.width);
    // The most pixels converted at once: whole groups that fit the buffer.
    const std::uint64_t chunkPixels =
        std::max<std::uint64_t>(1, data.Capacity() / format.GroupBytes() * format.PixelsPerGroup());
    for (std::int64_t row = firstRow; row < endRow; ++row) {
        const std::int64_t y = info.topDown ? row : info.height - 1 - row;
        Pixel* out = picture.Row(static_cast<std::int32_t>(y));
        std::uint64_t consumed = 0;
        for (std::uint64_t x = 0; x < width;) {
            const std::uint64_t pixels = std::min(width - x, chunkPixels);
            const std::uint64_t groups = (pixels + format.PixelsPerGroup() - 1) / format.PixelsPerGroup();
            const std::span<const std::uint8_t> stored = data.Peek(static_cast<std::size_t>(groups * format.GroupBytes()));
            const std::uint64_t present = std::min(pixels, stored.size() / format.GroupBytes() * format.PixelsPerGroup());
            format.Convert(stored.data(), static_cast<std::size_t>(present), out + x);
            if (present < pixels) return;  // the data ends here
            data.Skip(stored.size());
            consumed += stored.size();
            x += pixels;
        }
        data.Skip(info.rowBytes - consumed);  // the row's padding
    }
}

// Splits the rows into bands decoded by threads of their own; small
// pictures are decoded on the calling thread.
void DecodeUncompressed(ByteSource& source, const BmpInfo& info, PixelBuffer& picture) {
    const PixelRows format(info);
    const std::uint64_t dataBytes = info.pixelDataEnd - info.pixelDataBegin;
    const std::uint64_t processors = std::max(1u, std::thread::hardware_concurrency());
    const std::uint64_t bandCount = std::max<std::uint64_t>(
        1, std::min<std::uint64_t>({dataBytes / kMinBandBytes, processors, kMaxBands, static_cast<std::uint64_t>(info.height)}));
    if (bandCount == 1) {
        DecodeRows(source, info, format, 0, info.height, picture);
        return;
    }
    const std::int64_t rowsPerBand = (info.height + static_cast<std::int64_t>(bandCount) - 1) /
                                     static_cast<std::int64_t>(bandCount);
    std::vector<std::exception_ptr> failures(bandCount);
    const auto decodeBand = [&](std::uint64_t band) {
        const std::int64_t first = static_cast<std::int64_t>(band) * rowsPerBand;
        try {
            DecodeRows(source, info, format, first, std::min(info.height, first + rowsPerBand), picture);
        } catch (...) {
            failures[band] = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> bands;
        for (std::uint64_t band = 0; band < bandCount; ++band) {
            try {
                bands.emplace_back(decodeBand, band);
            } catch (const std::system_error&) {
                decodeBand(band);  // no thread to be had: this one does the band
            }
        }
    }  // joins the bands
    for (const std::exception_ptr& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
}

}  // namespace

PixelBuffer DecodeBmp(ByteSource& source, const BmpLimits& limits) {
    if (source.Length() == 0) return {};
    BufferedReader file(source, 0, source.Length(), kHeaderBufferBytes);
    const BmpInfo info = ReadBmpInfo(file);
    if (static_cast<std::uint64_t>(info.width) * static_cast<std::uint64_t>(info.height) > limits.maxPixels) {
        throw EOSError(ENOMEM);
    }
    PixelBuffer picture = PixelBuffer::Allocate(info.width, info.height);
    if (info.coding == BmpInfo::Coding::Rle8 || info.coding == BmpInfo::Coding::Rle4) {
        BufferedReader data(source, info.pixelDataBegin, info.pixelDataEnd, kBufferBytes);
        DecodeRunLength(data, info, picture);
    } else {
        DecodeUncompressed(source, info, picture);
    }
    return picture;
}
