// The picture reader on arbitrary bytes: it must refuse them with one of its
// errors or decode them, never crash, read or write out of bounds, or hang;
// and its conversions up to SSE2, those up to AVX2, and the rows shared
// among several threads must show what all it has shows on one thread.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/Exceptions.h"
#include "bmp/detail/DecodeWith.h"

namespace {

// Enough to split the rows of a small picture several ways.
constexpr unsigned kSeveralThreads = 3;

bool SamePixels(const PixelBuffer& a, const PixelBuffer& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (std::int32_t y = 0; y < a.Height(); ++y) {
        if (std::memcmp(a.Row(y), b.Row(y), sizeof(Pixel) * static_cast<std::size_t>(a.Width())) != 0) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemorySource source({data, size});
    // Pictures beyond 256 Ki pixels are refused as the memory limit refuses
    // larger ones, so that RLE data that skips to the end of a huge picture
    // does not spend the run filling it.
    const BmpLimits limits{.maxPixels = std::uint64_t{1} << 18};
    PixelBuffer fastest;
    try {
        fastest = bmp::DecodeBmpWith(source, limits, cpu::Instructions::UpToAvx512, 1);
    } catch (const Exception&) {
        return 0;  // refused with one of the reader's errors: fine
    }
    if (fastest.Width() < 0 || fastest.Height() < 0) __builtin_trap();
    try {
        if (!SamePixels(fastest, bmp::DecodeBmpWith(source, limits, cpu::Instructions::UpToSse2, 1))) __builtin_trap();
        if (!SamePixels(fastest, bmp::DecodeBmpWith(source, limits, cpu::Instructions::UpToAvx2, 1))) __builtin_trap();
        if (!SamePixels(fastest, bmp::DecodeBmpWith(source, limits, cpu::Instructions::UpToAvx512, kSeveralThreads)))
            __builtin_trap();
    } catch (const Exception&) {
        __builtin_trap();  // the same bytes, refused the second time
    }
    return 0;
}
