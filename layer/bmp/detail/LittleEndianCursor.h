#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "bmp/detail/LittleEndian.h"
#include "bmp/detail/LoadErrors.h"

namespace bmp {

// Reads fields front to back from bytes in memory, such as a header that
// BufferedReader::ReadExact handed out whole. BMP files store every number
// least significant byte first, as the conversions' loads read them. Reading
// past the bytes throws EReadError, as a file ending there would.
class LittleEndianCursor {
public:
    explicit LittleEndianCursor(std::span<const std::uint8_t> bytes) noexcept : bytes_(bytes) {}

    std::uint8_t U8() { return Take(1)[0]; }
    std::uint16_t U16() { return Load16(Take(2).data()); }
    std::uint32_t U32() { return Load32(Take(4).data()); }
    // Stored in two's complement.
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
    void Skip(std::size_t count) { Take(count); }

private:
    std::span<const std::uint8_t> Take(std::size_t count) {
        if (count > bytes_.size()) ThrowReadError();
        const std::span<const std::uint8_t> taken = bytes_.first(count);
        bytes_ = bytes_.subspan(count);
        return taken;
    }

    std::span<const std::uint8_t> bytes_;
};

}  // namespace bmp
