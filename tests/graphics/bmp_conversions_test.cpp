// How the reader's bulk conversions meet the end of a row and the end of the
// data: rows of every width, rows cut short inside a byte or a pixel, every
// 16-bit word under masks of every shape, and runs and absolute blocks of
// every length, near a row's end and far from it, in short and long streams.

#include <gtest/gtest.h>

#include <bit>

#include "Fixtures.h"

namespace {

using namespace bmpwriter;

Pixel Opaque(std::uint32_t rgb) { return 0xFF000000u | rgb; }

// A channel's stored value scaled to 8 bits, rounded: what the reader shows.
std::uint32_t Scaled(std::uint32_t word, std::uint32_t mask) {
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const std::uint64_t maximum = mask >> shift, value = (word & mask) >> shift;
    return static_cast<std::uint32_t>((value * 255 + maximum / 2) / maximum);
}

Pixel ShownWithMasks(std::uint32_t word, const ColourMasks& m) {
    return Opaque(Scaled(word, m.red) << 16 | Scaled(word, m.green) << 8 | Scaled(word, m.blue));
}

std::uint32_t Noise(std::int64_t x, std::int64_t y) {
    return static_cast<std::uint32_t>((x * 0x9E3779B1u) ^ (y * 0x85EBCA77u) ^ (x * y * 31)) * 0x27D4EB2Fu >> 7;
}

// A format as the file stores it, and whether the picture holds enough data
// for the paths that pay only on large pictures (tables of every pair of
// 8-bit indices and of every 16-bit word).
struct Format {
    std::string name;
    std::uint16_t bits;
    Compression compression = Compression::Rgb;
    ColourMasks masks{};
    bool large = false;
};

void PrintTo(const Format& f, std::ostream* out) { *out << f.name; }

std::vector<std::uint32_t> PaletteFor(std::uint16_t bits) {
    std::vector<std::uint32_t> palette;
    for (std::uint32_t i = 0; bits <= 8 && i < (1u << bits); ++i) palette.push_back(Noise(i, 7) & 0xFFFFFF);
    return palette;
}

BmpLayout LayoutOf(const Format& f, std::int32_t width, std::int32_t height) {
    return {.width = width,
            .height = height,
            .bitsPerPixel = f.bits,
            .compression = f.compression,
            .palette = PaletteFor(f.bits),
            .masks = f.masks};
}

std::uint32_t StoredAt(const Format& f, std::int64_t x, std::int64_t y) {
    return f.bits == 32 ? Noise(x, y) : Noise(x, y) & ((std::uint64_t{1} << f.bits) - 1);
}

Pixel Shown(const Format& f, const BmpLayout& layout, std::uint32_t stored) {
    if (f.bits <= 8) return Opaque(layout.palette[stored]);
    if (f.bits == 16) {
        const ColourMasks m = f.compression == Compression::BitFields ? f.masks : ColourMasks{0x7C00, 0x03E0, 0x001F};
        return ShownWithMasks(stored, m);
    }
    if (f.bits == 32 && f.compression == Compression::BitFields) return ShownWithMasks(stored, f.masks);
    return Opaque(stored & 0xFFFFFF);
}

std::uint64_t RowBytes(const Format& f, std::int32_t width) { return (std::uint64_t{f.bits} * width + 31) / 32 * 4; }

// Rows for a picture of that width: a few, or enough that the pixel data
// passes 256 KiB.
std::int32_t RowsFor(const Format& f, std::int32_t width) {
    return f.large ? static_cast<std::int32_t>((std::uint64_t{1} << 18) / RowBytes(f, width) + 2) : 3;
}

std::vector<std::uint8_t> EncodeNoise(const Format& f, const BmpLayout& layout) {
    return Encode(layout, [&](std::int32_t row, std::span<std::uint32_t> values) {
        for (std::size_t x = 0; x < values.size(); ++x) values[x] = StoredAt(f, static_cast<std::int64_t>(x), row);
    });
}

std::vector<Format> Formats() {
    const auto fields = Compression::BitFields;
    const ColourMasks m565{0xF800, 0x07E0, 0x001F}, m10{0xFFC0, 0x003F, 0};
    return {
        {"1bit", 1},
        {"4bit", 4},
        {"8bit", 8},
        {"8bit_large", 8, Compression::Rgb, {}, true},
        {"16bit_555", 16},
        {"16bit_565", 16, fields, m565},
        {"16bit_10bit_channel", 16, fields, m10},
        {"16bit_10bit_channel_large", 16, fields, m10, true},
        {"24bit", 24},
        {"32bit", 32},
        {"32bit_10_10_10", 32, fields, {0x3FF00000, 0x000FFC00, 0x000003FF}},
    };
}

class EveryWidth : public testing::TestWithParam<Format> {};

// Widths up to 33 leave every remainder of a byte of 1-bit indices, of a
// pair of 8-bit ones and of the groups of 4, 8, 16 and 32 pixels that the
// conversions take a step; 63 to 129 do so after one and two steps of 64
// pixels, the 8 bytes of 1-bit indices that the lookup takes at once. Large
// pictures, of many rows, take widths up to 9, 16 and 17: two steps of 8
// pixels through the table of pairs of 8-bit indices.
std::vector<std::int32_t> WidthsFor(const Format& f) {
    std::vector<std::int32_t> widths;
    for (std::int32_t width = 1; width <= (f.large ? 9 : 33); ++width) widths.push_back(width);
    const std::vector<std::int32_t> longer =
        f.large ? std::vector<std::int32_t>{16, 17} : std::vector<std::int32_t>{63, 64, 65, 127, 128, 129};
    widths.insert(widths.end(), longer.begin(), longer.end());
    return widths;
}

TEST_P(EveryWidth, RowsShowTheirPixels) {
    const Format& f = GetParam();
    for (const std::int32_t width : WidthsFor(f)) {
        const std::int32_t height = RowsFor(f, width);
        const BmpLayout layout = LayoutOf(f, width, height);
        std::vector<Pixel> expected;
        for (std::int32_t y = 0; y < height; ++y) {
            for (std::int32_t x = 0; x < width; ++x) expected.push_back(Shown(f, layout, StoredAt(f, x, y)));
        }
        ASSERT_EQ(PixelsOf(Decode(EncodeNoise(f, layout))), expected) << "width " << width;
    }
}

INSTANTIATE_TEST_SUITE_P(Bmp, EveryWidth, testing::ValuesIn(Formats()),
                         [](const auto& info) { return info.param.name; });

class CutShort : public testing::TestWithParam<Format> {};

// Data that ends inside the top row (the last stored) shows that row's
// whole pixels, as the whole file shows them, and leaves the rest zero.
TEST_P(CutShort, RowsKeepTheirWholePixels) {
    const Format& f = GetParam();
    const std::int32_t width = 37;
    const std::int32_t height = RowsFor(f, width);
    const BmpLayout layout = LayoutOf(f, width, height);
    const std::vector<std::uint8_t> whole = EncodeNoise(f, layout);
    const std::vector<Pixel> shown = PixelsOf(Decode(whole));
    const std::uint64_t rowBytes = RowBytes(f, width);
    const std::uint64_t topRowStart = whole.size() - rowBytes;
    for (std::uint64_t kept = 0; kept < rowBytes; ++kept) {
        BmpLayout cut = layout;
        cut.truncated = topRowStart + kept;
        std::vector<Pixel> expected = shown;
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint64_t pixelEnd = f.bits < 8 ? x * f.bits / 8 + 1 : (x + 1) * std::uint64_t{f.bits} / 8;
            if (pixelEnd > kept) expected[static_cast<std::size_t>(x)] = 0;
        }
        ASSERT_EQ(PixelsOf(Decode(EncodeNoise(f, cut))), expected) << kept << " bytes of the top row";
    }
}

