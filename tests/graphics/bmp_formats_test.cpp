// Every header kind, bit depth, compression and row order the reader
// accepts, decoded to the expected pixels; and how it reads what the format
// leaves open (gaps, short data, skipped and clipped RLE pixels, masks).

#include <gtest/gtest.h>

#include "Fixtures.h"

namespace {

using namespace bmpwriter;

// Encodes small pictures to BMP bytes in memory, decodes them and compares every pixel with an
// expected list. One table runs through header kinds, depths, row orders and masks, and a second
// feeds hand-written run-length streams as pixel data. Single tests cover offsets, sizes and data
// that ends early, and the last ones use pictures large enough for other paths in the reader.
// Stored values and expected pixels are listed top row first, whatever the row order in the file.
// A pixel of 0 means never written, which differs from opaque black, 0xFF000000.
constexpr std::int32_t kWidth = 5;  // odd: rows need padding, and packed rows end inside a byte
constexpr std::int32_t kHeight = 3;

Pixel Opaque(std::uint32_t rgb) { return 0xFF000000u | rgb; }

// Makes a full table for the depth: 2, 16 or 256 entries for 1, 4 or 8 bits.
std::vector<std::uint32_t> Palette(int bits) {
    std::vector<std::uint32_t> palette;
    // Blue is 0xFF - i, which is different for each index, so a wrongly decoded index shows as a
    // wrong colour. Entry 1 is 0x255BFE.
    for (std::uint32_t i = 0; i < (1u << bits); ++i)
        palette.push_back((i * 0x25u & 0xFF) << 16 | (i * 0x5Bu & 0xFF) << 8 | (0xFF - i));
    return palette;
}

// A picture with runs and single pixels, so RLE uses both of its modes:
// rows top-down.
std::vector<std::uint32_t> Indices(int bits) {
    // The highest index of the depth: 1, 15 or 255. It sets all bits of an index, and at 1 bit it
    // is the same as index 1.
    const std::uint32_t top = (1u << bits) - 1;
    // The middle row has a run of four, the last row changes at each pixel, and the first row
    // mixes both.
    const std::uint32_t rows[kHeight][kWidth] = {{0, 1, 1, 1, top}, {top, top, top, top, 0}, {1, 0, 1, 0, 1}};
    std::vector<std::uint32_t> values;
    for (const auto& row : rows) values.insert(values.end(), std::begin(row), std::end(row));
    return values;
}

struct FormatCase {
    std::string name;
    BmpLayout layout;
    // One value for each pixel: a palette index, a 24-bit colour or a 16- or 32-bit word,
    // depending on the layout's depth.
    std::vector<std::uint32_t> stored;
    std::vector<Pixel> expected;
};

void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

// Builds a palette case. The same indices and colours serve plain and RLE compression, so both
// must decode to the same picture.
FormatCase Indexed(std::string name, InfoHeader header, std::uint16_t bits, Compression compression, RowOrder order) {
    FormatCase c{name,
                 {.header = header,
                  .width = kWidth,
                  .height = kHeight,
                  .bitsPerPixel = bits,
                  .compression = compression,
                  .rowOrder = order,
                  .palette = Palette(bits)},
                 Indices(bits),
                 {}};
    // The expected list can only be filled once the case holds its palette and indices. Index 1
    // becomes 0xFF255BFE.
    for (std::uint32_t index : c.stored) c.expected.push_back(Opaque(c.layout.palette[index]));
    return c;
}

// Builds a 24-bit case, where the stored value is the colour itself and no palette is given.
FormatCase TrueColour(std::string name, InfoHeader header, RowOrder order) {
    FormatCase c{
        name, {.header = header, .width = kWidth, .height = kHeight, .bitsPerPixel = 24, .rowOrder = order}, {}, {}};
    for (std::uint32_t i = 0; i < kWidth * kHeight; ++i) {
        // Multiplication binds tighter than the exclusive or, so pixel 0 is 0x810203 and pixel 14
        // is 0x8F1E2D. No byte carries into the next, and red, green and blue differ in every
        // pixel, so swapped channels would be noticed.
        c.stored.push_back(0x010203u * (i + 1) ^ 0x800000u);
        c.expected.push_back(Opaque(c.stored.back()));
    }
    return c;
}

// One row of stored words and the pixels they show.
FormatCase Masked(std::string name, InfoHeader header, std::uint16_t bits, Compression compression, ColourMasks masks,
                  std::vector<std::uint32_t> stored, std::vector<Pixel> expected) {
    // Members of a braced list are initialised from left to right, so stored.size() is read for
    // the width before `stored` is moved from. Moving that member ahead of the layout would give a
    // width of 0.
    return {name,
            {.header = header,
             .width = static_cast<std::int32_t>(stored.size()),
             .height = 1,
             .bitsPerPixel = bits,
             .compression = compression,
             .masks = masks},
            std::move(stored),
            std::move(expected)};
}

std::vector<FormatCase> AllFormats() {
    const auto bu = RowOrder::BottomUp, td = RowOrder::TopDown;
    // Core headers appear only with bottom-up rows, because their height is unsigned and a
    // top-down picture is marked by a negative one.
    const auto core = InfoHeader::Core12, info = InfoHeader::Info40, v4 = InfoHeader::V4, v5 = InfoHeader::V5;
    const auto rgb = Compression::Rgb, fields = Compression::BitFields;
    const ColourMasks m565{0xF800, 0x07E0, 0x001F};
    const std::vector<std::uint32_t> words565 = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0x8410};
    // Each channel is scaled to 0..255 and rounded. The word 0x8410 holds 16, 32 and 16: 16 * 255
    // / 31 gives 132 (0x84) and 32 * 255 / 63 gives 130 (0x82).
    const std::vector<Pixel> shown565 = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0xFF848284};
    // A mask with a hole is scaled by its own value, without closing the hole: under mask 0x0005
    // the word 4 gives 4 * 255 / 5 = 204 (0xCC) and 1 gives 51 (0x33). A zero mask gives a channel
    // of 0. In the 5-5-5 case 0x8000 sets just the unused bit and so shows black.
    return {
        Indexed("Info40_1bit_BottomUp", info, 1, rgb, bu),
        Indexed("Info40_1bit_TopDown", info, 1, rgb, td),
        Indexed("Info40_4bit_BottomUp", info, 4, rgb, bu),
        Indexed("Info40_4bit_TopDown", info, 4, rgb, td),
        Indexed("Info40_8bit_BottomUp", info, 8, rgb, bu),
        Indexed("Info40_8bit_TopDown", info, 8, rgb, td),
        Indexed("Core12_1bit", core, 1, rgb, bu),
        Indexed("Core12_4bit", core, 4, rgb, bu),
        Indexed("Core12_8bit", core, 8, rgb, bu),
        Indexed("V4_8bit_TopDown", v4, 8, rgb, td),
        Indexed("V5_4bit", v5, 4, rgb, bu),
        Indexed("Info40_Rle8", info, 8, Compression::Rle8, bu),
        Indexed("Info40_Rle4", info, 4, Compression::Rle4, bu),
        Indexed("V5_Rle8", v5, 8, Compression::Rle8, bu),
        TrueColour("Info40_24bit_BottomUp", info, bu),
        TrueColour("Info40_24bit_TopDown", info, td),
        TrueColour("Core12_24bit", core, bu),
        TrueColour("V4_24bit", v4, bu),
        TrueColour("V5_24bit_TopDown", v5, td),
        // Without bit fields 16 bits are 5-5-5 and 32 bits 8-8-8 below an unused byte.
        Masked("Info40_16bit_555", info, 16, rgb, {}, {0x7C00, 0x03E0, 0x001F, 0x7FFF, 0x8000, 0x4210},
               {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0xFF848484}),
        Masked("Info40_32bit", info, 32, rgb, {}, {0xAB123456, 0x00FFFFFF, 0}, {0xFF123456, 0xFFFFFFFF, 0xFF000000}),
        Masked("V5_32bit_masks_ignored_without_bit_fields", v5, 32, rgb, {0xFF, 0xFF00, 0xFF0000}, {0x00123456},
               {0xFF123456}),
        Masked("Info40_16bit_565", info, 16, fields, m565, words565, shown565),
        Masked("V4_16bit_565", v4, 16, fields, m565, words565, shown565),
        Masked("V5_16bit_565", v5, 16, fields, m565, words565, shown565),
        // 10 bits: 1023 is 255; 512, 3 and 2 round to 128, 1 and 0.
        Masked("Info40_32bit_10_10_10", info, 32, fields, {0x3FF00000, 0x000FFC00, 0x000003FF},
               {0x3FFFFFFF, 512u << 20 | 3u << 10 | 2}, {0xFFFFFFFF, 0xFF800100}),
        Masked("V4_32bit_bytes_high", v4, 32, fields, {0xFF000000, 0x00FF0000, 0x0000FF00}, {0x123456FF}, {0xFF123456}),
        Masked("Info40_32bit_zero_green_mask", info, 32, fields, {0xFF0000, 0, 0xFF}, {0xFFFFFFFF}, {0xFFFF00FF}),
        Masked("Info40_16bit_mask_with_a_hole", info, 16, fields, {0x0005, 0, 0}, {0x0005, 0x0004, 0x0001},
               {0xFFFF0000, 0xFFCC0000, 0xFF330000}),
    };
}

