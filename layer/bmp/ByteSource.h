#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Bytes of known length that can be read at any offset: an open file, or a
// block of memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;

    virtual std::uint64_t Length() const noexcept = 0;

    // Copies up to destination.size() bytes from `offset` and returns how many
    // it copied: fewer only where the bytes end. Throws EReadError when the
    // bytes cannot be read. Several threads may call it at once.
    virtual std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> destination) = 0;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) noexcept : bytes_(bytes) {}

    std::uint64_t Length() const noexcept override { return bytes_.size(); }
    std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> destination) override;

private:
    std::span<const std::uint8_t> bytes_;
};
