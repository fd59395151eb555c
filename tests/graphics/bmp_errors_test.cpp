// Every file the reader refuses, with the class and message of its error.

#include <gtest/gtest.h>

#include <climits>

#include "Fixtures.h"

namespace {

using namespace bmpwriter;

// Builds damaged or unsupported BMP files in memory and checks that decoding each one fails with
// the expected error. A table of named cases pairs file bytes with a failure: most are one small
// valid picture encoded after a lambda has altered its layout, and the shortest are written out
// directly. The table feeds one parameterised test. A separate test covers the caller's own pixel
// limit, with the unaltered picture.
struct ErrorCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    std::string name;
    std::vector<std::uint8_t> file;
    Failure expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ErrorCase. Without it a failing case is printed as raw bytes.
void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.name; }

// A valid 2 x 2 8-bit picture with a colour table of 2, changed by `change`.
std::vector<std::uint8_t> Broken(const std::function<void(BmpLayout&)>& change) {
    BmpLayout layout{.width = 2, .height = 2, .bitsPerPixel = 8, .palette = {0x102030, 0x405060}};
    // Cases that set a value under `fields` leave the layout's own width, height and depth as they
    // are, which is why a header width of INT32_MAX still needs only four pixels.
    change(layout);
    // The value 1 fits every depth the cases give the layout, down to 1 bit.
    return Encode(layout, std::vector<std::uint32_t>(4, 1));
}

std::vector<std::uint8_t> BytesOf(std::size_t count) {
    std::vector<std::uint8_t> bytes(count, 0);
    // The comma puts both assignments under the one condition. With a count of 1 the single byte
    // stays 0.
    if (count >= 2) bytes[0] = 'B', bytes[1] = 'M';
    return bytes;
}

// Length of the BMP file header, from which the cases count where to cut: 14 + 3 = 17 ends inside
// the four-byte header size, 14 + 11 = 25 one byte before a core header is complete.
constexpr std::uint64_t kInfoHeaderStart = 14;

