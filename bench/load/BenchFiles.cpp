/*
 * Builds the BMP files the load benchmark reads, from tables of recipes that pair a file layout
 * with a function producing one row of pixel values. Both entry points hand their table to one
 * loop, which passes each recipe to WriteOnce and then reports the resulting path, dimensions and
 * size on disk. Row functions compute values from row and column alone, so a picture comes out the
 * same whatever order its rows are asked for. Layout and row function must agree: indices must fit
 * the bit depth, and packed words must match the colour masks.
 */
#include "BenchFiles.h"

#include <filesystem>

#include "CachedPicture.h"

namespace {

constexpr std::int32_t kWidth = 20000;
constexpr std::int32_t kHeight = 2000;
constexpr std::int32_t kLargeWidth = 60000;
constexpr std::int32_t kLargeHeight = 10000;

// Smooth colour ramps with a fine texture: every pixel differs from its
// neighbours. The ramps span the picture's width and height.
std::uint32_t TrueColour(std::size_t x, std::size_t width, std::int32_t row, std::int32_t height) {
    // Dividing by width - 1 lets the last column reach 255 exactly, so a width or height of 1
    // would divide by zero.
    const std::uint32_t red = static_cast<std::uint32_t>(x * 255 / (width - 1));
    const std::uint32_t green = static_cast<std::uint32_t>(row) * 255 / static_cast<std::uint32_t>(height - 1);
    const std::uint32_t blue = static_cast<std::uint32_t>(x ^ static_cast<std::size_t>(row)) & 0xFF;
    return red << 16 | green << 8 | blue;
}

// The height is a template argument because a row function receives only the row and its values.
// It must match the layout: row 9999 scaled for 2000 rows gives green 1275, which spills into red.
template <std::int32_t Height>
void TrueColourRow(std::int32_t row, std::span<std::uint32_t> values) {
    for (std::size_t x = 0; x < values.size(); ++x) values[x] = TrueColour(x, values.size(), row, Height);
}

// The same colours in 5-6-5 words.
void Words565Row(std::int32_t row, std::span<std::uint32_t> values) {
    for (std::size_t x = 0; x < values.size(); ++x) {
        const std::uint32_t rgb = TrueColour(x, values.size(), row, kHeight);
        // Keeps the top 5, 6 and 5 bits of each channel: 0xFF8040 gives 31, 32 and 8, packed as
        // 0xFC08.
        values[x] = (rgb >> 19 & 0x1F) << 11 | (rgb >> 10 & 0x3F) << 5 | (rgb >> 3 & 0x1F);
    }
}

// Indices that change at almost every pixel: nothing for run-length coding to gain.
template <std::uint32_t IndexMask>
void BusyIndexRow(std::int32_t row, std::span<std::uint32_t> values) {
    for (std::size_t x = 0; x < values.size(); ++x)
        values[x] = static_cast<std::uint32_t>(x * 7 + static_cast<std::size_t>(row) * 3) / 5 & IndexMask;
}

// One bit per pixel: a dither whose pattern shifts from row to row.
void DitherRow(std::int32_t row, std::span<std::uint32_t> values) {
    // Three pixels in every seven are set: row 0 repeats 1001001, row 1 0100110.
    for (std::size_t x = 0; x < values.size(); ++x)
        values[x] = static_cast<std::uint32_t>((x * 5 + static_cast<std::size_t>(row) * 3) % 7 < 3);
}

// Flat stretches of 3 to 60 pixels between noisy stretches of 3 to 30, both
// of lengths that change along the row and from row to row, as in a drawing
// with some texture: the encoder writes runs and absolute blocks.
template <std::uint32_t IndexMask>
void BandedIndexRow(std::int32_t row, std::span<std::uint32_t> values) {
    // Seeding from the row number makes each row repeatable by itself.
    std::uint32_t random = static_cast<std::uint32_t>(row) * 2654435761u + 1;
    const auto next = [&random](std::uint32_t below) {
        random = random * 1664525u + 1013904223u;
        // Takes the high half because the low bits of such a generator repeat after short periods.
        // The result lies in 0 to below - 1.
        return (random >> 16) % below;
    };
    // The two inner loops advance x. Both lengths are clipped to what is left of the row, so the
    // noisy one may be empty.
    for (std::size_t x = 0; x < values.size();) {
        const std::size_t flat = std::min<std::size_t>(3 + next(58), values.size() - x);
        const std::uint32_t index = next(IndexMask + 1);
        for (std::size_t end = x + flat; x < end; ++x) values[x] = index;
        const std::size_t noisy = std::min<std::size_t>(3 + next(28), values.size() - x);
        // Adds 1 to IndexMask, wrapping, so no noisy pixel equals the flat index before it: with
        // mask 15, index 14 and draw 3 give 2.
        for (std::size_t end = x + noisy; x < end; ++x) values[x] = (index + 1 + next(IndexMask)) & IndexMask;
    }
}

std::vector<std::uint32_t> RainbowPalette(std::uint32_t entries) {
    std::vector<std::uint32_t> palette(entries);
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::uint32_t level = i * 255 / (entries - 1);
        // Red rises as green falls, while blue wraps through its range: entry 5 of 16 has level
        // 85, giving 0x55AAFF.
        palette[i] = level << 16 | (255 - level) << 8 | (level * 3 & 0xFF);
    }
    return palette;
}

