// bmp_fuzz_seeds FOLDER: writes the fuzzer's seed corpus into FOLDER, small
// pictures of every header kind, bit depth, compression and row order the
// reader accepts, some hand-made RLE data and broken files.

#include <cstdio>
#include <string>
#include <vector>

#include "support/BmpWriter.h"

namespace {

using namespace bmpwriter;

// The count is the next file's number and also the total that main prints.
struct Seeds {
    std::string folder;
    int count = 0;

    void Add(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        // The number keeps seeds of one name apart, as in 0-format.bmp and 1-format.bmp.
        WriteBytes(folder + "/" + std::to_string(count++) + "-" + name + ".bmp", bytes);
    }
};

// Three neighbouring pixels share a value, which leaves runs for the run-length formats. The
// product wraps at 32 bits: with modulus 256, pixels 0 to 2 are 0, 3 to 5 are 177 and 6 to 8 are
// 98.
std::vector<std::uint32_t> Values(int width, int height, std::uint32_t modulus) {
    std::vector<std::uint32_t> values;
    for (int i = 0; i < width * height; ++i) values.push_back((i / 3 * 2654435761u) % modulus);
    return values;
}

// One entry for each index of the depth: 2 bits give 0, 0x030507, 0x060A0E and 0x090F15.
std::vector<std::uint32_t> Palette(int bits) {
    std::vector<std::uint32_t> palette;
    for (int i = 0; i < (1 << bits); ++i) palette.push_back(static_cast<std::uint32_t>(i) * 0x030507u);
    return palette;
}

// Adds 66 seeds: 12 with the Core12 header and 18 with each of the other three.
void AddEveryFormat(Seeds& seeds) {
    struct Format {
        std::uint16_t bits;
        Compression compression;
    };
    const Format formats[] = {{1, Compression::Rgb},       {4, Compression::Rgb},  {8, Compression::Rgb},
                              {16, Compression::Rgb},      {24, Compression::Rgb}, {32, Compression::Rgb},
                              {4, Compression::Rle4},      {8, Compression::Rle8}, {16, Compression::BitFields},
                              {32, Compression::BitFields}};
    for (const InfoHeader header : {InfoHeader::Core12, InfoHeader::Info40, InfoHeader::V4, InfoHeader::V5}) {
        for (const Format& format : formats) {
            const bool rle = format.compression == Compression::Rle4 || format.compression == Compression::Rle8;
            // The 12-byte header has no compression field, so it can only describe uncompressed
            // pixels.
            if (header == InfoHeader::Core12 && format.compression != Compression::Rgb) continue;
            for (const RowOrder order : {RowOrder::BottomUp, RowOrder::TopDown}) {
                // The reader refuses run-length data in top-down order.
                if (rle && order == RowOrder::TopDown) continue;
                BmpLayout layout{.header = header,
                                 .width = 7,
                                 .height = 5,
                                 .bitsPerPixel = format.bits,
                                 .compression = format.compression,
                                 .rowOrder = order};
                if (format.bits <= 8) layout.palette = Palette(format.bits);
                // 5-6-5 bits, unlike the 5-5-5 the reader assumes without bit fields.
                if (format.bits == 16) layout.masks = {0xF800, 0x07E0, 0x001F};
                if (format.bits == 32) layout.masks = {0x3FF00000, 0x000FFC00, 0x000003FF};
                // Shifting a 32-bit one by 32 is undefined, so that depth takes the largest 32-bit
                // value instead.
                const std::uint32_t modulus = format.bits >= 32 ? 0xFFFFFFFFu : (1u << std::min<int>(format.bits, 24));
                seeds.Add("format", Encode(layout, Values(layout.width, layout.height, modulus)));
            }
        }
    }
}

void AddRunLengthData(Seeds& seeds) {
    const BmpLayout rle8{
        .width = 6, .height = 4, .bitsPerPixel = 8, .compression = Compression::Rle8, .palette = Palette(2)};
    // The run of 9 is longer than a row of 6 pixels; three values are the shortest absolute run,
    // as counts 0 to 2 are escapes.
    seeds.Add("rle8-delta", EncodeWithPixelData(rle8, RleStream()
                                                          .Run(3, 1)
                                                          .Delta(2, 1)
                                                          .Run(9, 0)
                                                          .EndOfLine()
                                                          .Absolute(std::vector<std::uint8_t>{1, 0, 1})
                                                          .EndOfBitmap()
                                                          .Data()));
    BmpLayout rle4 = rle8;
    rle4.bitsPerPixel = 4, rle4.compression = Compression::Rle4;
    // Four-bit runs alternate two indices: 5 pixels of 0x10 are 1, 0, 1, 0, 1.
    seeds.Add(
        "rle4-delta",
        EncodeWithPixelData(
            rle4,
            RleStream().Run(5, 0x10).Delta(0, 2).Absolute(std::vector<std::uint8_t>{1, 0, 1, 1, 0}, true).Data()));
}

void AddBrokenFiles(Seeds& seeds) {
    const BmpLayout base{.width = 3, .height = 2, .bitsPerPixel = 8, .palette = Palette(2)};
    const auto broken = [&](const char* name, auto change) {
        // Each seed changes a fresh copy, so one change doesn't carry into the next.
        BmpLayout layout = base;
        change(layout);
        seeds.Add(name, Encode(layout, Values(3, 2, 2)));
    };
    broken("short", [](BmpLayout& l) { l.truncated = 40; });
    broken("gap", [](BmpLayout& l) { l.gapBeforePixels = 5; });
    // At three or four bytes an entry, this table is longer than the small file, so the reader
    // refuses it.
    broken("used-colours", [](BmpLayout& l) { l.fields.usedColours = 1000; });
    // 10 billion pixels, far above the fuzzer's limit of 262,144.
    broken("large", [](BmpLayout& l) { l.fields.width = 100000, l.fields.height = -100000; });
    broken("planes", [](BmpLayout& l) { l.fields.planes = 2; });
    // The reader ends the pixel data after these 3 bytes, though two padded rows of 4 take 8.
    broken("image-size", [](BmpLayout& l) { l.fields.imageSize = 3; });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bmp_fuzz_seeds FOLDER\n");
        return 2;
    }
    Seeds seeds{argv[1]};
    // Seeds are written as they are made, so a failure leaves the earlier ones in the folder.
    try {
        AddEveryFormat(seeds);
        AddRunLengthData(seeds);
        AddBrokenFiles(seeds);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bmp_fuzz_seeds: %s\n", error.what());
        return 1;
    }
    std::printf("%d seeds in %s\n", seeds.count, argv[1]);
    return 0;
}
