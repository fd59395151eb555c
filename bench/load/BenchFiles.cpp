#include "BenchFiles.h"

#include <filesystem>

#include "CachedPicture.h"

namespace {

constexpr std::int32_t kWidth = 20000;
constexpr std::int32_t kHeight = 2000;

// Smooth colour ramps with a fine texture: every pixel differs from its neighbours.
void TrueColourRow(std::int32_t row, std::span<std::uint32_t> values) {
    for (std::int32_t x = 0; x < kWidth; ++x) {
        const std::uint32_t red = static_cast<std::uint32_t>(x) * 255 / (kWidth - 1);
        const std::uint32_t green = static_cast<std::uint32_t>(row) * 255 / (kHeight - 1);
        const std::uint32_t blue = static_cast<std::uint32_t>(x ^ row) & 0xFF;
        values[static_cast<std::size_t>(x)] = red << 16 | green << 8 | blue;
    }
}

// Indices that change at almost every pixel: nothing for run-length coding to gain.
void BusyIndexRow(std::int32_t row, std::span<std::uint32_t> values) {
    for (std::int32_t x = 0; x < kWidth; ++x)
        values[static_cast<std::size_t>(x)] = static_cast<std::uint32_t>(x * 7 + row * 3) / 5 & 0xFF;
}

// Flat stretches of 16 pixels, with every fourth stretch of 64 columns noisy,
// so that the encoder writes both runs and absolute sequences.
void BandedIndexRow(std::int32_t row, std::span<std::uint32_t> values) {
    for (std::int32_t x = 0; x < kWidth; ++x) {
        const bool noisy = (x >> 6) % 4 == 3;
        const std::uint32_t index =
            noisy ? static_cast<std::uint32_t>(x * 31 + row * 17) : static_cast<std::uint32_t>((x >> 4) + (row >> 3));
        values[static_cast<std::size_t>(x)] = index & 0xFF;
    }
}

std::vector<std::uint32_t> RainbowPalette() {
    std::vector<std::uint32_t> palette(256);
    for (std::uint32_t i = 0; i < 256; ++i) palette[i] = i << 16 | (255 - i) << 8 | (i * 3 & 0xFF);
    return palette;
}

struct FileRecipe {
    const char* label;
    const char* fileName;
    bmpwriter::BmpLayout layout;
    bmpwriter::RowSource rows;
};

std::vector<FileRecipe> Recipes() {
    const bmpwriter::BmpLayout trueColour = TrueColourLayout(kWidth, kHeight);
    bmpwriter::BmpLayout paletted = trueColour;
    paletted.bitsPerPixel = 8;
    paletted.palette = RainbowPalette();
    bmpwriter::BmpLayout runLength = paletted;
    runLength.compression = bmpwriter::Compression::Rle8;
    return {
        {"24-bit", "bench-24bit.bmp", trueColour, TrueColourRow},
        {"8-bit paletted", "bench-8bit.bmp", paletted, BusyIndexRow},
        {"RLE8", "bench-rle8.bmp", runLength, BandedIndexRow},
    };
}

}  // namespace

std::vector<BenchFile> EnsureBenchFiles(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<BenchFile> files;
    for (const FileRecipe& recipe : Recipes()) {
        const fs::path path = fs::path(folder) / recipe.fileName;
        WriteOnce(path.string(), recipe.layout, recipe.rows);
        files.push_back({recipe.label, path.string(), kWidth, kHeight, fs::file_size(path)});
    }
    return files;
}
