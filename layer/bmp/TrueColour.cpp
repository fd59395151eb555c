#include "bmp/detail/TrueColour.h"

#include "bmp/detail/LittleEndian.h"
#include "cpu/detail/Processor.h"

// Vectorises the next loop `lanes` wide where clang builds for SSE2 (not for
// size nor under UBSan, where it cannot): its cost model overprices the
// shuffles these loops need, and left them 3 and 6 times AVX2's time.
#if defined(__clang__) && defined(__SSE2__) && !defined(__OPTIMIZE_SIZE__)
#if !__has_feature(undefined_behavior_sanitizer)
#define PANORAMA_PRAGMA(text) _Pragma(#text)
#define PANORAMA_VECTORISE(lanes) PANORAMA_PRAGMA(clang loop vectorize_width(lanes))
#endif
#endif
#if !defined(PANORAMA_VECTORISE)
#define PANORAMA_VECTORISE(lanes)
#endif
// From clang 21 on the request fails for the SSE2 loop of 24-bit pixels (a
// warning, an error under -Werror): it builds that loop from 64-bit pairs
// instead, which the SSSE3 and AVX2 variants leave only their last pixels.
#if defined(__clang__) && __clang_major__ >= 21
#define PANORAMA_VECTORISE_PAIRS
#else
#define PANORAMA_VECTORISE_PAIRS PANORAMA_VECTORISE(2)
#endif

namespace bmp {

namespace {

#if defined(PANORAMA_X86)
// One channel's short scale, in every 16-bit lane of a 256-bit register,
// for code built for AVX2. The register's lanes are the file's little-endian
// words.
struct WideLanes {
    PANORAMA_TARGET_AVX2 explicit WideLanes(const ShortScale& scale) noexcept
        : shift(_mm_cvtsi32_si128(scale.shift)),
          maximum(_mm256_set1_epi16(static_cast<short>(scale.maximum))),
          multiplier(_mm256_set1_epi16(static_cast<short>(scale.multiplier))),
          addend(_mm256_set1_epi16(static_cast<short>(scale.addend))),
          downShift(_mm_cvtsi32_si128(scale.downShift)) {}

    // No lane passes 16 bits, so the signed multiply's low half is the unsigned product.
    PANORAMA_TARGET_AVX2 __m256i Scaled(__m256i words) const noexcept {
        const __m256i value = _mm256_and_si256(_mm256_srl_epi16(words, shift), maximum);
        return _mm256_srl_epi16(_mm256_add_epi16(_mm256_mullo_epi16(value, multiplier), addend), downShift);
    }

    __m128i shift;
    __m256i maximum, multiplier, addend;
    __m128i downShift;
};
#endif

// The builtin rather than std::memcpy, which _FORTIFY_SOURCE wraps in a
// checked call that keeps clang from vectorising the loop around it.
void Store16(std::uint8_t* bytes, std::uint16_t word) noexcept { __builtin_memcpy(bytes, &word, sizeof word); }

}  // namespace

// Left to the vectoriser, each pixel stored as two 16-bit halves that it
// interleaves. Plain locals: through a structured binding, GCC 12 widened the lanes to 32 bits.
void ConvertWords16(const std::array<ShortScale, 3>& scales, const std::uint8_t* stored, std::size_t count,
                    Pixel* out) noexcept {
    const ShortScale red = scales[0], green = scales[1], blue = scales[2];
    auto* const halves = reinterpret_cast<std::uint8_t*>(out);
    PANORAMA_VECTORISE(8)
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint16_t word = Load16(stored + 2 * i);
        Store16(halves + 4 * i, static_cast<std::uint16_t>(green.Scaled(word) << 8 | blue.Scaled(word)));
        Store16(halves + 4 * i + 2, static_cast<std::uint16_t>(kOpaque >> 16 | red.Scaled(word)));
    }
}

#if defined(PANORAMA_X86)
// Sixteen words at a time, the rest as above. The interleave works within
// each 128-bit half: its results hold pixels 0-3 and 8-11, and 4-7 and
// 12-15, which two swaps of halves put in order.
PANORAMA_TARGET_AVX2 void ConvertWords16Avx2(const std::array<ShortScale, 3>& scales, const std::uint8_t* stored,
                                             std::size_t count, Pixel* out) noexcept {
    const WideLanes red(scales[0]), green(scales[1]), blue(scales[2]);
    const __m256i alpha = _mm256_set1_epi16(static_cast<short>(0xFF00));
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(stored + 2 * i));
        const __m256i greenBlue = _mm256_or_si256(_mm256_slli_epi16(green.Scaled(words), 8), blue.Scaled(words));
        const __m256i alphaRed = _mm256_or_si256(alpha, red.Scaled(words));
        const __m256i low = _mm256_unpacklo_epi16(greenBlue, alphaRed),
                      high = _mm256_unpackhi_epi16(greenBlue, alphaRed);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 8), _mm256_permute2x128_si256(low, high, 0x31));
    }
    ConvertWords16(scales, stored + 2 * i, count - i, out + i);
}
#endif

