#pragma once

// Small helpers shared by the picture tests: decoding bytes in memory,
// catching a load's error, and the picture's pixels as one list.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "bmp/BmpReader.h"
#include "bmp/detail/DecodeWith.h"
#include "support/BmpWriter.h"

struct Failure {
    std::string className;
    std::string message;
    friend bool operator==(const Failure&, const Failure&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Failure& f) {
        return out << f.className << ": " << f.message;
    }
};

inline const Failure kReadError{"EReadError", "Stream read error"};
inline const Failure kInvalid{"EInvalidGraphic", "Bitmap image is not valid"};
inline const Failure kOutOfMemory{"EOSError", "System Error.  Code: 12.\nCannot allocate memory"};

// The error `action` throws, or nothing.
template <typename Action>
std::optional<Failure> FailureOf(Action action) {
    try {
        action();
    } catch (const Exception& error) {
        return Failure{error.ClassName(), error.Message()};
    }
    return std::nullopt;
}

// All pixels, rows top-down.
inline std::vector<Pixel> PixelsOf(const PixelBuffer& picture) {
    std::vector<Pixel> pixels;
    for (std::int32_t y = 0; y < picture.Height(); ++y) {
        pixels.insert(pixels.end(), picture.Row(y), picture.Row(y) + picture.Width());
    }
    return pixels;
}

// Threads enough to split the rows of a small picture several ways, one of
// them shorter than the others.
inline constexpr unsigned kSeveralThreads = 3;

inline constexpr cpu::Instructions kEveryLevel[] = {cpu::Instructions::UpToSse2, cpu::Instructions::UpToAvx2,
                                                    cpu::Instructions::UpToAvx512};

// Decodes with all the conversions this processor has on one thread, and
// checks that every level of instructions, on one thread and on several,
// gives the same picture. A level takes only the code this processor has: on
// one without the x86 vector paths (arm64, armhf) every level runs the
// portable code, so that their agreement there is the portable code's with
// itself, and on one with AVX2 but not AVX-512 the top level is the AVX2
// code again. The threads' rows are checked on every processor.
inline PixelBuffer Decode(std::span<const std::uint8_t> bytes, const BmpLimits& limits = {}) {
    MemorySource source(bytes);
    PixelBuffer all = bmp::DecodeBmpWith(source, limits, cpu::Instructions::UpToAvx512, 1);
    for (const cpu::Instructions level : kEveryLevel) {
        for (const unsigned threads : {1u, kSeveralThreads}) {
            if (level == cpu::Instructions::UpToAvx512 && threads == 1) continue;  // `all` itself
            const PixelBuffer other = bmp::DecodeBmpWith(source, limits, level, threads);
            EXPECT_TRUE(all.Width() == other.Width() && PixelsOf(all) == PixelsOf(other))
                << "level " << static_cast<int>(level) << " on " << threads << " threads shows another picture";
        }
    }
    return all;
}
