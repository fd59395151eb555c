// Conversion benchmark: the reader's conversions alone, at each level of
// instructions (up to SSE2, up to AVX2, up to AVX-512, each as far as this
// processor has them), on the pixel data of the load benchmark's
// 20000 x 2000 files, on one thread. First it checks that every level, on
// one thread and on several, shows the same pixels of each file, and ends
// with status 1 where one does not.
//
//   conversions_bench [--data FOLDER] [--repetitions N]
//
// Uncompressed and bit-field data: the first 32 KiB of stored pixels, at
// most 32 Ki pixels, converted into the same output again and again, all of
// it in the processor's cache: what the conversion costs without the
// memory's. Run-length data: the whole picture, into the same picture each
// time, whose pages are then backed.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "BenchFiles.h"
#include "MachineLoad.h"
#include "Options.h"
#include "Stats.h"
#include "bmp/detail/BmpHeader.h"
#include "bmp/detail/BufferedReader.h"
#include "bmp/detail/DecodeWith.h"
#include "bmp/detail/PixelConverter.h"
#include "bmp/detail/RunLength.h"

namespace {

constexpr std::pair<const char*, cpu::Instructions> kLevels[] = {{"up to SSE2", cpu::Instructions::UpToSse2},
                                                                 {"up to AVX2", cpu::Instructions::UpToAvx2},
                                                                 {"up to AVX-512", cpu::Instructions::UpToAvx512}};
constexpr std::size_t kStoredBytes = std::size_t{32} << 10;
constexpr std::size_t kMostPixels = std::size_t{32} << 10;
constexpr int kConversionsPerSample = 4000;

std::vector<std::uint8_t> ReadWhole(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

bool SamePixels(const PixelBuffer& a, const PixelBuffer& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (std::int32_t y = 0; y < a.Height(); ++y) {
        if (std::memcmp(a.Row(y), b.Row(y), sizeof(Pixel) * static_cast<std::size_t>(a.Width())) != 0) return false;
    }
    return true;
}

// Whether the whole file decodes to the same pixels at every level and
// thread count as at the highest level on one thread; names those that differ.
bool LevelsAgree(const BenchFile& file, const std::vector<std::uint8_t>& bytes) {
    constexpr unsigned kThreadCounts[] = {1, 2, 3, 8, bmp::kAutomaticThreads};
    MemorySource source(bytes);
    const PixelBuffer reference = bmp::DecodeBmpWith(source, {}, cpu::Instructions::UpToAvx512, 1);
    bool agree = true;
    for (const auto& [name, level] : kLevels) {
        for (const unsigned threads : kThreadCounts) {
            if (SamePixels(reference, bmp::DecodeBmpWith(source, {}, level, threads))) continue;
            std::printf("  %s: other pixels %s on %u threads (0: automatic)\n", file.label.c_str(), name, threads);
            agree = false;
        }
    }
    return agree;
}

// Nanoseconds per pixel of one sample.
double Sample(const std::vector<std::uint8_t>& bytes, const bmp::BmpInfo& info, cpu::Instructions level,
              PixelBuffer& picture, std::vector<Pixel>& out) {
    MemorySource source(bytes);
    const auto start = std::chrono::steady_clock::now();
    double pixels = 0;
    if (info.RunLength()) {
        bmp::BufferedReader data(source, info.pixelDataBegin, info.pixelDataEnd, bmp::kStreamBufferBytes);
        bmp::DecodeRunLength(data, info, level, picture);
        pixels = static_cast<double>(info.width) * static_cast<double>(info.height);
    } else {
        const bmp::PixelConverter converter(info, level);
        const std::size_t count =
            std::min(kStoredBytes / converter.GroupBytes() * converter.PixelsPerGroup(), kMostPixels);
        for (int k = 0; k < kConversionsPerSample; ++k) {
            converter.Convert(bytes.data() + info.pixelDataBegin, count, out.data());
            pixels += static_cast<double>(count);
        }
    }
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / pixels;
}

int Run(const BenchOptions& options) {
    const std::vector<BenchFile> files = EnsureBenchFiles(options.dataFolder);
    PrintMachineLoad("at the start");
    bool agree = true;
    for (const BenchFile& file : files) agree = LevelsAgree(file, ReadWhole(file.path)) && agree;
    if (!agree) return 1;
    std::printf("every file: the same pixels at every level, on 1, 2, 3, 8 and the automatic number of threads\n");
    std::printf("%d samples per level, taking turns; medians in ns per pixel, and each over the first level's\n",
                options.count);
    std::printf("  %-18s %16s %16s %16s\n", "encoding", kLevels[0].first, kLevels[1].first, kLevels[2].first);
    std::vector<Pixel> out(kMostPixels);
    for (const BenchFile& file : files) {
        const std::vector<std::uint8_t> bytes = ReadWhole(file.path);
        MemorySource source(bytes);
        bmp::BufferedReader headers(source, 0, bytes.size(), std::size_t{64} << 10);
        const bmp::BmpInfo info = bmp::ReadBmpInfo(headers);
        PixelBuffer picture = PixelBuffer::Allocate(info.width, info.height);
        std::vector<double> samples[std::size(kLevels)];
        for (int sample = 0; sample < options.count; ++sample) {
            for (std::size_t level = 0; level < std::size(kLevels); ++level)
                samples[level].push_back(Sample(bytes, info, kLevels[level].second, picture, out));
        }
        std::printf("  %-18s", file.label.c_str());
        for (const auto& levelSamples : samples)
            std::printf(" %7.3f (%5.2fx)", Median(levelSamples), Median(levelSamples) / Median(samples[0]));
        std::printf("\n");
    }
    PrintMachineLoad("at the end");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(ParseBenchOptions(argc, argv, "conversions_bench", "--repetitions", 15));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "conversions_bench: %s\n", error.what());
        return 1;
    }
}
