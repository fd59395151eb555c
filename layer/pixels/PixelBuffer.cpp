#include "pixels/PixelBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <utility>

#include "base/Exceptions.h"

namespace {

// Large pictures get transparent huge pages: one page fault per 2 MiB
// instead of per 4 KiB, which a load of a large picture spends most of its
// time on otherwise.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t PageSize() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

std::uint64_t PhysicalMemoryBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

// The pixels' bytes, with room left in std::size_t for the block that holds
// them: whole pages, and a huge page more to align it.
std::uint64_t CheckedByteCount(std::int64_t width, std::int64_t height) {
    constexpr std::int64_t kMaxDimension = std::numeric_limits<std::int32_t>::max();
    if (width < 1 || height < 1 || width > kMaxDimension || height > kMaxDimension) throw EOSError(ENOMEM);
    std::uint64_t bytes = 0;
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), &bytes) ||
        __builtin_mul_overflow(bytes, sizeof(Pixel), &bytes) || bytes > PhysicalMemoryBytes() ||
        bytes > std::numeric_limits<std::size_t>::max() - kHugePage - PageSize()) {
        throw EOSError(ENOMEM);
    }
    return bytes;
}

// The system maps and unmaps whole pages only.
std::size_t WholePages(std::size_t bytes) {
    const std::size_t page = PageSize();
    return (bytes + page - 1) / page * page;
}

// Whether the system took back `bytes` (whole pages) from `start`.
bool Unmapped(std::uintptr_t start, std::size_t bytes) {
    return bytes == 0 || munmap(reinterpret_cast<void*>(start), bytes) == 0;
}

// Anonymous memory reads as zero until written. Large blocks are aligned to
// a huge page, so that the whole block can be backed by huge pages: mapped
// with a huge page of room, whose ends before and after the block are given
// back. The block is whole pages; `mappedBytes` says how many bytes.
void* MapZeroed(std::size_t bytes, std::size_t& mappedBytes) {
    const std::size_t block = WholePages(bytes);
    const bool huge = bytes >= kHugePage;
    const std::size_t roomBytes = huge ? block + kHugePage : block;
    void* room = mmap(nullptr, roomBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room == MAP_FAILED) throw EOSError(errno);
    const auto start = reinterpret_cast<std::uintptr_t>(room);
    const std::uintptr_t aligned = huge ? (start + kHugePage - 1) & ~(kHugePage - 1) : start;
    const std::size_t head = aligned - start;
    if (!Unmapped(start, head) || !Unmapped(aligned + block, roomBytes - head - block)) {
        const int error = errno;
        munmap(room, roomBytes);  // what is left of it
        throw EOSError(error);
    }
    if (huge) madvise(reinterpret_cast<void*>(aligned), block, MADV_HUGEPAGE);  // a hint: fine if refused
    mappedBytes = block;
    return reinterpret_cast<void*>(aligned);
}

}  // namespace

PixelBuffer PixelBuffer::Allocate(std::int64_t width, std::int64_t height) {
    const std::uint64_t bytes = CheckedByteCount(width, height);
    PixelBuffer buffer;
    buffer.bits_ = static_cast<Pixel*>(MapZeroed(static_cast<std::size_t>(bytes), buffer.mappedBytes_));
    buffer.width_ = static_cast<std::int32_t>(width);
    buffer.height_ = static_cast<std::int32_t>(height);
    return buffer;
}

PixelBuffer::PixelBuffer(PixelBuffer&& other) noexcept
    : bits_(std::exchange(other.bits_, nullptr)),
      mappedBytes_(std::exchange(other.mappedBytes_, 0)),
      width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)) {}

PixelBuffer& PixelBuffer::operator=(PixelBuffer&& other) noexcept {
    if (this != &other) {
        Release();
        bits_ = std::exchange(other.bits_, nullptr);
        mappedBytes_ = std::exchange(other.mappedBytes_, 0);
        width_ = std::exchange(other.width_, 0);
        height_ = std::exchange(other.height_, 0);
    }
    return *this;
}

PixelBuffer::~PixelBuffer() { Release(); }

// The block is whole pages from a page's start, so the system refuses it only
// if this buffer's own account of it is wrong.
void PixelBuffer::Release() noexcept {
    if (bits_ != nullptr) {
        [[maybe_unused]] const int unmapped = munmap(bits_, mappedBytes_);
        assert(unmapped == 0);
    }
    bits_ = nullptr;
    mappedBytes_ = 0;
    width_ = 0;
    height_ = 0;
}
