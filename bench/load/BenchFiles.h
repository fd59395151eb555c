#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A large BMP file that the load benchmark reads.
struct BenchFile {
    std::string label;  // "24-bit", "8-bit paletted", "RLE8"
    std::string path;
    int width = 0;
    int height = 0;
    std::uintmax_t sizeBytes = 0;
};

// The benchmark's files, 20000 x 2000 each, 24-bit first: written into `folder`
// the first time, and reused from there when present.
std::vector<BenchFile> EnsureBenchFiles(const std::string& folder);