INSTANTIATE_TEST_SUITE_P(Bmp, CutShort, testing::ValuesIn(Formats()), [](const auto& info) { return info.param.name; });

// Masks of every shape: those whose channels convert by arithmetic on eight
// words at once, and those that need a table of every word (on large
// pictures) or the exact scaling per pixel (on small ones).
struct MaskCase {
    std::string name;
    ColourMasks masks;
};

void PrintTo(const MaskCase& c, std::ostream* out) { *out << c.name; }

class EverySixteenBitWord : public testing::TestWithParam<MaskCase> {};

TEST_P(EverySixteenBitWord, ShowsItsScaledChannels) {
    const ColourMasks& masks = GetParam().masks;
    std::vector<Pixel> expected;
    for (std::uint32_t word = 0; word < (1u << 16); ++word) expected.push_back(ShownWithMasks(word, masks));
    for (const std::int32_t rows : {1, 2}) {  // of 64 Ki pixels: the table pays from the second on
        const BmpLayout layout{.width = 1 << 16,
                               .height = rows,
                               .bitsPerPixel = 16,
                               .compression = Compression::BitFields,
                               .masks = masks};
        const PixelBuffer picture = Decode(Encode(layout, [](std::int32_t, std::span<std::uint32_t> values) {
            for (std::size_t x = 0; x < values.size(); ++x) values[x] = static_cast<std::uint32_t>(x);
        }));
        for (std::int32_t y = 0; y < rows; ++y) {
            EXPECT_EQ(std::vector<Pixel>(picture.Row(y), picture.Row(y) + picture.Width()), expected)
                << rows << " rows, row " << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bmp, EverySixteenBitWord,
    testing::Values(MaskCase{"565", {0xF800, 0x07E0, 0x001F}},
                    MaskCase{"555_with_a_spare_top_bit", {0x7C00, 0x03E0, 0x001F}},
                    MaskCase{"444", {0x0F00, 0x00F0, 0x000F}}, MaskCase{"single_bits", {0x8000, 0x0100, 0x0001}},
                    MaskCase{"8_4_4", {0xFF00, 0x00F0, 0x000F}}, MaskCase{"7_bits_and_1", {0xFE00, 0x0100, 0x00FF}},
                    MaskCase{"holes", {0x0005, 0x00A0, 0x5000}}, MaskCase{"zero_green", {0xF800, 0, 0x001F}},
                    MaskCase{"above_16_bits", {0x1F800, 0xFF0000, 0x001F}}, MaskCase{"10_bits", {0xFFC0, 0x003F, 0}},
                    MaskCase{"wide_with_holes", {0xF0F0, 0x0F00, 0x000F}}),
    [](const auto& info) { return info.param.name; });

// Runs and absolute blocks of every length up to 80 on the middle row of
// three, 200 pixels wide: from the row's start, where the reader may write
// past their end, or 40 pixels before the row's end, where it must not and
// clips them; with a long stream after them or none, and the data ending,
// the bitmap ending, or the top row following. Pixels written past the row's
// end would land on the bottom row, which is decoded first.
TEST(BmpReader, RunsAndAbsoluteBlocksOfEveryLengthFillTheirPixels) {
    constexpr std::int32_t kWidth = 200;
    constexpr Pixel S = 0xFF0000AA, Q = 0xFF0000DD;  // skipped; the other rows' and the prefix's colour
    const std::vector<std::uint32_t> palette = {0x0000AA, 0x0000BB, 0x0000CC, 0x0000DD};
    enum class Ending { DataEnds, EndOfBitmap, NextRow };
    for (const Compression compression : {Compression::Rle8, Compression::Rle4}) {
        const bool fourBit = compression == Compression::Rle4;
        const std::uint8_t q = fourBit ? 0x33 : 3;
        const BmpLayout layout{.width = kWidth,
                               .height = 3,
                               .bitsPerPixel = static_cast<std::uint16_t>(fourBit ? 4 : 8),
                               .compression = compression,
                               .palette = palette};
        for (const bool absolute : {false, true}) {
            for (std::uint8_t length = absolute ? 3 : 1; length <= 80; ++length) {
                // Runs alternate B and C in RLE4, and are C in RLE8; absolute blocks cycle A B C.
                std::vector<std::uint8_t> indices;
                for (std::uint8_t i = 0; i < length; ++i)
                    indices.push_back(absolute ? i % 3 : (fourBit ? 1 + i % 2 : 2));
                for (const std::int32_t prefix : {0, kWidth - 40}) {
                    for (const bool longStream : {false, true}) {
                        for (const Ending ending : {Ending::DataEnds, Ending::EndOfBitmap, Ending::NextRow}) {
                            RleStream data;
                            data.Run(kWidth, q).EndOfLine();
                            if (prefix > 0) data.Run(static_cast<std::uint8_t>(prefix), q);
                            if (absolute) {
                                data.Absolute(indices, fourBit);
                            } else {
                                data.Run(length, fourBit ? 0x12 : 2);
                            }
                            // Deltas of nothing: later ops that move no pixel.
                            for (int i = 0; longStream && i < 80; ++i) data.Delta(0, 0);
                            if (ending == Ending::EndOfBitmap) data.EndOfBitmap();
                            if (ending == Ending::NextRow) data.EndOfLine().Run(kWidth, q);

                            const Pixel rest = ending == Ending::DataEnds ? 0 : S;
                            std::vector<Pixel> expected(kWidth, ending == Ending::NextRow ? Q : rest);
                            expected.insert(expected.end(), prefix, Q);
                            for (std::size_t i = 0; expected.size() < 2 * kWidth; ++i) {
                                expected.push_back(i < length ? Opaque(palette[indices[i]]) : rest);
                            }
                            expected.insert(expected.end(), kWidth, Q);
                            ASSERT_EQ(PixelsOf(Decode(EncodeWithPixelData(layout, data.Data()))), expected)
                                << (fourBit ? "RLE4" : "RLE8") << (absolute ? " absolute " : " run ") << int{length}
                                << " after " << prefix << (longStream ? ", long stream" : "") << ", ending "
                                << static_cast<int>(ending);
                        }
                    }
                }
            }
        }
    }
}

// Runs and absolute blocks of up to 255 pixels from a row's start, each
// followed by 0 to 80 deltas of nothing and then nothing, a stray byte or a
// run of one pixel: every even distance, and some odd ones, between the op
// and the end of the data, across the point where the reader stops writing
// and reading in whole steps past an op's end. RLE8 runs are of index 5,
// RLE4 runs alternate 5 and 10. The rest of the row stays zero.
TEST(BmpReader, OpsAtEveryDistanceFromTheDataEndShowTheirPixels) {
    constexpr std::int32_t kWidth = 600;
    enum class Tail { Nothing, StrayByte, RunOfOne };
    for (const Compression compression : {Compression::Rle8, Compression::Rle4}) {
        const bool fourBit = compression == Compression::Rle4;
        const BmpLayout layout{.width = kWidth,
                               .height = 1,
                               .bitsPerPixel = static_cast<std::uint16_t>(fourBit ? 4 : 8),
                               .compression = compression,
                               .palette = PaletteFor(fourBit ? 4 : 8)};
        const std::uint32_t indexMask = fourBit ? 0xF : 0xFF;
        const auto shown = [&](std::uint32_t index) { return Opaque(layout.palette[index & indexMask]); };
        for (const bool absolute : {false, true}) {
            for (const std::uint8_t length : {3, 15, 16, 17, 31, 32, 33, 63, 64, 65, 128, 200, 254, 255}) {
                std::vector<std::uint8_t> indices;
                for (std::uint32_t i = 0; i < length; ++i) indices.push_back(Noise(i, length) & indexMask);
                std::vector<Pixel> op;
                for (std::uint32_t i = 0; i < length; ++i)
                    op.push_back(shown(absolute ? indices[i] : fourBit && i % 2 == 1 ? 0xA : 0x5));
                for (int deltas = 0; deltas <= 80; ++deltas) {
                    for (const Tail tail : {Tail::Nothing, Tail::StrayByte, Tail::RunOfOne}) {
                        RleStream data;
                        if (absolute) {
                            data.Absolute(indices, fourBit);
                        } else {
                            data.Run(length, fourBit ? 0x5A : 0x5);
                        }
                        for (int i = 0; i < deltas; ++i) data.Delta(0, 0);
                        if (tail == Tail::StrayByte) data.Bytes(std::vector<std::uint8_t>{7});
                        if (tail == Tail::RunOfOne) data.Run(1, fourBit ? 0x77 : 0x7);

                        std::vector<Pixel> expected = op;
                        if (tail == Tail::RunOfOne) expected.push_back(shown(0x7));
                        expected.resize(kWidth, 0);
                        ASSERT_EQ(PixelsOf(Decode(EncodeWithPixelData(layout, data.Data()))), expected)
                            << (fourBit ? "RLE4" : "RLE8") << (absolute ? " absolute " : " run ") << int{length} << ", "
                            << deltas << " deltas, tail " << static_cast<int>(tail);
                    }
                }
            }
        }
    }
}

// Run-length data many times the read buffer's size, whose ops fall across
// the buffer's refills: flat stretches and noisy ones of lengths that vary
// along and between rows.
TEST(BmpReader, LongRunLengthStreamsShowEveryPixel) {
    const std::int32_t width = 3001, height = 1500;
    for (const Compression compression : {Compression::Rle8, Compression::Rle4}) {
        const bool fourBit = compression == Compression::Rle4;
        const std::uint32_t indexMask = fourBit ? 0xF : 0xFF;
        const auto index = [&](std::int64_t x, std::int64_t y) {
            const std::uint32_t stretch = Noise(x / (3 + Noise(y, 0) % 50), y);
            return (stretch % 3 == 0 ? Noise(x, y) : stretch) & indexMask;
        };
        const BmpLayout layout{.width = width,
                               .height = height,
                               .bitsPerPixel = static_cast<std::uint16_t>(fourBit ? 4 : 8),
                               .compression = compression,
                               .palette = PaletteFor(fourBit ? 4 : 8)};
        const std::vector<std::uint8_t> file = Encode(layout, [&](std::int32_t row, std::span<std::uint32_t> values) {
            for (std::size_t x = 0; x < values.size(); ++x) values[x] = index(static_cast<std::int64_t>(x), row);
        });
        ASSERT_GT(file.size(), std::size_t{1} << 20);
        const PixelBuffer picture = Decode(file);
        std::int64_t wrong = 0;
        for (std::int32_t y = 0; y < height; ++y) {
            for (std::int32_t x = 0; x < width; ++x) wrong += picture.Row(y)[x] != Opaque(layout.palette[index(x, y)]);
        }
        EXPECT_EQ(wrong, 0) << (fourBit ? "RLE4" : "RLE8");
    }
}

}  // namespace