struct FileRecipe {
    const char* label;
    const char* fileName;
    bmpwriter::BmpLayout layout;
    bmpwriter::RowSource rows;
};

bmpwriter::BmpLayout Layout(std::uint16_t bitsPerPixel, bmpwriter::Compression compression, std::int32_t width = kWidth,
                            std::int32_t height = kHeight) {
    bmpwriter::BmpLayout layout = TrueColourLayout(width, height);
    layout.bitsPerPixel = bitsPerPixel;
    layout.compression = compression;
    // Depths up to 8 bits store indices, so they get a full palette, 16 entries for 4 bits.
    if (bitsPerPixel <= 8) layout.palette = RainbowPalette(1u << bitsPerPixel);
    return layout;
}

std::vector<FileRecipe> Recipes() {
    using bmpwriter::Compression;
    bmpwriter::BmpLayout fields32 = Layout(32, Compression::BitFields);
    fields32.masks = {0xFF0000, 0xFF00, 0xFF};
    bmpwriter::BmpLayout fields16 = Layout(16, Compression::BitFields);
    // These masks describe the words Words565Row packs; change both together.
    fields16.masks = {0xF800, 0x07E0, 0x001F};
    return {
        {"32-bit bit fields", "bench-32bit-fields.bmp", fields32, TrueColourRow<kHeight>},
        {"24-bit", "bench-24bit.bmp", Layout(24, Compression::Rgb), TrueColourRow<kHeight>},
        {"8-bit paletted", "bench-8bit.bmp", Layout(8, Compression::Rgb), BusyIndexRow<0xFF>},
        {"RLE4", "bench-rle4.bmp", Layout(4, Compression::Rle4), BandedIndexRow<0xF>},
        {"RLE8", "bench-rle8-mixed.bmp", Layout(8, Compression::Rle8), BandedIndexRow<0xFF>},
        {"16-bit 5-6-5", "bench-16bit-565.bmp", fields16, Words565Row},
        {"4-bit paletted", "bench-4bit.bmp", Layout(4, Compression::Rgb), BusyIndexRow<0xF>},
        {"1-bit paletted", "bench-1bit.bmp", Layout(1, Compression::Rgb), DitherRow},
    };
}

std::vector<FileRecipe> LargeRecipes() {
    using bmpwriter::Compression;
    return {
        {"24-bit 60000x10000", "bench-large-24bit.bmp", Layout(24, Compression::Rgb, kLargeWidth, kLargeHeight),
         TrueColourRow<kLargeHeight>},
        {"8-bit 60000x10000", "bench-large-8bit.bmp", Layout(8, Compression::Rgb, kLargeWidth, kLargeHeight),
         BusyIndexRow<0xFF>},
    };
}

std::vector<BenchFile> EnsureFiles(const std::string& folder, const std::vector<FileRecipe>& recipes) {
    namespace fs = std::filesystem;
    std::vector<BenchFile> files;
    for (const FileRecipe& recipe : recipes) {
        const fs::path path = fs::path(folder) / recipe.fileName;
        WriteOnce(path.string(), recipe.layout, recipe.rows);
        // The size is read after writing, since run-length coded sizes don't follow from the
        // dimensions.
        files.push_back({recipe.label, path.string(), recipe.layout.width, recipe.layout.height, fs::file_size(path)});
    }
    return files;
}

}  // namespace

std::vector<BenchFile> EnsureBenchFiles(const std::string& folder) { return EnsureFiles(folder, Recipes()); }

std::vector<BenchFile> EnsureLargeBenchFiles(const std::string& folder) { return EnsureFiles(folder, LargeRecipes()); }
