#include "FloorProbe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "PixelBuffer.h"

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
        struct stat status {};
        if (fstat(fd_, &status) != 0) throw std::runtime_error("cannot stat the file");
        return static_cast<std::uint64_t>(status.st_size);
    }
    // Up to `count` bytes at the current position; 0 at the end.
    std::size_t Read(std::uint8_t* into, std::size_t count) {
        const ssize_t got = read(fd_, into, count);
        if (got < 0) throw std::runtime_error("cannot read the file");
        return static_cast<std::size_t>(got);
    }

private:
    int fd_;
};

}  // namespace

LoadedPicture LoadFloorProbe(const char* path) {
    static PixelBuffer kept;  // lives until the process ends, as a loaded picture does
    File file(path);
    const std::uint64_t fileBytes = file.Size();
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kBufferBytes);
    std::size_t got = file.Read(buffer.get(), kBufferBytes);
    if (got < 26) throw std::runtime_error("not a BMP file with a 40-byte header");
    // The size from the information header, as a loader must learn it.
    const std::int32_t width = LoadI32(buffer.get() + 18);
    const std::int32_t height = std::abs(LoadI32(buffer.get() + 22));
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
