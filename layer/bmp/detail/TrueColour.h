#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "bmp/detail/Channels.h"
#include "cpu/detail/Processor.h"
#include "pixels/Pixel.h"

namespace bmp {

// Conversions of true-colour pixels of a fixed layout: without a suffix for
// the compiler to vectorise for the baseline, otherwise for the x86 extension named.

// `count` little-endian 16-bit words, each channel by its short scale (red,
// green, blue).
void ConvertWords16(const std::array<ShortScale, 3>& scales, const std::uint8_t* stored, std::size_t count,
                    Pixel* out) noexcept;

// `count` pixels of three bytes: blue, green, red.
void ConvertRgb24(const std::uint8_t* stored, std::size_t count, Pixel* out) noexcept;

// `count` 32-bit words of 0xXXRRGGBB, the top byte unused.
void ConvertRgb32(const std::uint8_t* stored, std::size_t count, Pixel* out) noexcept;

#if defined(PANORAMA_X86)
void ConvertWords16Avx2(const std::array<ShortScale, 3>& scales, const std::uint8_t* stored, std::size_t count,
                        Pixel* out) noexcept;
void ConvertRgb24Sse2(const std::uint8_t* stored, std::size_t count, Pixel* out) noexcept;
void ConvertRgb24Ssse3(const std::uint8_t* stored, std::size_t count, Pixel* out) noexcept;
void ConvertRgb24Avx2(const std::uint8_t* stored, std::size_t count, Pixel* out) noexcept;
void ConvertRgb32Avx2(const std::uint8_t* stored, std::size_t count, Pixel* out) noexcept;
#endif

}  // namespace bmp