class AcceptedFormats : public testing::TestWithParam<FormatCase> {};

TEST_P(AcceptedFormats, DecodeToTheirPixels) {
    const FormatCase& c = GetParam();
    const PixelBuffer picture = Decode(Encode(c.layout, c.stored));
    EXPECT_EQ(picture.Width(), c.layout.width);
    // The layout's height is a positive row count and the direction is kept in rowOrder, so
    // top-down pictures must report a positive height as well.
    EXPECT_EQ(picture.Height(), c.layout.height);
    EXPECT_EQ(PixelsOf(picture), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Bmp, AcceptedFormats, testing::ValuesIn(AllFormats()),
                         [](const auto& info) { return info.param.name; });

// A file of no bytes at all is not an error: it gives a picture without rows, so even row 0 is
// null.
TEST(BmpReader, EmptyFileGivesEmptyPicture) {
    const PixelBuffer picture = Decode({});
    EXPECT_EQ(picture.Width(), 0);
    EXPECT_EQ(picture.Height(), 0);
    EXPECT_EQ(picture.Row(0), nullptr);
}

TEST(BmpReader, IndicesBeyondTheColourTableAreBlack) {
    // Two entries, although 8-bit pixels can name 256. Index 2 is the first one beyond the table,
    // 255 the last.
    const BmpLayout layout{.width = 4, .height = 1, .bitsPerPixel = 8, .palette = {0x112233, 0x445566}};
    EXPECT_EQ(PixelsOf(Decode(Encode(layout, {0, 1, 2, 255}))),
              (std::vector<Pixel>{0xFF112233, 0xFF445566, 0xFF000000, 0xFF000000}));
}

TEST(BmpReader, ColourTableOfATrueColourPictureIsSkipped) {
    // The three entries lie between the headers and the pixel. Their colours differ from the
    // pixel's, so reading the table as pixel data would fail the comparison.
    const BmpLayout layout{.width = 1, .height = 1, .bitsPerPixel = 24, .palette = {1, 2, 3}};
    EXPECT_EQ(PixelsOf(Decode(Encode(layout, {0xABCDEF}))), std::vector<Pixel>{0xFFABCDEF});
}

TEST(BmpReader, PixelDataOffsetIsHonouredWhereItLeavesAGapInsideTheFile) {
    // The gap is as long as both pixels together, 2 * 3 bytes, so a reader that ignored the offset
    // would find neither of them.
    const BmpLayout layout{.width = 2, .height = 1, .bitsPerPixel = 24, .gapBeforePixels = 6};
    EXPECT_EQ(PixelsOf(Decode(Encode(layout, {0x010203, 0x040506}))), (std::vector<Pixel>{0xFF010203, 0xFF040506}));
}

TEST(BmpReader, PixelDataFollowsTheHeadersWhereTheOffsetIsBeforeThemOrPastTheFile) {
    // The headers end at 14 + 40 = 54, so 0 and 20 point into them, and 1 << 20 lies far past the
    // end of this small file.
    for (std::uint32_t offset : {0u, 20u, 1u << 20}) {
        BmpLayout layout{.width = 2, .height = 1, .bitsPerPixel = 24};
        layout.fields.pixelDataOffset = offset;
        EXPECT_EQ(PixelsOf(Decode(Encode(layout, {0x010203, 0x040506}))), (std::vector<Pixel>{0xFF010203, 0xFF040506}))
            << "offset " << offset;
    }
}

TEST(BmpReader, ShortPixelDataIsReadAsFarAsItGoesInWholePixels) {
    const BmpLayout layout{.width = 2, .height = 3, .bitsPerPixel = 24};  // rows of 8 bytes, bottom-up
    const std::vector<std::uint32_t> stored = {0x111111, 0x222222, 0x333333, 0x444444, 0x555555, 0x666666};
    // Three rows of 6 bytes, each padded to 8, make the 24 bytes of pixel data at the end of the
    // file.
    const std::size_t pixelDataStart = Encode(layout, stored).size() - 24;
    struct Cut {
        std::size_t pixelBytes;
        std::vector<Pixel> expected;
    };
    const Pixel o = 0;  // never filled
    // Only whole pixels count. Five bytes hold one pixel and two bytes of the next, which stays 0.
    // Twelve bytes hold the bottom row with its padding, then one pixel and a spare byte of the
    // middle row.
    const std::vector<Cut> cuts = {
        {0, {o, o, o, o, o, o}},
        {2, {o, o, o, o, o, o}},           // not even one whole pixel
        {5, {o, o, o, o, 0xFF555555, o}},  // the bottom row's first pixel
        {8, {o, o, o, o, 0xFF555555, 0xFF666666}},
        {12, {o, o, 0xFF333333, o, 0xFF555555, 0xFF666666}},
    };
    for (const Cut& cut : cuts) {
        BmpLayout cutLayout = layout;
        cutLayout.truncated = pixelDataStart + cut.pixelBytes;
        EXPECT_EQ(PixelsOf(Decode(Encode(cutLayout, stored))), cut.expected) << cut.pixelBytes << " bytes";
    }
}

TEST(BmpReader, ImageSizeFieldBoundsThePixelDataRead) {
    BmpLayout layout{.width = 1, .height = 2, .bitsPerPixel = 24};
    // One 3-byte pixel is padded to a row of 4 bytes. The bottom row is stored first, so the top
    // one is left at 0 although its bytes are in the file.
    layout.fields.imageSize = 4;  // the bottom row only
    EXPECT_EQ(PixelsOf(Decode(Encode(layout, {0x111111, 0x222222}))), (std::vector<Pixel>{0, 0xFF222222}));
}

TEST(BmpReader, ImageSizeBeyondTheFileReadsWhatIsThere) {
    BmpLayout layout{.width = 1, .height = 2, .bitsPerPixel = 24};
    // Unlike a colour table that is too long for the file, an image size that is too large causes
    // no error.
    layout.fields.imageSize = 0xFFFFFFFF;
    EXPECT_EQ(PixelsOf(Decode(Encode(layout, {0x111111, 0x222222}))), (std::vector<Pixel>{0xFF111111, 0xFF222222}));
}

// Hand-made RLE data on a 4 x 3 picture whose colour table starts with S
// (the colour of skipped pixels): rows listed top-down, stored bottom-up.
struct RleCase {
    std::string name;
    Compression compression;
    // The run-length stream as it stands in the file, starting with the bottom row.
    std::vector<std::uint8_t> data;
    std::vector<Pixel> expected;
};

void PrintTo(const RleCase& c, std::ostream* out) { *out << c.name; }

// S, A and B are colour table entries 0, 1 and 2. S marks pixels the stream skips and `o` those it
// never reached, so the two kinds of gap can be told apart.
constexpr Pixel S = 0xFF0000AA, A = 0xFF0000BB, B = 0xFF0000CC, o = 0;

// Skipping by end of line, end of bitmap or delta fills with S, while data that simply stops
// leaves `o`. A delta that leaves the picture ends it, and the rest is S.
std::vector<RleCase> RleCases() {
    const auto rle8 = Compression::Rle8, rle4 = Compression::Rle4;
    // In DeltaSkipsRightAndUp the first run leaves the position at column 1 of the bottom row; the
    // delta of 2 and 1 moves it to column 3 of the middle row, where B appears. A run of 9 in a
    // row of 4 loses its last five pixels instead of wrapping. In 4-bit runs the high half comes
    // first: 0x12 over three pixels gives A, B, A.
    return {
        {"RunsAndEndOfLine",
         rle8,
         RleStream().Run(4, 1).EndOfLine().Run(2, 2).EndOfLine().Run(4, 2).EndOfBitmap().Data(),
         {B, B, B, B, B, B, S, S, A, A, A, A}},
        {"EndOfBitmapSkipsTheRest",
         rle8,
         RleStream().Run(1, 1).EndOfBitmap().Data(),
         {S, S, S, S, S, S, S, S, A, S, S, S}},
        {"DeltaSkipsRightAndUp",
         rle8,
         RleStream().Run(1, 1).Delta(2, 1).Run(1, 2).EndOfBitmap().Data(),
         {S, S, S, S, S, S, S, B, A, S, S, S}},
        {"RunPastTheRowIsClipped",
         rle8,
         RleStream().Run(9, 1).Run(3, 2).EndOfLine().Run(1, 2).EndOfBitmap().Data(),
         {S, S, S, S, B, S, S, S, A, A, A, A}},
        {"AbsolutePastTheRowIsClipped",
         rle8,
         RleStream().Absolute(std::vector<std::uint8_t>{1, 2, 1, 2, 1}).Run(1, 1).EndOfBitmap().Data(),
         {S, S, S, S, S, S, S, S, A, B, A, B}},
        {"DeltaPastTheRowStopsAtItsEnd",
         rle8,
         RleStream().Delta(200, 0).Run(2, 1).EndOfLine().Run(1, 2).EndOfBitmap().Data(),
         {S, S, S, S, B, S, S, S, S, S, S, S}},
        {"DeltaPastThePictureEndsIt",
         rle8,
         RleStream().Run(1, 1).Delta(0, 200).Run(4, 2).Data(),
         {S, S, S, S, S, S, S, S, A, S, S, S}},
        {"DataEndingEarlyLeavesTheRestZero", rle8, RleStream().Run(2, 1).Data(), {o, o, o, o, o, o, o, o, A, A, o, o}},
        {"CutDeltaLeavesTheRestZero",
         rle8,
         RleStream().Run(1, 1).Bytes(std::vector<std::uint8_t>{0, 2, 1}).Data(),
         {o, o, o, o, o, o, o, o, A, o, o, o}},
        {"CutAbsoluteKeepsWhatIsThere",
         rle8,
         RleStream().Bytes(std::vector<std::uint8_t>{0, 4, 1, 2}).Data(),
         {o, o, o, o, o, o, o, o, A, B, o, o}},
        {"IndexBeyondTheTableIsBlack",
         rle8,
         RleStream().Run(1, 200).EndOfBitmap().Data(),
         {S, S, S, S, S, S, S, S, 0xFF000000, S, S, S}},
        {"Rle4RunsAlternateTwoIndices",
         rle4,
         RleStream().Run(3, 0x12).EndOfLine().Run(4, 0x22).EndOfBitmap().Data(),
         {S, S, S, S, B, B, B, B, A, B, A, S}},
        {"Rle4Absolute",
         rle4,
         RleStream().Absolute(std::vector<std::uint8_t>{2, 1, 0}, true).EndOfBitmap().Data(),
         {S, S, S, S, S, S, S, S, B, A, S, S}},
    };
}

class RunLengthData : public testing::TestWithParam<RleCase> {};

TEST_P(RunLengthData, DecodesWithSkipsAndClipping) {
    const RleCase& c = GetParam();
    // The depth has to match the compression, because the reader refuses RLE8 at 4 bits and RLE4
    // at 8 bits.
    const std::uint16_t bits = c.compression == Compression::Rle8 ? 8 : 4;
    const BmpLayout layout{.width = 4,
                           .height = 3,
                           .bitsPerPixel = bits,
                           .compression = c.compression,
                           .palette = {0x0000AA, 0x0000BB, 0x0000CC}};
    EXPECT_EQ(PixelsOf(Decode(EncodeWithPixelData(layout, c.data))), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Bmp, RunLengthData, testing::ValuesIn(RleCases()),
                         [](const auto& info) { return info.param.name; });

// 16-bit pixel data of more than 64 Ki pixels looks its colours up in a
// table of every word; it shows what shorter data shows.
TEST(BmpReader, LargeSixteenBitPicturesShowWhatSmallOnesShow) {
    for (const auto compression : {Compression::Rgb, Compression::BitFields}) {
        // One row of 65536 pixels is exactly 64 Ki, which is not yet more than that, so this size
        // gives the reference picture.
        BmpLayout layout{.width = 1 << 16,
                         .height = 1,
                         .bitsPerPixel = 16,
                         .compression = compression,
                         .masks = {0xF800, 0x07E0, 0x001F}};
        // Pixel x holds the word x, so a row contains each 16-bit value once. The row number is
        // ignored, which makes all rows alike.
        const auto everyWord = [](std::int32_t, std::span<std::uint32_t> values) {
            for (std::size_t x = 0; x < values.size(); ++x) values[x] = static_cast<std::uint32_t>(x);
        };
        const std::vector<Pixel> small = PixelsOf(Decode(Encode(layout, everyWord)));
        // A second row doubles the count to 131072 pixels and passes the limit.
        layout.height = 2;
        const PixelBuffer large = Decode(Encode(layout, everyWord));
        EXPECT_EQ(std::vector<Pixel>(large.Row(1), large.Row(1) + large.Width()), small);
    }
}

// Pictures many times the read buffer's size, whole and cut short after many
// refills of the buffer.
TEST(BmpReader, LargePicturesStreamThroughTheBufferLikeSmallOnes) {
    // A row is 3001 * 3 = 9003 bytes and one byte of padding, so pixels and rows do not line up
    // with round buffer sizes.
    const std::int32_t width = 3001, height = 2200;  // about 20 MB of pixel data
    const auto colour = [](std::int64_t x, std::int64_t y) {
        return static_cast<std::uint32_t>((x * 7919 + y * 104729) & 0xFFFFFF);
    };
    for (const RowOrder order : {RowOrder::BottomUp, RowOrder::TopDown}) {
        BmpLayout layout{.width = width, .height = height, .bitsPerPixel = 24, .rowOrder = order};
        // The row number passed in counts from the top for both row orders, since the check below
        // expects colour(x, y) at picture row y either way.
        const std::vector<std::uint8_t> whole = Encode(layout, [&](std::int32_t row, std::span<std::uint32_t> values) {
            for (std::size_t x = 0; x < values.size(); ++x) values[x] = colour(static_cast<std::int64_t>(x), row);
        });
        const std::uint64_t rowBytes = (width * 3u + 3) / 4 * 4;
        // 2200 * 7 / 8 = 1925 stored rows remain, and 275 rows of 9004 bytes are taken off the
        // end.
        const std::uint64_t storedRowsKept = height * 7 / 8;
        const std::vector<std::uint8_t> cut(
            whole.begin(), whole.end() - static_cast<std::ptrdiff_t>((height - storedRowsKept) * rowBytes));
        for (const bool isCut : {false, true}) {
            const PixelBuffer picture = Decode(isCut ? cut : whole);
            // Differences are counted and checked once, because a check for each of the 6.6
            // million pixels could flood the output.
            std::int64_t wrong = 0;
            for (std::int32_t y = 0; y < height; ++y) {
                // Bottom-up files store the last picture row first, so the cut removes picture
                // rows 0 to 274 there, and rows 1925 to 2199 in a top-down file.
                const std::int64_t storedRow = order == RowOrder::TopDown ? y : height - 1 - y;
                const bool kept = !isCut || storedRow < static_cast<std::int64_t>(storedRowsKept);
                for (std::int32_t x = 0; x < width; ++x) {
                    // Rows that were cut off must be 0, not opaque black. The comparison adds 1
                    // for each pixel that differs.
                    wrong += picture.Row(y)[x] != (kept ? Opaque(colour(x, y)) : 0);
                }
            }
            EXPECT_EQ(wrong, 0) << (order == RowOrder::TopDown ? "top-down" : "bottom-up") << (isCut ? ", cut" : "");
        }
    }
}

}  // namespace
