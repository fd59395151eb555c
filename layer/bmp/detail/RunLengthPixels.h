#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "bmp/detail/IndexLookup.h"
#include "cpu/detail/Processor.h"
#include "pixels/Pixel.h"

// How the run-length decoder writes the pixels of its runs and absolute
// blocks: exactly, where a row ends, and in whole steps past their end in
// the fast path.
//
// For the decoder's source alone, in an unnamed namespace: the compiler
// then knows every caller of these functions, and inlines them and keeps
// values in registers across calls to them as it would were they written in
// that source. Functions that other units may share it treats more warily.

namespace bmp {

namespace {

// Runs and absolute blocks far from the row's end are written beyond their
// length, in whole steps, which takes fewer steps and spares the processor
// guessing where they end: runs of up to kShortRun pixels as kShortRun
// pixels, whatever their length. The pixels past an op's end (at most
// kOverhang) are overwritten by a later op or the row's end, or set back to
// zero by Finish.
constexpr std::size_t kShortRun = 64;
constexpr std::size_t kOverhang = kShortRun;

std::size_t RoundedUp(std::size_t count, std::size_t step) noexcept { return (count + step - 1) / step * step; }

// `count` pixels alternating between two colours (which may be one), `first`
// first: in stores of several pixels, the last of which may overlap the one
// before, so that a run takes few steps whatever its length.
void FillAlternating(Pixel* out, std::size_t count, Pixel first, Pixel second) noexcept {
    const Pixel pattern[9] = {first, second, first, second, first, second, first, second, first};
    const Pixel* ending = pattern + count % 2;  // the last pixels' phase
    if (count >= 8) {
        for (std::size_t i = 0; i + 8 <= count; i += 8) std::memcpy(out + i, pattern, 8 * sizeof(Pixel));
        std::memcpy(out + count - 8, ending, 8 * sizeof(Pixel));
    } else if (count >= 4) {
        std::memcpy(out, pattern, 4 * sizeof(Pixel));
        std::memcpy(out + count - 4, ending, 4 * sizeof(Pixel));
    } else {
        for (std::size_t i = 0; i < count; ++i) out[i] = pattern[i];
    }
}

// The pixels of an absolute block's `count` indices, exactly. RLE4 packs two
// indices in a byte, the first in its high bits.
template <bool kFourBit>
void ExactBlock(const Palette& palette, const std::uint8_t* bytes, std::size_t count, Pixel* out) noexcept {
    if (!kFourBit) return LookUpIndices8(palette, bytes, count, out);
    for (std::size_t i = 0; i < count; ++i) out[i] = palette[i % 2 == 0 ? bytes[i / 2] >> 4 : bytes[i / 2] & 0x0F];
}

// The two pixels that a byte of the data stands for, the first in the low
// half: in a run, its colour twice (RLE8) or the colours of its two indices
// (RLE4), which is also what a byte of an RLE4 block shows.
template <bool kFourBit>
class BytePixels {
public:
    explicit BytePixels(const Palette& palette) noexcept {
        for (unsigned byte = 0; byte < 256; ++byte) {
            const Pixel first = palette[kFourBit ? byte >> 4 : byte], second = palette[kFourBit ? byte & 0x0F : byte];
            pairs_[byte] = std::uint64_t{second} << 32 | first;
        }
    }
    std::uint64_t operator[](std::uint8_t byte) const noexcept { return pairs_[byte]; }

private:
    std::uint64_t pairs_[256];
};

// How the fast path writes a run of `count` pixels of the byte `value`, and
// an absolute block of `count` pixels: all of them, and up to kOverhang past
// them.
template <bool kFourBit>
class PortablePixels {
public:
    explicit PortablePixels(const Palette& palette) noexcept : palette_(palette), bytePixels_(palette) {}

    void Run(Pixel* out, std::size_t count, std::uint8_t value) const noexcept {
        const std::uint64_t two = bytePixels_[value];
        if (count <= kShortRun) {
            const std::uint64_t pattern[4] = {two, two, two, two};
            for (std::size_t i = 0; i < kShortRun; i += 8) std::memcpy(out + i, pattern, sizeof pattern);
        } else {
            FillAlternating(out, RoundedUp(count, 8), static_cast<Pixel>(two), static_cast<Pixel>(two >> 32));
        }
    }

    void Block(const std::uint8_t* bytes, std::size_t count, Pixel* out) const noexcept {
        if (!kFourBit) return LookUpIndices8(palette_, bytes, RoundedUp(count, 8), out);
        for (std::size_t i = 0; i < count; i += 2) {
            const std::uint64_t two = bytePixels_[bytes[i / 2]];
            std::memcpy(out + i, &two, sizeof two);
        }
    }

private:
    const Palette& palette_;
    BytePixels<kFourBit> bytePixels_;
};

#if defined(PANORAMA_AVX512)
// The same with AVX-512: runs in steps of 64 pixels, and blocks in steps of
// 32, looked up in the colour table's registers. RLE8 stores its runs from
// 512-bit registers, which its lookups take anyway; RLE4 from 256-bit ones
// alone, which keep the core at its full clock.
template <bool kFourBit>
class Avx512Pixels {
public:
    PANORAMA_TARGET_AVX512 explicit Avx512Pixels(const Palette& palette) noexcept
        : registers_(palette), bytePixels_(palette) {}

    PANORAMA_TARGET_AVX512 void Run(Pixel* out, std::size_t count, std::uint8_t value) const noexcept {
        const auto two = static_cast<long long>(bytePixels_[value]);
        for (std::size_t i = 0; i < count; i += kShortRun) {
            if constexpr (kFourBit) {
                const __m256i pattern = _mm256_set1_epi64x(two);
                for (std::size_t k = 0; k < kShortRun; k += 8)
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + k), pattern);
            } else {
                const __m512i pattern = _mm512_set1_epi64(two);
                for (std::size_t k = 0; k < kShortRun; k += 16) _mm512_storeu_si512(out + i + k, pattern);
            }
        }
    }

    PANORAMA_TARGET_AVX512 void Block(const std::uint8_t* bytes, std::size_t count, Pixel* out) const noexcept {
        for (std::size_t i = 0; i < count; i += 32) registers_.Write32(bytes + (kFourBit ? i / 2 : i), out + i);
    }

private:
    std::conditional_t<kFourBit, NibbleRegisters, PaletteRegisters> registers_;
    BytePixels<kFourBit> bytePixels_;
};
#endif

}  // namespace

}  // namespace bmp
