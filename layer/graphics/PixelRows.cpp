/*
 * Turns stored BMP pixels into opaque 32-bit ones, a run of `count` at a time. The constructor
 * picks one converter by bit depth, masks and amount of pixel data, then prepares what that
 * converter reads from the object: the palette, the masks or a table of colours. Converters are
 * static functions that take the PixelRows as an argument, so the choice is made once and not for
 * every pixel.
 */
#include "PixelRows.h"

#include <cstring>

namespace bmp {

namespace {

constexpr Pixel kOpaque = 0xFF000000;

// A colour channel given by a mask, scaled to 8 bits with rounding; a zero
// mask gives 0.
struct Channel {
    explicit Channel(std::uint32_t mask) noexcept
        : shift(mask == 0 ? 0 : __builtin_ctz(mask)), maximum(mask >> shift), mask(mask) {}

    std::uint32_t Scaled(std::uint32_t stored) const noexcept {
        if (maximum == 0) return 0;
        const std::uint64_t value = (stored & mask) >> shift;  // at most `maximum`, even for a mask with holes
        // For a 5-bit channel, maximum is 31: stored 16 gives (4080 + 15) / 31 = 132, and 31 gives
        // 255. The product needs 64 bits, since a wide mask would overflow 32.
        return static_cast<std::uint32_t>((value * 255 + maximum / 2) / maximum);
    }

    // Declared before `maximum`, whose initialiser reads it.
    int shift;
    std::uint32_t maximum;
    std::uint32_t mask;
};

Pixel FromMasks(std::uint32_t stored, const Channel& r, const Channel& g, const Channel& b) noexcept {
    return kOpaque | r.Scaled(stored) << 16 | g.Scaled(stored) << 8 | b.Scaled(stored);
}

std::uint32_t Load32(const std::uint8_t* bytes) noexcept {
    std::uint32_t word;
    std::memcpy(&word, bytes, 4);
    return word;  // little-endian, as the file stores it
}

// A table of every 16-bit word's pixel pays where the file holds more
// pixels than the table has entries.
bool UsesWordTable(const BmpInfo& info) noexcept { return (info.pixelDataEnd - info.pixelDataBegin) / 2 > (1u << 16); }

// True where the masks match the layout of Pixel, so that a stored word needs only its alpha set.
bool IsPlainRgb(const std::uint32_t masks[3]) noexcept {
    return masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF;
}

}  // namespace

struct PixelConverters {
    template <int Bits>
    static void Indexed(const PixelRows& rows, const std::uint8_t* stored, std::size_t count, Pixel* out) {
        constexpr int kPerByte = 8 / Bits;
        constexpr unsigned kIndexMask = (1u << Bits) - 1;
        for (std::size_t i = 0; i < count; ++i) {
            // The leftmost pixel sits in the highest bits: with 4 bits, pixel 0 is shifted by 4
            // and pixel 1 by 0.
            const unsigned shift = 8 - Bits * (1 + i % kPerByte);
            out[i] = rows.palette_[(stored[i / kPerByte] >> shift) & kIndexMask];
        }
    }

    // Any 16-bit word is a valid index, as the constructor gives the table 65536 entries whenever
    // it picks this converter.
    static void Words16(const PixelRows& rows, const std::uint8_t* stored, std::size_t count, Pixel* out) {
        for (std::size_t i = 0; i < count; ++i) out[i] = rows.wordColours_[stored[2 * i] | stored[2 * i + 1] << 8];
    }

    static void Masked16(const PixelRows& rows, const std::uint8_t* stored, std::size_t count, Pixel* out) {
        const Channel r(rows.masks_[0]), g(rows.masks_[1]), b(rows.masks_[2]);
        for (std::size_t i = 0; i < count; ++i) out[i] = FromMasks(stored[2 * i] | stored[2 * i + 1] << 8, r, g, b);
    }

    // Four pixels from three little-endian words: B0 G0 R0 B1 | G1 R1 B2 G2 | R2 B3 G3 R3.
    static void Rgb24(const PixelRows&, const std::uint8_t* stored, std::size_t count, Pixel* out) {
        std::size_t i = 0;
        for (; i + 4 <= count; i += 4, stored += 12) {
            const std::uint32_t w0 = Load32(stored), w1 = Load32(stored + 4), w2 = Load32(stored + 8);
            out[i] = kOpaque | (w0 & 0xFFFFFF);
            // Pixel 1 straddles two words: its blue is the top byte of w0, its green and red the
            // low half of w1.
            out[i + 1] = kOpaque | w0 >> 24 | (w1 & 0xFFFF) << 8;
            out[i + 2] = kOpaque | w1 >> 16 | (w2 & 0xFF) << 16;
            out[i + 3] = kOpaque | w2 >> 8;
        }
        // The last one to three pixels go by single bytes, since a 4-byte load could read past the
        // end of the row.
        for (; i < count; ++i, stored += 3) {
            out[i] = kOpaque | std::uint32_t{stored[2]} << 16 | std::uint32_t{stored[1]} << 8 | stored[0];
        }
    }

    static void Plain32(const PixelRows&, const std::uint8_t* stored, std::size_t count, Pixel* out) {
        for (std::size_t i = 0; i < count; ++i) out[i] = kOpaque | (Load32(stored + 4 * i) & 0xFFFFFF);
    }

    static void Masked32(const PixelRows& rows, const std::uint8_t* stored, std::size_t count, Pixel* out) {
        const Channel r(rows.masks_[0]), g(rows.masks_[1]), b(rows.masks_[2]);
        for (std::size_t i = 0; i < count; ++i) out[i] = FromMasks(Load32(stored + 4 * i), r, g, b);
    }
};

PixelRows::PixelRows(const BmpInfo& info)
    : groupBytes_(info.bitsPerPixel < 8 ? 1 : info.bitsPerPixel / 8),
      pixelsPerGroup_(info.bitsPerPixel < 8 ? 8 / info.bitsPerPixel : 1),
      convert_(ConverterFor(info)),
      palette_(info.palette),
      masks_{info.redMask, info.greenMask, info.blueMask} {
    if (convert_ == PixelConverters::Words16) {
        const Channel r(info.redMask), g(info.greenMask), b(info.blueMask);
        wordColours_.resize(1 << 16);
        for (std::uint32_t word = 0; word < wordColours_.size(); ++word) wordColours_[word] = FromMasks(word, r, g, b);
    }
}

PixelRows::Converter PixelRows::ConverterFor(const BmpInfo& info) {
    switch (info.bitsPerPixel) {
        case 1: return PixelConverters::Indexed<1>;
        case 4: return PixelConverters::Indexed<4>;
        case 8: return PixelConverters::Indexed<8>;
        case 16: return UsesWordTable(info) ? PixelConverters::Words16 : PixelConverters::Masked16;
        case 24: return PixelConverters::Rgb24;
        default: {
            const std::uint32_t masks[3] = {info.redMask, info.greenMask, info.blueMask};
            return IsPlainRgb(masks) ? PixelConverters::Plain32 : PixelConverters::Masked32;
        }
    }
}

}  // namespace bmp
