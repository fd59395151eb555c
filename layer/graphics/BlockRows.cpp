#include "BlockRows.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// For rows of a few kilobytes, as a frame's are, memcpy takes the processor's
// string move, which some processors run slower than plain 16-byte moves, a
// cache line a step.
void CopyRow(Pixel* to, const Pixel* from, std::size_t count) noexcept {
#if defined(__SSE2__)
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const auto* source = reinterpret_cast<const __m128i*>(from + i);
        auto* dest = reinterpret_cast<__m128i*>(to + i);
        const __m128i a = _mm_loadu_si128(source), b = _mm_loadu_si128(source + 1);
        const __m128i c = _mm_loadu_si128(source + 2), d = _mm_loadu_si128(source + 3);
        _mm_storeu_si128(dest, a);
        _mm_storeu_si128(dest + 1, b);
        _mm_storeu_si128(dest + 2, c);
        _mm_storeu_si128(dest + 3, d);
    }
    std::memcpy(to + i, from + i, (count - i) * sizeof(Pixel));
#else
    std::memcpy(to, from, count * sizeof(Pixel));
#endif
}

namespace {

// Blocks of any size: the first row pixel by pixel, the others copies of it.
void WriteAnyBlocks(const BlockRows& out, const Pixel* from, std::int32_t step, std::int32_t scale) noexcept {
    Pixel* row = out.to;
    for (std::int64_t x = 0; x < out.width; from += step) {
        const std::int64_t length = std::min<std::int64_t>(scale, out.width - x);
        std::fill_n(row + x, length, *from);
        x += length;
    }
    for (std::int64_t y = 1; y < out.rows; ++y)
        CopyRow(out.to + y * out.stride, row, static_cast<std::size_t>(out.width));
}

#if defined(__SSE2__)
// 2 x 2 blocks of consecutive pixels, as at 200 %: each four source pixels
// become eight, stored to both rows from the same registers, so that no row
// is read back.
void WriteDoubledPair(const BlockRows& out, const Pixel* from) noexcept {
    Pixel* first = out.to;
    Pixel* second = out.to + out.stride;
    std::int64_t x = 0;
    for (; x + 8 <= out.width; x += 8, from += 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i low = _mm_unpacklo_epi32(pixels, pixels), high = _mm_unpackhi_epi32(pixels, pixels);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(first + x), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(first + x + 4), high);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(second + x), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(second + x + 4), high);
    }
    for (; x < out.width; ++x) first[x] = second[x] = from[(x & 7) >> 1];
}
#endif

}  // namespace

void WriteBlocks(const BlockRows& out, const Pixel* from, std::int32_t step, std::int32_t scale) noexcept {
#if defined(__SSE2__)
    if (step == 1 && scale == 2 && out.rows == 2) return WriteDoubledPair(out, from);
#endif
    WriteAnyBlocks(out, from, step, scale);
}
