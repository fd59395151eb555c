#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bmp/detail/BmpHeader.h"
#include "bmp/detail/Channels.h"
#include "cpu/Instructions.h"
#include "pixels/Pixel.h"

namespace bmp {

// Turns stored pixels of one format (uncompressed or bit fields) into
// picture pixels, 0xFFRRGGBB.
//
// Stored pixels come in groups: one byte for 1, 4 and 8 bits (8, 2 or 1
// pixels), one pixel's bytes for 16, 24 and 32 bits. A conversion starts at
// a group's first pixel.
class PixelConverter {
public:
    PixelConverter(const BmpInfo& info, cpu::Instructions instructions);

    std::size_t GroupBytes() const noexcept { return groupBytes_; }
    std::size_t PixelsPerGroup() const noexcept { return pixelsPerGroup_; }

    // Converts `count` pixels from `stored` into `out`.
    void Convert(const std::uint8_t* stored, std::size_t count, Pixel* out) const noexcept {
        convert_(*this, stored, count, out);
    }

private:
    using Converter = void (*)(const PixelConverter&, const std::uint8_t*, std::size_t, Pixel*);
    // Builds the tables the format needs and picks its converter.
    Converter ConverterFor(const BmpInfo& info);

    cpu::Instructions instructions_;
    std::size_t groupBytes_;
    std::size_t pixelsPerGroup_;
    std::array<ShortScale, 3> scales_{};  // 16 bits, where each channel has one
    std::vector<Pixel> unitColours_;      // up to 8 bits: the pixels of each stored unit of indices
    std::array<Pixel, 256> palette_{};    // 4 and 8 bits, for the vector conversions
    std::vector<Pixel> wordColours_;      // 16 bits otherwise, large pictures: the pixel for each stored word
    std::uint32_t masks_[3];              // red, green, blue
    Converter convert_;                   // last: ConverterFor fills the tables above as it picks it

    friend struct Conversions;
};

}  // namespace bmp