// Four pixels from three words: B0 G0 R0 B1 | G1 R1 B2 G2 | R2 B3 G3 R3.
// NEON vectorises it with its loads that gather every third word into one
// register and its stores that interleave four; a processor without vectors
// runs it in few instructions.
void ConvertRgb24(const std::uint8_t* stored, std::size_t count, Pixel* out) noexcept {
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4, stored += 12) {
        const std::uint32_t w0 = Load32(stored), w1 = Load32(stored + 4), w2 = Load32(stored + 8);
        out[i] = kOpaque | (w0 & 0xFFFFFF);
        out[i + 1] = kOpaque | w0 >> 24 | (w1 & 0xFFFF) << 8;
        out[i + 2] = kOpaque | w1 >> 16 | (w2 & 0xFF) << 16;
        out[i + 3] = kOpaque | w2 >> 8;
    }
    for (; i < count; ++i, stored += 3) out[i] = OpaquePixel(stored[2], stored[1], stored[0]);
}

namespace {

// Left to the vectoriser, which takes the widest registers the code is built for.
[[gnu::always_inline]] inline void Rgb32Loop(const std::uint8_t* stored, std::size_t count, Pixel* out) noexcept {
    for (std::size_t i = 0; i < count; ++i) out[i] = kOpaque | (Load32(stored + 4 * i) & 0xFFFFFF);
}

}  // namespace

void ConvertRgb32(const std::uint8_t* stored, std::size_t count, Pixel* out) noexcept { Rgb32Loop(stored, count, out); }

#if defined(PANORAMA_X86)
namespace {

// The two pixels whose 6 bytes begin the 8 of `bytes`: the first pixel's 3
// bytes stay, the second's move up by one, and alpha fills the top byte of
// each.
PANORAMA_TARGET_SSE2 std::uint64_t PixelPair(std::uint64_t bytes) noexcept {
    constexpr std::uint64_t kOpaquePair = std::uint64_t{kOpaque} << 32 | kOpaque;
    return (bytes & 0xFFFFFF) | (bytes << 8 & 0xFFFFFF00000000) | kOpaquePair;
}

}  // namespace

// SSE2 has no byte shuffle, so eight pixels from four 8-byte loads 6 bytes
// apart, which the vectoriser pairs into registers. The last load reads 2 bytes
// past the eighth pixel: a step needs a ninth after it. The builtin copies a
// register's worth: clang vectorises no loop around std::memcpy (_FORTIFY_SOURCE
// checks it), and one copy of all four left GCC 14 storing them on the stack.
PANORAMA_TARGET_SSE2 void ConvertRgb24Sse2(const std::uint8_t* stored, std::size_t count, Pixel* out) noexcept {
    std::size_t i = 0;
    PANORAMA_VECTORISE_PAIRS
    for (; i + 9 <= count; i += 8, stored += 24) {
        std::uint64_t pairs[4];
        for (std::size_t k = 0; k < 4; ++k) pairs[k] = PixelPair(Load64(stored + 6 * k));
        __builtin_memcpy(out + i, pairs, 16);
        __builtin_memcpy(out + i + 4, pairs + 2, 16);
    }
    for (; i < count; ++i, stored += 3) out[i] = OpaquePixel(stored[2], stored[1], stored[0]);
}

// Four pixels from each 16 bytes loaded, of which the first 12 are theirs:
// one shuffle spreads them into lanes and the alpha goes on top. A load
// never reaches past the last pixel, so the last pixels go the scalar way.
PANORAMA_TARGET_SSSE3 void ConvertRgb24Ssse3(const std::uint8_t* stored, std::size_t count, Pixel* out) noexcept {
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(kOpaque));
    std::size_t i = 0;
    for (; 3 * i + 16 <= 3 * count; i += 4) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(stored + 3 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(_mm_shuffle_epi8(bytes, spread), alpha));
    }
    ConvertRgb24Sse2(stored + 3 * i, count - i, out + i);
}

// Eight pixels from each 32 bytes loaded, of which the first 24 are theirs:
// a permute gives each 128-bit half the 12 bytes of its four pixels, and the
// shuffle above spreads them in both halves at once.
PANORAMA_TARGET_AVX2 void ConvertRgb24Avx2(const std::uint8_t* stored, std::size_t count, Pixel* out) noexcept {
    const __m256i halves = _mm256_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0);
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3, 4, 5,
                                            -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(kOpaque));
    std::size_t i = 0;
    for (; 3 * i + 32 <= 3 * count; i += 8) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(stored + 3 * i));
        const __m256i pixels = _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(bytes, halves), spread);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_or_si256(pixels, alpha));
    }
    ConvertRgb24Ssse3(stored + 3 * i, count - i, out + i);
}

PANORAMA_TARGET_AVX2 void ConvertRgb32Avx2(const std::uint8_t* stored, std::size_t count, Pixel* out) noexcept {
    Rgb32Loop(stored, count, out);
}
#endif

}  // namespace bmp
