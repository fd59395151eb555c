/*
 * Serves reads from a block of memory, clipped at its end.
 */
#include "bmp/ByteSource.h"

#include <algorithm>
#include <cstring>

std::size_t MemorySource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> destination) {
    // Also keeps the subtraction below from wrapping around.
    if (offset >= bytes_.size() || destination.empty()) return 0;
    const std::size_t count = std::min<std::uint64_t>(destination.size(), bytes_.size() - offset);
    std::memcpy(destination.data(), bytes_.data() + offset, count);
    return count;
}
