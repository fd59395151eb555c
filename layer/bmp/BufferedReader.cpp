/*
 * Gives successive views of one byte range of a source through a sliding buffer. The unread bytes
 * lie from head_ to tail_, and position_ is the source offset of the byte at head_.
 */
#include "bmp/detail/BufferedReader.h"

#include <algorithm>
#include <cstring>

#include "bmp/detail/LoadErrors.h"

namespace bmp {

// A begin past end makes an empty range: 60 and 50 give end_ 60 and capacity_ 0.
BufferedReader::BufferedReader(ByteSource& source, std::uint64_t begin, std::uint64_t end, std::size_t capacity)
    : source_(source),
      position_(begin),
      end_(std::max(begin, end)),
      capacity_(static_cast<std::size_t>(std::min<std::uint64_t>(capacity, end_ - begin))),
      buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(capacity_)) {}

// May move the buffered bytes, so spans returned earlier no longer hold.
std::span<const std::uint8_t> BufferedReader::Refill(std::size_t count) {
    count = std::min(count, capacity_);
    if (tail_ - head_ < count) {
        std::memmove(buffer_.get(), buffer_.get() + head_, tail_ - head_);
        tail_ -= head_;
        head_ = 0;
        // Fill the whole buffer: fewer, larger reads.
        while (tail_ < count) {
            const std::uint64_t next = position_ + tail_;
            const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(capacity_ - tail_, end_ - next));
            if (room == 0) break;
            const std::size_t got = source_.ReadAt(next, {buffer_.get() + tail_, room});
            if (got == 0) break;
            tail_ += got;
        }
    }
    return {buffer_.get() + head_, std::min(count, tail_ - head_)};
}

std::span<const std::uint8_t> BufferedReader::ReadExact(std::size_t count) {
    const std::span<const std::uint8_t> bytes = Peek(count);
    // Thrown before Skip, so a failed read consumes nothing.
    if (bytes.size() < count) ThrowReadError();
    Skip(count);
    return bytes;
}

void BufferedReader::SkipPastBuffer(std::uint64_t count) noexcept {
    head_ = tail_ = 0;  // the next Peek reads from the new position
    // Clamped to end_, so that the subtractions from end_ cannot wrap.
    position_ += std::min(count, end_ - position_);
}

}  // namespace bmp
