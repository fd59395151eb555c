#pragma once

// Writes BMP files: the test fixtures, the fuzzer's seeds, the benchmarks'
// large pictures and the sample panorama.
//
// A picture is described by a BmpLayout and its pixels come from a RowSource
// that fills one row at a time with *stored values*: colour-table indices for
// 1, 4 and 8 bits (also for RLE8 and RLE4, which the writer encodes), the
// 16-bit word for 16 bits, 0xRRGGBB for 24 bits and the 32-bit word for 32
// bits. Rows are asked for top-down (row 0 is the picture's top row) in the
// order they are written, so a file is written without holding the picture.
//
// Every field the writer puts in the headers can be overridden in
// `BmpFields`, which is how broken files are made; a file can also be cut
// short with `Truncated`, or given hand-made pixel data (e.g. RLE escapes
// built with RleStream).
//
//   bmpwriter::BmpLayout layout{.width = 3, .height = 2, .bitsPerPixel = 8,
//                               .palette = {0xFF0000, 0x00FF00}};
//   std::vector<std::uint8_t> file = bmpwriter::Encode(layout, {0, 1, 1, 0, 0, 1});

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace bmpwriter {

// The information header's kind, by its size in bytes.
enum class InfoHeader : std::uint32_t { Core12 = 12, Info40 = 40, V4 = 108, V5 = 124 };

enum class Compression : std::uint32_t { Rgb = 0, Rle8 = 1, Rle4 = 2, BitFields = 3 };

enum class RowOrder { BottomUp, TopDown };  // TopDown is written as a negative height

struct ColourMasks {
    std::uint32_t red = 0;
    std::uint32_t green = 0;
    std::uint32_t blue = 0;
    std::uint32_t alpha = 0;  // only V4 and V5 headers hold it
};

// Values written into the headers in place of the computed ones.
struct BmpFields {
    std::optional<std::uint16_t> signature{};  // 0x4D42 is "BM"
    std::optional<std::uint32_t> fileSize{};
    std::optional<std::uint32_t> pixelDataOffset{};
    std::optional<std::uint32_t> infoSize{};  // only the size field: the header written keeps its kind's length
    std::optional<std::int32_t> width{};      // the core header writes the low 16 bits
    std::optional<std::int32_t> height{};     // as stored: negative is top-down
    std::optional<std::uint16_t> planes{};
    std::optional<std::uint16_t> bitsPerPixel{};
    std::optional<std::uint32_t> compression{};
    std::optional<std::uint32_t> imageSize{};
    std::optional<std::uint32_t> usedColours{};
};

struct BmpLayout {
    InfoHeader header = InfoHeader::Info40;
    std::int32_t width = 1;
    std::int32_t height = 1;  // number of rows, positive; see rowOrder
    std::uint16_t bitsPerPixel = 24;
    Compression compression = Compression::Rgb;
    RowOrder rowOrder = RowOrder::BottomUp;
    // The colour table, 0x00RRGGBB per entry (3 bytes each after a core
    // header, 4 otherwise). The used-colours field is written as 0 when the
    // table is full for the bit depth, else as its size.
    std::vector<std::uint32_t> palette{};
    // Written after a 40-byte header with bit-field compression, and always
    // inside V4 and V5 headers.
    ColourMasks masks{};
    // Bytes of 0xEE between the colour table and the pixel data; the
    // pixel-data offset points past them.
    std::uint32_t gapBeforePixels = 0;
    BmpFields fields{};
    // Stops the file after this many bytes (headers included).
    std::optional<std::uint64_t> truncated{};
};

// Fills `values` (layout.width entries) with the stored values of picture row `row`.
using RowSource = std::function<void(std::int32_t row, std::span<std::uint32_t> values)>;

// The whole file in memory. `values` holds width * height stored values, rows top-down.
std::vector<std::uint8_t> Encode(const BmpLayout& layout, const std::vector<std::uint32_t>& values);
std::vector<std::uint8_t> Encode(const BmpLayout& layout, const RowSource& rows);

// The file with `pixelData` written as it stands after the headers and colour table.
std::vector<std::uint8_t> EncodeWithPixelData(const BmpLayout& layout, std::span<const std::uint8_t> pixelData);

// Streams the file to `path` row by row; throws std::runtime_error when it cannot be written.
void WriteFile(const std::string& path, const BmpLayout& layout, const RowSource& rows);

// Writes `bytes` to `path`; throws std::runtime_error when it cannot be written.
void WriteBytes(const std::string& path, std::span<const std::uint8_t> bytes);

// Hand-made run-length data for RLE8 and RLE4 pixel data.
class RleStream {
public:
    RleStream& Run(std::uint8_t count, std::uint8_t value);                           // RLE4: value holds two nibbles
    RleStream& Absolute(std::span<const std::uint8_t> values, bool fourBit = false);  // padded to 16 bits
    RleStream& EndOfLine();
    RleStream& Delta(std::uint8_t right, std::uint8_t down);
    RleStream& EndOfBitmap();
    RleStream& Bytes(std::span<const std::uint8_t> raw);  // anything, e.g. a cut escape

    const std::vector<std::uint8_t>& Data() const noexcept { return data_; }

private:
    std::vector<std::uint8_t> data_;
};

}  // namespace bmpwriter
