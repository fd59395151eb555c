// Writes the pictures the viewer is shown with: the sample landscape, and
// test pictures whose every pixel encodes its column and row.
//
//   make_panorama landscape FILE [WIDTH HEIGHT]
//   make_panorama columns FILE WIDTH HEIGHT
//
// Both are 24-bit BMP files.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <span>
#include <string_view>

#include "Landscape.h"
#include "support/BmpWriter.h"
#include "support/ColumnCode.h"

namespace {

// Usage() spells this limit out as 65536, so the two must change together.
constexpr std::int32_t kMaxSide = 1 << 16;

// Takes the whole text or nothing. from_chars stops at the first character it can't use, so "12x"
// gives 12 but leaves end at the x and is refused. Empty text, a leading space or plus sign, and 0
// or 65537 are refused too.
std::optional<std::int32_t> Side(std::string_view text) {
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < 1 || value > kMaxSide) {
        return std::nullopt;
    }
    return value;
}

int Usage() {
    std::fputs(
        "usage: make_panorama landscape FILE [WIDTH HEIGHT]\n"
        "       make_panorama columns FILE WIDTH HEIGHT\n"
        "WIDTH and HEIGHT from 1 to 65536\n",
        stderr);
    return 2;
}

}  // namespace

// Returns 2 for bad arguments and 1 when drawing or writing throws.
int main(int argc, char** argv) {
    const std::span<char*> args(argv, static_cast<std::size_t>(argc));
    // The program's name counts, so 3 means no size and 5 means both; a width without a height is
    // refused.
    if (args.size() != 3 && args.size() != 5) {
        return Usage();
    }
    const std::string_view kind = args[1];
    const char* file = args[2];
    // These defaults serve only a landscape without a size; columns must name both sides.
    std::optional<std::int32_t> width = 4800, height = 440;
    if (args.size() == 5) {
        width = Side(args[3]);
        height = Side(args[4]);
    } else if (kind != "landscape") {
        return Usage();
    }
    // With five arguments an unknown kind gets this far. Both sides must hold a value before they
    // are dereferenced below.
    if (!width || !height || (kind != "landscape" && kind != "columns")) {
        return Usage();
    }

    bmpwriter::BmpLayout layout;
    layout.width = *width;
    layout.height = *height;
    layout.bitsPerPixel = 24;
    try {
        if (kind == "landscape") {
            const Landscape landscape(*width, *height);
            bmpwriter::WriteFile(file, layout,
                                 [&](std::int32_t y, std::span<std::uint32_t> row) { landscape.FillRow(y, row); });
        } else {
            bmpwriter::WriteFile(file, layout, [](std::int32_t y, std::span<std::uint32_t> row) {
                for (std::size_t x = 0; x < row.size(); ++x) {
                    row[x] = ColumnCode::Encode(static_cast<std::int32_t>(x), y);
                }
            });
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_panorama: %s\n", error.what());
        return 1;
    }
    return 0;
}
