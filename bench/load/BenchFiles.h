#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A large BMP file that the load benchmark reads.
struct BenchFile {
    std::string label;  // the encoding: "24-bit", "RLE8", ...
    std::string path;
    int width = 0;
    int height = 0;
    std::uintmax_t sizeBytes = 0;
};

// The benchmark's files, 20000 x 2000 each, one per encoding: 32-bit bit
// fields, 24-bit, 8-bit paletted, RLE4, RLE8, 16-bit 5-6-5, 4-bit and 1-bit
// paletted. Written into `folder` the first time, and reused from there when
// present.
std::vector<BenchFile> EnsureBenchFiles(const std::string& folder);

// Two 600-megapixel files, 60000 x 10000: 24-bit and 8-bit paletted, about
// 2.3 GB together. Written and reused as above; the caller removes them.
std::vector<BenchFile> EnsureLargeBenchFiles(const std::string& folder);
