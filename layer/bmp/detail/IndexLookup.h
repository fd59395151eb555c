#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bmp/detail/LittleEndian.h"
#include "cpu/detail/Processor.h"
#include "pixels/Pixel.h"

namespace bmp {

using Palette = std::array<Pixel, 256>;

// `count` 8-bit indices' colours, eight indices a load and two pixels a
// store: a load and a store per pixel are what bound a lookup, and fewer
// of either make it faster.
inline void LookUpIndices8(const Palette& palette, const std::uint8_t* indices, std::size_t count,
                           Pixel* out) noexcept {
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const std::uint64_t eight = Load64(indices + i);
        for (unsigned k = 0; k < 8; k += 2) {
            const std::uint64_t two =
                palette[eight >> (8 * k) & 0xFF] | std::uint64_t{palette[eight >> (8 * k + 8) & 0xFF]} << 32;
            std::memcpy(out + i + k, &two, sizeof two);
        }
    }
    for (; i < count; ++i) out[i] = palette[indices[i]];
}

#if defined(PANORAMA_AVX512)
// A colour table held in sixteen 512-bit registers, from which sixteen
// indices are looked up at once by permutes, with no load of an entry: a
// lookup costs a load and a store a pixel otherwise. (AVX-512 gathers load
// the entries too, one at a time, and gain nothing over scalar loads.)
// Call its members from code built for AVX-512 only.
class PaletteRegisters {
public:
    PANORAMA_TARGET_AVX512 explicit PaletteRegisters(const Palette& palette) noexcept {
        for (std::size_t k = 0; k < 16; ++k) entries_[k] = _mm512_loadu_si512(palette.data() + 16 * k);
    }

    // The colours of 16 8-bit indices. Each permute picks from two registers,
    // 32 entries, by an index's low 5 bits; its top 3 bits choose among the
    // eight results, a bit a level, each level as soon as its pair is there,
    // so that few results wait in registers beside the table.
    PANORAMA_TARGET_AVX512 __m512i Colours8(__m128i indices) const noexcept {
        const __m512i lanes = Widened(indices);
        // A byte's top bit is its mask bit; bits 6 and 5 get there by shifts
        // (one of 16-bit lanes carries into the next byte's low bits alone).
        const __mmask16 bit5 = _mm_movepi8_mask(_mm_slli_epi16(indices, 2));
        const __mmask16 bit6 = _mm_movepi8_mask(_mm_add_epi8(indices, indices));
        const __mmask16 bit7 = _mm_movepi8_mask(indices);
        const __m512i low = _mm512_mask_blend_epi32(bit6, Quarter(0, lanes, bit5), Quarter(1, lanes, bit5));
        const __m512i high = _mm512_mask_blend_epi32(bit6, Quarter(2, lanes, bit5), Quarter(3, lanes, bit5));
        return _mm512_mask_blend_epi32(bit7, low, high);
    }

    // 16 pixels of 8-bit indices, or `count` (below 16), reading and writing
    // no further.
    PANORAMA_TARGET_AVX512 void Write8(const std::uint8_t* indices, Pixel* out) const noexcept {
        _mm512_storeu_si512(out, Colours8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(indices))));
    }
    PANORAMA_TARGET_AVX512 void Write8(const std::uint8_t* indices, std::size_t count, Pixel* out) const noexcept {
        const __mmask16 lanes = static_cast<__mmask16>((1u << count) - 1);
        _mm512_mask_storeu_epi32(out, lanes, Colours8(_mm_maskz_loadu_epi8(lanes, indices)));
    }
    // 32 pixels of 8-bit indices.
    PANORAMA_TARGET_AVX512 void Write32(const std::uint8_t* indices, Pixel* out) const noexcept {
        Write8(indices, out);
        Write8(indices + 16, out + 16);
    }

private:
    // Some instructions are written in their masked form with every lane
    // chosen, which is the same: GCC 12 warns about the unmasked form's
    // undefined pass-through.
    static constexpr __mmask16 kEveryLane = 0xFFFF;

    // Each byte in a 32-bit lane of its own.
    PANORAMA_TARGET_AVX512 static __m512i Widened(__m128i bytes) noexcept {
        return _mm512_maskz_cvtepu8_epi32(kEveryLane, bytes);
    }

    // The colours of entries 64 k to 64 k + 63 by the low 6 bits of `lanes`.
    PANORAMA_TARGET_AVX512 __m512i Quarter(std::size_t k, __m512i lanes, __mmask16 bit5) const noexcept {
        const __m512i first = _mm512_permutex2var_epi32(entries_[4 * k], lanes, entries_[4 * k + 1]);
        const __m512i second = _mm512_permutex2var_epi32(entries_[4 * k + 2], lanes, entries_[4 * k + 3]);
        return _mm512_mask_blend_epi32(bit5, first, second);
    }

    __m512i entries_[16];
};

// The first 16 entries of a colour table, for 4-bit indices, in two 256-bit
// registers: a permute looks up eight indices, and no 512-bit register is
// needed. Call its members from code built for AVX-512 only.
class NibbleRegisters {
public:
    PANORAMA_TARGET_AVX512 explicit NibbleRegisters(const Palette& palette) noexcept
        : low_(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(palette.data()))),
          high_(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(palette.data() + 8))) {}

    // 32 pixels of 4-bit indices from 16 bytes, the high half of a byte
    // first: the high halves shifted down into their own bytes, interleaved
    // with the low ones, and each byte widened to a lane, whose bits above
    // its index the permute ignores.
    PANORAMA_TARGET_AVX512 void Write32(const std::uint8_t* bytes, Pixel* out) const noexcept {
        const __m128i packed = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
        const __m128i high = _mm_srli_epi16(packed, 4);
        const __m128i first = _mm_unpacklo_epi8(high, packed), second = _mm_unpackhi_epi8(high, packed);
        Write8(first, out);
        Write8(_mm_srli_si128(first, 8), out + 8);
        Write8(second, out + 16);
        Write8(_mm_srli_si128(second, 8), out + 24);
    }

private:
    // The pixels of the indices in the low 8 bytes of `indices`.
    PANORAMA_TARGET_AVX512 void Write8(__m128i indices, Pixel* out) const noexcept {
        const __m256i lanes = _mm256_cvtepu8_epi32(indices);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permutex2var_epi32(low_, lanes, high_));
    }

    __m256i low_, high_;
};
#endif

}  // namespace bmp
