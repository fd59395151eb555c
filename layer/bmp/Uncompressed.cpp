#include "bmp/detail/Uncompressed.h"

#include <sched.h>

#include <algorithm>
#include <thread>

#include "bmp/detail/BufferedReader.h"
#include "bmp/detail/PixelConverter.h"
#include "bmp/detail/SharedWork.h"

namespace bmp {

namespace {

// A thread for every this many pixels: below it, starting and scheduling a
// thread costs more than it saves on a busy machine.
constexpr std::uint64_t kPixelsPerThread = std::uint64_t{1} << 22;

// More threads than this do not pay: the load is then bound by the memory's
// bandwidth and the kernel's handing out of fresh pages.
constexpr unsigned kMaxThreads = 8;

// The rows a thread takes at a time come to about this many stored bytes:
// few enough pieces that taking one costs nothing, enough that a thread the
// machine slows down leaves its share to the others.
constexpr std::uint64_t kPieceBytes = std::uint64_t{4} << 20;

unsigned AvailableProcessors() noexcept {
    cpu_set_t processors;
    CPU_ZERO(&processors);
    if (sched_getaffinity(0, sizeof processors, &processors) == 0) return std::max(1, CPU_COUNT(&processors));
    return std::max(1u, std::thread::hardware_concurrency());
}

// Stored rows [first, last), whose bytes `data` begins with. Stops at the
// end of the data, after its last whole pixel.
void DecodeRows(BufferedReader& data, const BmpInfo& info, const PixelConverter& format, std::uint64_t first,
                std::uint64_t last, PixelBuffer& picture) {
    const std::uint64_t width = static_cast<std::uint64_t>(info.width);
    // The most pixels converted at once: whole groups that fit the buffer.
    const std::uint64_t chunkPixels =
        std::max<std::uint64_t>(1, data.Capacity() / format.GroupBytes() * format.PixelsPerGroup());
    for (std::uint64_t row = first; row < last; ++row) {
        const std::uint64_t y = info.topDown ? row : static_cast<std::uint64_t>(info.height) - 1 - row;
        Pixel* out = picture.Row(static_cast<std::int32_t>(y));
        std::uint64_t consumed = 0;
        for (std::uint64_t x = 0; x < width;) {
            const std::uint64_t pixels = std::min(width - x, chunkPixels);
            const std::uint64_t groups = (pixels + format.PixelsPerGroup() - 1) / format.PixelsPerGroup();
            const std::span<const std::uint8_t> stored =
                data.Peek(static_cast<std::size_t>(groups * format.GroupBytes()));
            const std::uint64_t present =
                std::min<std::uint64_t>(pixels, stored.size() / format.GroupBytes() * format.PixelsPerGroup());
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

unsigned AutomaticThreads(std::uint64_t pixels) noexcept {
    const std::uint64_t useful = std::max<std::uint64_t>(1, pixels / kPixelsPerThread);
    return static_cast<unsigned>(std::min<std::uint64_t>(useful, std::min(kMaxThreads, AvailableProcessors())));
}

void DecodeUncompressed(ByteSource& source, const BmpInfo& info, cpu::Instructions instructions, unsigned threads,
                        PixelBuffer& picture) {
    const PixelConverter format(info, instructions);  // read-only from here on: the threads share it
    const std::uint64_t rows = static_cast<std::uint64_t>(info.height);
    if (threads == kAutomaticThreads) {
        threads = AutomaticThreads(static_cast<std::uint64_t>(info.width) * static_cast<std::uint64_t>(info.height));
    }
    if (threads <= 1) {
        BufferedReader data(source, info.pixelDataBegin, info.pixelDataEnd, kStreamBufferBytes);
        DecodeRows(data, info, format, 0, rows, picture);
        return;
    }
    // Pieces of whole rows, no larger than an equal share of them. A piece
    // that starts past the data's end reads nothing and leaves its rows zero,
    // as the one thread would.
    const std::uint64_t rowsPerPiece =
        std::clamp<std::uint64_t>(kPieceBytes / info.rowBytes, 1, (rows + threads - 1) / threads);
    const std::uint64_t pieces = (rows + rowsPerPiece - 1) / rowsPerPiece;
    SharedWork work(pieces);
    work.Run(static_cast<unsigned>(std::min<std::uint64_t>(threads, pieces)), [&] {
        BufferedReader data(source, info.pixelDataBegin, info.pixelDataEnd, kStreamBufferBytes);
        while (const std::optional<std::uint64_t> piece = work.Next()) {
            const std::uint64_t first = *piece * rowsPerPiece;
            const std::uint64_t last = std::min(rows, first + rowsPerPiece);
            data.Restart(info.pixelDataBegin + first * info.rowBytes,
                         std::min(info.pixelDataEnd, info.pixelDataBegin + last * info.rowBytes));
            DecodeRows(data, info, format, first, last, picture);
        }
    });
}

}  // namespace bmp
