#pragma once

#include <array>
#include <cstdint>

#include "bmp/detail/BufferedReader.h"
#include "pixels/Pixel.h"

namespace bmp {

// What a BMP file's headers, colour masks and colour table say, checked.
struct BmpInfo {
    enum class Coding { Plain, BitFields, Rle8, Rle4 };

    bool RunLength() const noexcept { return coding == Coding::Rle8 || coding == Coding::Rle4; }

    std::int32_t width = 0;
    std::int64_t height = 0;  // rows, positive; up to 2^31 for a stored height of INT32_MIN
    bool topDown = false;
    std::uint16_t bitsPerPixel = 0;
    Coding coding = Coding::Plain;
    std::uint32_t redMask = 0;  // for 16 and 32 bits; defaults where the file gives none
    std::uint32_t greenMask = 0;
    std::uint32_t blueMask = 0;
    // The colour table as pixels; entries the file does not give are black.
    std::array<Pixel, 256> palette{};
    std::uint64_t rowBytes = 0;        // stored row size, padded to 4 bytes
    std::uint64_t pixelDataBegin = 0;  // file offset of the pixel data
    std::uint64_t pixelDataEnd = 0;    // no further than the file's end
};

// Reads everything before the pixel data of a file that is not empty. Throws
// EReadError where the file ends before it, EInvalidGraphic for headers it does not take.
BmpInfo ReadBmpInfo(BufferedReader& file);

}  // namespace bmp
