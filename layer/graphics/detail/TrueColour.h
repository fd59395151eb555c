#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "Channels.h"
#include "Pixel.h"

namespace bmp {

// Conversions of true-colour pixels of a fixed layout, written for the
// compiler to vectorise for the processor's baseline (SSE2 on x86-64, NEON
// on arm64), and with SSSE3 (24 bits) where the processor has it; the Avx2
// ones for processors with AVX2 (HasAvx2 in Processor.h).

// `count` little-endian 16-bit words, each channel by its short scale (red,
// green, blue).
void ConvertWords16(const std::array<ShortScale, 3>& scales, const std::uint8_t* stored, std::size_t count,
                    Pixel* out) noexcept;
void ConvertWords16Avx2(const std::array<ShortScale, 3>& scales, const std::uint8_t* stored, std::size_t count,
                        Pixel* out) noexcept;

// `count` pixels of three bytes: blue, green, red.
void ConvertRgb24(const std::uint8_t* stored, std::size_t count, Pixel* out) noexcept;

// The same with SSSE3, for processors that have it (HasSsse3 in Processor.h).
void ConvertRgb24Ssse3(const std::uint8_t* stored, std::size_t count, Pixel* out) noexcept;
void ConvertRgb24Avx2(const std::uint8_t* stored, std::size_t count, Pixel* out) noexcept;

// `count` 32-bit words of 0xXXRRGGBB, the top byte unused.
void ConvertRgb32(const std::uint8_t* stored, std::size_t count, Pixel* out) noexcept;
void ConvertRgb32Avx2(const std::uint8_t* stored, std::size_t count, Pixel* out) noexcept;

}  // namespace bmp
