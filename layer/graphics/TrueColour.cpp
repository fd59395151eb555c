#include "TrueColour.h"

#include "LittleEndian.h"
#include "Processor.h"

namespace bmp {

namespace {

#if defined(PANORAMA_X86)
// The vector code takes a register's lanes for the file's little-endian words.

// One channel's short scale, in every 16-bit lane of a register.
struct Lanes {
    explicit Lanes(const ShortScale& scale) noexcept
        : shift(_mm_cvtsi32_si128(scale.shift)),
          maximum(_mm_set1_epi16(static_cast<short>(scale.maximum))),
          multiplier(_mm_set1_epi16(static_cast<short>(scale.multiplier))),
          addend(_mm_set1_epi16(static_cast<short>(scale.addend))),
          downShift(_mm_cvtsi32_si128(scale.downShift)) {}

    // No lane passes 16 bits, so the signed multiply's low half is the unsigned product.
    __m128i Scaled(__m128i words) const noexcept {
        const __m128i value = _mm_and_si128(_mm_srl_epi16(words, shift), maximum);
        return _mm_srl_epi16(_mm_add_epi16(_mm_mullo_epi16(value, multiplier), addend), downShift);
    }

    __m128i shift, maximum, multiplier, addend, downShift;
};

// Eight words at a time, as many as whole eights go into `count`; returns
// how many it converted. Each channel ends in the low byte of its lane, and
// pairs of lanes interleave into pixels.
std::size_t ConvertWordEights(const std::array<ShortScale, 3>& scales, const std::uint8_t* stored, std::size_t count,
                              Pixel* out) noexcept {
    const Lanes red(scales[0]), green(scales[1]), blue(scales[2]);
    const __m128i alpha = _mm_set1_epi16(static_cast<short>(0xFF00));
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(stored + 2 * i));
        const __m128i greenBlue = _mm_or_si128(_mm_slli_epi16(green.Scaled(words), 8), blue.Scaled(words));
        const __m128i alphaRed = _mm_or_si128(alpha, red.Scaled(words));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi16(greenBlue, alphaRed));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4), _mm_unpackhi_epi16(greenBlue, alphaRed));
    }
    return i;
}

// The same in 256-bit registers, for code built for AVX2.
struct WideLanes {
    PANORAMA_TARGET_AVX2 explicit WideLanes(const ShortScale& scale) noexcept
        : shift(_mm_cvtsi32_si128(scale.shift)),
          maximum(_mm256_set1_epi16(static_cast<short>(scale.maximum))),
          multiplier(_mm256_set1_epi16(static_cast<short>(scale.multiplier))),
          addend(_mm256_set1_epi16(static_cast<short>(scale.addend))),
          downShift(_mm_cvtsi32_si128(scale.downShift)) {}

    PANORAMA_TARGET_AVX2 __m256i Scaled(__m256i words) const noexcept {
        const __m256i value = _mm256_and_si256(_mm256_srl_epi16(words, shift), maximum);
        return _mm256_srl_epi16(_mm256_add_epi16(_mm256_mullo_epi16(value, multiplier), addend), downShift);
    }

    __m128i shift;
    __m256i maximum, multiplier, addend;
    __m128i downShift;
};
#else
std::size_t ConvertWordEights(const std::array<ShortScale, 3>&, const std::uint8_t*, std::size_t, Pixel*) noexcept {
    return 0;
}
#endif

}  // namespace

void ConvertWords16(const std::array<ShortScale, 3>& scales, const std::uint8_t* stored, std::size_t count,
                    Pixel* out) noexcept {
    const auto& [red, green, blue] = scales;
    for (std::size_t i = ConvertWordEights(scales, stored, count, out); i < count; ++i) {
        const std::uint16_t word = Load16(stored + 2 * i);
        out[i] = OpaquePixel(red.Scaled(word), green.Scaled(word), blue.Scaled(word));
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
#else
void ConvertWords16Avx2(const std::array<ShortScale, 3>& scales, const std::uint8_t* stored, std::size_t count,
                        Pixel* out) noexcept {
    ConvertWords16(scales, stored, count, out);
}
#endif

// Four pixels from three words: B0 G0 R0 B1 | G1 R1 B2 G2 | R2 B3 G3 R3.
void ConvertRgb24(const std::uint8_t* stored, std::size_t count, Pixel* out) noexcept {
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4, stored += 12) {
        const std::uint32_t w0 = Load32(stored), w1 = Load32(stored + 4), w2 = Load32(stored + 8);
        out[i] = kOpaque | (w0 & 0xFFFFFF);
        out[i + 1] = kOpaque | w0 >> 24 | (w1 & 0xFFFF) << 8;
        out[i + 2] = kOpaque | w1 >> 16 | (w2 & 0xFF) << 16;
        out[i + 3] = kOpaque | w2 >> 8;
    }
    for (; i < count; ++i, stored += 3) {
        out[i] = OpaquePixel(stored[2], stored[1], stored[0]);
    }
}

namespace {

// Left to the vectoriser, which takes the widest registers the code is built for.
[[gnu::always_inline]] inline void Rgb32Loop(const std::uint8_t* stored, std::size_t count, Pixel* out) noexcept {
    for (std::size_t i = 0; i < count; ++i) out[i] = kOpaque | (Load32(stored + 4 * i) & 0xFFFFFF);
}

}  // namespace

void ConvertRgb32(const std::uint8_t* stored, std::size_t count, Pixel* out) noexcept { Rgb32Loop(stored, count, out); }

#if defined(PANORAMA_X86)
// Four pixels from each 16 bytes loaded, of which the first 12 are theirs:
// one shuffle spreads them into lanes and the alpha goes on top. A load
// never reaches past the last pixel, so the last pixels go the scalar way.
__attribute__((target("ssse3"))) void ConvertRgb24Ssse3(const std::uint8_t* stored, std::size_t count,
                                                        Pixel* out) noexcept {
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(kOpaque));
    std::size_t i = 0;
    for (; 3 * i + 16 <= 3 * count; i += 4) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(stored + 3 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(_mm_shuffle_epi8(bytes, spread), alpha));
    }
    ConvertRgb24(stored + 3 * i, count - i, out + i);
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
#else
void ConvertRgb24Ssse3(const std::uint8_t* stored, std::size_t count, Pixel* out) noexcept {
    ConvertRgb24(stored, count, out);
}
void ConvertRgb24Avx2(const std::uint8_t* stored, std::size_t count, Pixel* out) noexcept {
    ConvertRgb24(stored, count, out);
}
void ConvertRgb32Avx2(const std::uint8_t* stored, std::size_t count, Pixel* out) noexcept {
    ConvertRgb32(stored, count, out);
}
#endif

}  // namespace bmp
