#pragma once

#include <cstdint>
#include <limits>

struct BmpLimits {
    // Pictures of more pixels are refused like those the machine's memory
    // cannot hold (EOSError ENOMEM); the fuzzer sets a bound here.
    std::uint64_t maxPixels = std::numeric_limits<std::uint64_t>::max();
};
