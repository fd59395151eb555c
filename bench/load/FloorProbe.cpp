#include "FloorProbe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bmp/detail/Uncompressed.h"
#include "pixels/PixelBuffer.h"

namespace {

constexpr std::size_t kBufferBytes = std::size_t{1} << 20;

std::int32_t LoadI32(const std::uint8_t* bytes) {
    return static_cast<std::int32_t>(std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                                     std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24);
}

class File {
public:
    explicit File(const char* path) : fd_(open(path, O_RDONLY | O_CLOEXEC)) {
        if (fd_ < 0) throw std::runtime_error(std::string("cannot open ") + path);
    }
    ~File() { close(fd_); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    std::uint64_t Size() const {
        struct stat status = {};
        if (fstat(fd_, &status) != 0) throw std::runtime_error("cannot stat the file");
        return static_cast<std::uint64_t>(status.st_size);
    }
    // Up to `count` bytes at the current position; 0 at the end.
    std::size_t Read(std::uint8_t* into, std::size_t count) {
        const ssize_t got = read(fd_, into, count);
        if (got < 0) throw std::runtime_error("cannot read the file");
        return static_cast<std::size_t>(got);
    }
    // Up to `count` bytes at `offset`; 0 at the end. Any thread may call it.
    std::size_t ReadAt(std::uint64_t offset, std::uint8_t* into, std::size_t count) {
        const ssize_t got = pread(fd_, into, count, static_cast<off_t>(offset));
        if (got < 0) throw std::runtime_error("cannot read the file");
        return static_cast<std::size_t>(got);
    }

private:
    int fd_;
};

struct PictureSize {
    std::int32_t width;
    std::int32_t height;
};

// The size from the information header, as a loader must learn it.
PictureSize SizeFromHeader(const std::uint8_t* bytes, std::size_t got) {
    if (got < 26) throw std::runtime_error("not a BMP file with a 40-byte header");
    return {LoadI32(bytes + 18), std::abs(LoadI32(bytes + 22))};
}

// Rows of the picture in each piece of the threaded probe: about this many bytes of the file.
constexpr std::uint64_t kPieceBytes = std::uint64_t{4} << 20;

}  // namespace

LoadedPicture LoadFloorProbe(const char* path) {
    static PixelBuffer kept;  // lives until the process ends, as a loaded picture does
    File file(path);
    const std::uint64_t fileBytes = file.Size();
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kBufferBytes);
    std::size_t got = file.Read(buffer.get(), kBufferBytes);
    const auto [width, height] = SizeFromHeader(buffer.get(), got);
    kept = PixelBuffer::Allocate(width, height);

    // The rows are written as the file is read, each chunk its share of them.
    std::uint64_t read = 0;
    std::int32_t written = 0;
    for (; got > 0; got = file.Read(buffer.get(), kBufferBytes)) {
        read += got;
        const auto due = static_cast<std::int32_t>(std::min<std::uint64_t>(height, height * read / fileBytes));
        for (; written < due; ++written) std::fill_n(kept.Row(written), width, Pixel{0xFF000000});
    }
    for (; written < height; ++written) std::fill_n(kept.Row(written), width, Pixel{0xFF000000});
    return {kept.Width(), kept.Height(), 4};
}

LoadedPicture LoadThreadedFloorProbe(const char* path) {
    static PixelBuffer kept;  // lives until the process ends, as a loaded picture does
    File file(path);
    const std::uint64_t fileBytes = file.Size();
    std::uint8_t header[26];
    const auto [width, height] = SizeFromHeader(header, file.ReadAt(0, header, sizeof header));
    kept = PixelBuffer::Allocate(width, height);

    // Pieces as the reader cuts them: no larger than an equal share of the rows.
    const std::uint64_t rows = static_cast<std::uint64_t>(height);
    const unsigned threads = bmp::AutomaticThreads(rows * static_cast<std::uint64_t>(width));
    const std::uint64_t rowsPerPiece = std::clamp<std::uint64_t>(
        kPieceBytes * rows / std::max<std::uint64_t>(fileBytes, 1), 1, (rows + threads - 1) / threads);
    const std::uint64_t pieces = (rows + rowsPerPiece - 1) / rowsPerPiece;
    std::atomic<std::uint64_t> nextPiece{0};
    const auto work = [&] {
        const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kBufferBytes);
        for (std::uint64_t piece; (piece = nextPiece.fetch_add(1)) < pieces;) {
            const std::uint64_t first = piece * rowsPerPiece, last = std::min(rows, first + rowsPerPiece);
            const std::uint64_t begin = fileBytes * first / rows, end = fileBytes * last / rows;
            std::uint64_t written = first;
            for (std::uint64_t offset = begin; offset < end;) {
                const std::size_t got =
                    file.ReadAt(offset, buffer.get(),
                                static_cast<std::size_t>(std::min<std::uint64_t>(kBufferBytes, end - offset)));
                if (got == 0) break;
                offset += got;
                const std::uint64_t due = first + (last - first) * (offset - begin) / (end - begin);
                for (; written < due; ++written)
                    std::fill_n(kept.Row(static_cast<std::int32_t>(written)), width, Pixel{0xFF000000});
            }
            for (; written < last; ++written)
                std::fill_n(kept.Row(static_cast<std::int32_t>(written)), width, Pixel{0xFF000000});
        }
    };
    {
        std::vector<std::jthread> helpers;
        for (unsigned thread = 1; thread < std::min<std::uint64_t>(threads, pieces); ++thread)
            helpers.emplace_back(work);
        work();
    }
    return {kept.Width(), kept.Height(), 4};
}
