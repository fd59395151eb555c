#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "bmp/ByteSource.h"

namespace bmp {

// The buffer that the pixel data streams through, one for each thread that
// reads it, so that a load needs little memory beyond the picture itself.
inline constexpr std::size_t kStreamBufferBytes = std::size_t{1} << 20;

// Reads a range of a source front to back through a buffer of bounded size.
class BufferedReader {
public:
    // Reads [begin, end) of `source`; the buffer holds at most `capacity`
    // bytes, and no more than the range.
    BufferedReader(ByteSource& source, std::uint64_t begin, std::uint64_t end, std::size_t capacity);

    std::uint64_t Position() const noexcept { return position_; }
    std::uint64_t Remaining() const noexcept { return end_ - position_; }
    std::size_t Capacity() const noexcept { return capacity_; }

    // Reads [begin, end) of the same source from here on, through the same
    // buffer: whatever it held is dropped.
    void Restart(std::uint64_t begin, std::uint64_t end) noexcept {
        position_ = begin;
        end_ = std::max(begin, end);
        head_ = tail_ = 0;
    }

    // The next min(count, Capacity()) bytes, or fewer where the range or the
    // source ends. They stay valid until the next call.
    std::span<const std::uint8_t> Peek(std::size_t count) {
        if (tail_ - head_ >= count) return {buffer_.get() + head_, count};  // the usual case, kept inline
        return Refill(count);
    }
    // The next `count` bytes (at most Capacity()); throws EReadError when
    // they are not all there.
    std::span<const std::uint8_t> ReadExact(std::size_t count);
    void Skip(std::uint64_t count) noexcept {
        if (count <= tail_ - head_) {  // within the buffer: the usual case, kept inline
            head_ += static_cast<std::size_t>(count);
            position_ += count;
            return;
        }
        SkipPastBuffer(count);
    }

private:
    std::span<const std::uint8_t> Refill(std::size_t count);
    void SkipPastBuffer(std::uint64_t count) noexcept;

    ByteSource& source_;
    std::uint64_t position_;  // of the first unread byte
    std::uint64_t end_;
    std::size_t capacity_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t head_ = 0;  // buffer_[head_, tail_) holds the bytes from position_ on
    std::size_t tail_ = 0;
};

}  // namespace bmp