// kReadError is expected where bytes run out, kInvalid where a value that was read is refused.
// Missing bytes win over a bad signature: thirteen times 'x' is a read error.
std::vector<ErrorCase> ErrorCases() {
    return {
        {"OneByte", BytesOf(1), kReadError},
        {"ThirteenBytes", BytesOf(13), kReadError},
        {"ThirteenBytesNotBM", std::vector<std::uint8_t>(13, 'x'), kReadError},
        {"FileHeaderOnly", BytesOf(14), kReadError},
        {"NotBM", Broken([](BmpLayout& l) { l.fields.signature = 0x4142; }), kInvalid},
        {"EndsInsideHeaderSize", Broken([](BmpLayout& l) { l.truncated = kInfoHeaderStart + 3; }), kReadError},
        {"EndsInsideInfoHeader", Broken([](BmpLayout& l) { l.truncated = kInfoHeaderStart + 20; }), kReadError},
        {"EndsInsideCoreHeader",
         Broken([](BmpLayout& l) { l.header = InfoHeader::Core12, l.truncated = kInfoHeaderStart + 11; }), kReadError},
        {"EndsInsideV5Header",
         Broken([](BmpLayout& l) { l.header = InfoHeader::V5, l.truncated = kInfoHeaderStart + 100; }), kReadError},
        {"HeaderSizeLongerThanFile", Broken([](BmpLayout& l) { l.fields.infoSize = 0xFFFFFFFF; }), kReadError},
        {"HeaderSize0", Broken([](BmpLayout& l) { l.fields.infoSize = 0; }), kInvalid},
        {"HeaderSize16", Broken([](BmpLayout& l) { l.fields.infoSize = 16; }), kInvalid},
        {"HeaderSize39", Broken([](BmpLayout& l) { l.fields.infoSize = 39; }), kInvalid},
        {"Planes0", Broken([](BmpLayout& l) { l.fields.planes = 0; }), kInvalid},
        {"Planes2", Broken([](BmpLayout& l) { l.fields.planes = 2; }), kInvalid},
        {"CorePlanes2", Broken([](BmpLayout& l) { l.header = InfoHeader::Core12, l.fields.planes = 2; }), kInvalid},
        {"Depth0", Broken([](BmpLayout& l) { l.fields.bitsPerPixel = 0; }), kInvalid},
        {"Depth2", Broken([](BmpLayout& l) { l.fields.bitsPerPixel = 2; }), kInvalid},
        {"Depth15", Broken([](BmpLayout& l) { l.fields.bitsPerPixel = 15; }), kInvalid},
        {"Depth64", Broken([](BmpLayout& l) { l.fields.bitsPerPixel = 64; }), kInvalid},
        {"CoreDepth7", Broken([](BmpLayout& l) { l.header = InfoHeader::Core12, l.fields.bitsPerPixel = 7; }),
         kInvalid},
        {"CompressionJpeg", Broken([](BmpLayout& l) { l.fields.compression = 4; }), kInvalid},
        {"CompressionPng", Broken([](BmpLayout& l) { l.fields.compression = 5; }), kInvalid},
        {"CompressionAlphaBitFields", Broken([](BmpLayout& l) { l.fields.compression = 6; }), kInvalid},
        {"Rle8At4Bits", Broken([](BmpLayout& l) { l.fields.bitsPerPixel = 4, l.fields.compression = 1; }), kInvalid},
        {"Rle4At8Bits", Broken([](BmpLayout& l) { l.fields.compression = 2; }), kInvalid},
        {"BitFieldsAt8Bits", Broken([](BmpLayout& l) { l.fields.compression = 3; }), kInvalid},
        {"BitFieldsAt24Bits", Broken([](BmpLayout& l) { l.fields.bitsPerPixel = 24, l.fields.compression = 3; }),
         kInvalid},
        {"Rle8TopDown", Broken([](BmpLayout& l) { l.compression = Compression::Rle8, l.rowOrder = RowOrder::TopDown; }),
         kInvalid},
        {"Rle4TopDown", Broken([](BmpLayout& l) {
             // Set on the layout, not under `fields`, so depth and compression agree and only the
             // row order is left to refuse.
             l.bitsPerPixel = 4, l.compression = Compression::Rle4, l.rowOrder = RowOrder::TopDown;
         }),
         kInvalid},
        {"Width0", Broken([](BmpLayout& l) { l.fields.width = 0; }), kInvalid},
        {"WidthNegative", Broken([](BmpLayout& l) { l.fields.width = -2; }), kInvalid},
        {"WidthMinimum", Broken([](BmpLayout& l) { l.fields.width = INT32_MIN; }), kInvalid},
        {"Height0", Broken([](BmpLayout& l) { l.fields.height = 0; }), kInvalid},
        {"CoreWidth0", Broken([](BmpLayout& l) { l.header = InfoHeader::Core12, l.fields.width = 0; }), kInvalid},
        {"EndsInsideMasks", Broken([](BmpLayout& l) {
             l.bitsPerPixel = 16, l.compression = Compression::BitFields, l.palette.clear();
             // 14 + 40 + 8 = 62: two of the three four-byte masks are there, the third is missing.
             l.truncated = kInfoHeaderStart + 40 + 8;
         }),
         kReadError},
        {"EndsInsideColourTable", Broken([](BmpLayout& l) { l.truncated = kInfoHeaderStart + 40 + 6; }), kReadError},
        {"EndsInsideCoreColourTable", Broken([](BmpLayout& l) {
             // Core colour tables take three bytes an entry. The file ends at 14 + 12 + 765 + 2 =
             // 793, one byte before the last of 256 entries is complete.
             l.header = InfoHeader::Core12, l.palette.resize(256), l.truncated = kInfoHeaderStart + 12 + 3 * 255 + 2;
         }),
         kReadError},
        {"UsedColoursBeyondTheFile", Broken([](BmpLayout& l) { l.fields.usedColours = 0x3FFFFFFF; }), kReadError},
        {"UsedColoursMaximum", Broken([](BmpLayout& l) { l.fields.usedColours = 0xFFFFFFFF; }), kReadError},
        {"UsedColoursBeyondTheFileOfAHugePicture", Broken([](BmpLayout& l) {
             // These dimensions alone give kOutOfMemory in ByteCountOverflows. The read error
             // expected here means the colour table is checked against the file before the
             // picture's size is.
             l.fields.usedColours = 0x3FFFFFFF, l.fields.width = INT32_MAX, l.fields.height = INT32_MAX;
         }),
         kReadError},
        // Pixel storage the machine cannot hold: refused before anything is allocated.
        {"TooLarge", Broken([](BmpLayout& l) { l.fields.width = INT32_MAX, l.fields.height = 1 << 20; }), kOutOfMemory},
        {"TooLargeTopDown", Broken([](BmpLayout& l) { l.fields.width = 1 << 20, l.fields.height = -(1 << 30); }),
         kOutOfMemory},
        {"ByteCountOverflows", Broken([](BmpLayout& l) { l.fields.width = INT32_MAX, l.fields.height = INT32_MAX; }),
         kOutOfMemory},
        {"HeightBeyond32Bits", Broken([](BmpLayout& l) { l.fields.width = 1, l.fields.height = INT32_MIN; }),
         kOutOfMemory},
        {"TooLargeAt1Bit",
         Broken([](BmpLayout& l) { l.bitsPerPixel = 1, l.fields.width = INT32_MAX, l.fields.height = INT32_MAX; }),
         kOutOfMemory},
    };
}

class RefusedFiles : public testing::TestWithParam<ErrorCase> {};

TEST_P(RefusedFiles, FailWithTheirError) {
    const ErrorCase& c = GetParam();
    // FailureOf gives std::nullopt when nothing fails, so a file that is wrongly accepted does not
    // match either.
    EXPECT_EQ(FailureOf([&] { Decode(c.file); }), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Bmp, RefusedFiles, testing::ValuesIn(ErrorCases()),
                         [](const auto& info) { return info.param.name; });

TEST(BmpReader, PictureLimitIsRefusedAsOutOfMemory) {
    const std::vector<std::uint8_t> file = Broken([](BmpLayout&) {});
    EXPECT_EQ(FailureOf([&] { Decode(file, {.maxPixels = 3}); }), kOutOfMemory);
    // The limit is inclusive: the picture has 2 x 2 = 4 pixels, so 4 admits it and 3 does not.
    EXPECT_EQ(FailureOf([&] { Decode(file, {.maxPixels = 4}); }), std::nullopt);
}

}  // namespace
