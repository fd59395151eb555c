// The picture reader on arbitrary bytes: it must refuse them with one of its
// errors or decode them, never crash, read or write out of bounds, or hang.

#include <cstddef>
#include <cstdint>

#include "BmpReader.h"
#include "Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemorySource source({data, size});
    try {
        // Pictures beyond 256 Ki pixels are refused as the memory limit refuses
        // larger ones, so that RLE data that skips to the end of a huge
        // picture does not spend the run filling it.
        const PixelBuffer picture = DecodeBmp(source, {.maxPixels = std::uint64_t{1} << 18});
        if (picture.Width() < 0 || picture.Height() < 0) __builtin_trap();
    } catch (const Exception&) {
        // refused with one of the reader's errors: fine
    }
    return 0;
}
