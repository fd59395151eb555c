#include "bmp/detail/PixelConverter.h"

#include <cstring>

#include "bmp/detail/IndexLookup.h"
#include "bmp/detail/LittleEndian.h"
#include "bmp/detail/TrueColour.h"
#include "cpu/detail/Processor.h"

namespace bmp {

namespace {

Pixel FromMasks(std::uint32_t stored, const Channel& r, const Channel& g, const Channel& b) noexcept {
    return OpaquePixel(r.Scaled(stored), g.Scaled(stored), b.Scaled(stored));
}

// The pixels that each unit of stored indices shows, in order: a unit (one
// byte, or two of 8-bit indices) converts with one copy. Within a byte the
// high bits come first; of two bytes the first, which is the unit's low byte.
std::vector<Pixel> UnitColours(const std::array<Pixel, 256>& palette, unsigned bits, unsigned unitBytes) {
    const unsigned perByte = 8 / bits;
    const unsigned indexMask = (1u << bits) - 1;
    const std::size_t units = std::size_t{1} << (8 * unitBytes);
    const unsigned perUnit = perByte * unitBytes;
    std::vector<Pixel> colours(units * perUnit);
    for (std::size_t unit = 0; unit < units; ++unit) {
        for (unsigned k = 0; k < perUnit; ++k) {
            const unsigned byte = unit >> (8 * (k / perByte)) & 0xFF;
            colours[unit * perUnit + k] = palette[byte >> (8 - bits * (k % perByte + 1)) & indexMask];
        }
    }
    return colours;
}

// 8-bit indices convert in pairs, through a table of every pair, where the
// file holds many more pixels than the table has entries.
bool PairsIndices(const BmpInfo& info) noexcept { return info.pixelDataEnd - info.pixelDataBegin > (1u << 18); }

// A table of every 16-bit word's pixel pays where the file holds more
// pixels than the table has entries.
bool UsesWordTable(const BmpInfo& info) noexcept { return (info.pixelDataEnd - info.pixelDataBegin) / 2 > (1u << 16); }

bool IsPlainRgb(const std::uint32_t masks[3]) noexcept {
    return masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF;
}

}  // namespace

struct Conversions {
    using Converter = PixelConverter::Converter;

    // Indices, a unit of `UnitBytes` bytes and `UnitPixels` pixels at a time,
    // eight bytes of units a load: a copy of each unit's pixels, and few
    // loads besides.
    template <std::size_t UnitBytes, std::size_t UnitPixels>
    static void Indexed(const PixelConverter& format, const std::uint8_t* stored, std::size_t count, Pixel* out) {
        constexpr std::size_t kUnitBits = 8 * UnitBytes, kUnitsPerLoad = 8 / UnitBytes;
        const auto coloursOf = [colours = format.unitColours_.data()](std::uint64_t unit) {
            return colours + (unit & ((std::uint64_t{1} << kUnitBits) - 1)) * UnitPixels;
        };
        constexpr std::size_t kUnitSize = sizeof(Pixel) * UnitPixels;
        std::size_t i = 0;
        for (; i + kUnitsPerLoad * UnitPixels <= count; i += kUnitsPerLoad * UnitPixels, stored += 8) {
            const std::uint64_t units = Load64(stored);
            for (std::size_t k = 0; k < kUnitsPerLoad; ++k) {
                std::memcpy(out + i + k * UnitPixels, coloursOf(units >> (kUnitBits * k)), kUnitSize);
            }
        }
        for (; i + UnitPixels <= count; i += UnitPixels, stored += UnitBytes) {
            std::memcpy(out + i, coloursOf(UnitBytes == 1 ? stored[0] : Load16(stored)), kUnitSize);
        }
        // A row can end inside a unit: its last pixels lie in the unit's first
        // byte, and the unit of that byte with zeros after it begins with them.
        if (i < count) std::memcpy(out + i, coloursOf(stored[0]), sizeof(Pixel) * (count - i));
    }

#if defined(PANORAMA_X86)
    // Eight pixels from the colour table's 16 entries, held in two registers:
    // a permute in each by an index's low 3 bits, a blend on its bit 3.
    PANORAMA_TARGET_AVX2 static void Write4(__m256i low, __m256i high, __m256i indices, Pixel* out) {
        const __m256 fromLow = _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(low, indices));
        const __m256 fromHigh = _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(high, indices));
        const __m256 bit3 = _mm256_castsi256_ps(_mm256_slli_epi32(indices, 28));  // as the sign bit
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                            _mm256_castps_si256(_mm256_blendv_ps(fromLow, fromHigh, bit3)));
    }

    // 4-bit indices, sixteen at a time, the last few through the table of each byte's pixels.
    PANORAMA_TARGET_AVX2 static void Indices4Avx2(const PixelConverter& format, const std::uint8_t* stored,
                                                  std::size_t count, Pixel* out) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(format.palette_.data()));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(format.palette_.data() + 8));
        const __m128i nibble = _mm_set1_epi8(0x0F);
        std::size_t i = 0;
        for (; i + 16 <= count; i += 16) {
            const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(stored + i / 2));
            // A byte's high nibble is its first pixel.
            const __m128i indices =
                _mm_unpacklo_epi8(_mm_and_si128(_mm_srli_epi16(bytes, 4), nibble), _mm_and_si128(bytes, nibble));
            Write4(low, high, _mm256_cvtepu8_epi32(indices), out + i);
            Write4(low, high, _mm256_cvtepu8_epi32(_mm_srli_si128(indices, 8)), out + i + 8);
        }
        Indexed<1, 2>(format, stored + i / 2, count - i, out + i);
    }
#endif

#if defined(PANORAMA_AVX512)
    // 8-bit indices, sixteen at a time.
    PANORAMA_TARGET_AVX512 static void Indices8Avx512(const PixelConverter& format, const std::uint8_t* stored,
                                                      std::size_t count, Pixel* out) {
        const PaletteRegisters palette(format.palette_);
        std::size_t i = 0;
        for (; i + 16 <= count; i += 16) palette.Write8(stored + i, out + i);
        if (i < count) palette.Write8(stored + i, count - i, out + i);
    }

    // 4-bit indices, 32 at a time, the last few through the table of each byte's pixels.
    PANORAMA_TARGET_AVX512 static void Indices4Avx512(const PixelConverter& format, const std::uint8_t* stored,
                                                      std::size_t count, Pixel* out) {
        const NibbleRegisters palette(format.palette_);
        std::size_t i = 0;
        for (; i + 32 <= count; i += 32) palette.Write32(stored + i / 2, out + i);
        Indexed<1, 2>(format, stored + i / 2, count - i, out + i);
    }
#endif

    // A conversion of a fixed layout, which needs nothing of the format.
    template <auto kConvert>
    static void Fixed(const PixelConverter&, const std::uint8_t* stored, std::size_t count, Pixel* out) {
        kConvert(stored, count, out);
    }

    // 16 bits where each channel has a short scale.
    template <auto kConvert>
    static void Scaled16(const PixelConverter& format, const std::uint8_t* stored, std::size_t count, Pixel* out) {
        kConvert(format.scales_, stored, count, out);
    }

    static void Table16(const PixelConverter& format, const std::uint8_t* stored, std::size_t count, Pixel* out) {
        for (std::size_t i = 0; i < count; ++i) out[i] = format.wordColours_[Load16(stored + 2 * i)];
    }

    static void Masked16(const PixelConverter& format, const std::uint8_t* stored, std::size_t count, Pixel* out) {
        const Channel r(format.masks_[0]), g(format.masks_[1]), b(format.masks_[2]);
        for (std::size_t i = 0; i < count; ++i) out[i] = FromMasks(Load16(stored + 2 * i), r, g, b);
    }

    static void Masked32(const PixelConverter& format, const std::uint8_t* stored, std::size_t count, Pixel* out) {
        const Channel r(format.masks_[0]), g(format.masks_[1]), b(format.masks_[2]);
        for (std::size_t i = 0; i < count; ++i) out[i] = FromMasks(Load32(stored + 4 * i), r, g, b);
    }

    // The variants of each format's conversion, best first, for Pick. Where
    // a format has other ways that its data decides, ConverterFor chooses
    // among those.
    static constexpr cpu::Variant<Converter> kIndices4[] = {
#if defined(PANORAMA_AVX512)
        {cpu::Extension::Avx512, Indices4Avx512},
#endif
#if defined(PANORAMA_X86)
        {cpu::Extension::Avx2, Indices4Avx2},
#endif
        {cpu::Extension::None, Indexed<1, 2>},
    };
    // Null: through the tables of each byte's or pair's pixels.
    static constexpr cpu::Variant<Converter> kIndices8[] = {
#if defined(PANORAMA_AVX512)
        {cpu::Extension::Avx512, Indices8Avx512},
#endif
        {cpu::Extension::None, nullptr},
    };
    static constexpr cpu::Variant<Converter> kScaled16[] = {
#if defined(PANORAMA_X86)
        {cpu::Extension::Avx2, Scaled16<ConvertWords16Avx2>},
#endif
        {cpu::Extension::None, Scaled16<ConvertWords16>},
    };
    static constexpr cpu::Variant<Converter> kRgb24[] = {
#if defined(PANORAMA_X86)
        {cpu::Extension::Avx2, Fixed<ConvertRgb24Avx2>},
        {cpu::Extension::Ssse3, Fixed<ConvertRgb24Ssse3>},
        {cpu::Extension::Sse2, Fixed<ConvertRgb24Sse2>},
#endif
        {cpu::Extension::None, Fixed<ConvertRgb24>},
    };
    static constexpr cpu::Variant<Converter> kRgb32[] = {
#if defined(PANORAMA_X86)
        {cpu::Extension::Avx2, Fixed<ConvertRgb32Avx2>},
#endif
        {cpu::Extension::None, Fixed<ConvertRgb32>},
    };
};

PixelConverter::PixelConverter(const BmpInfo& info, cpu::Instructions instructions)
    : instructions_(instructions),
      groupBytes_(info.bitsPerPixel < 8 ? 1 : info.bitsPerPixel / 8),
      pixelsPerGroup_(info.bitsPerPixel < 8 ? 8 / info.bitsPerPixel : 1),
      masks_{info.redMask, info.greenMask, info.blueMask},
      convert_(ConverterFor(info)) {}

PixelConverter::Converter PixelConverter::ConverterFor(const BmpInfo& info) {
    switch (info.bitsPerPixel) {
        case 1: unitColours_ = UnitColours(info.palette, 1, 1); return Conversions::Indexed<1, 8>;
        case 4:
            unitColours_ = UnitColours(info.palette, 4, 1);  // also for the row's last few in the vector paths
            palette_ = info.palette;
            return cpu::Pick(Conversions::kIndices4, instructions_);
        case 8:
            if (const Converter vector = cpu::Pick(Conversions::kIndices8, instructions_)) {
                palette_ = info.palette;
                return vector;
            }
            if (PairsIndices(info)) {
                unitColours_ = UnitColours(info.palette, 8, 2);
                return Conversions::Indexed<2, 2>;
            }
            unitColours_.assign(info.palette.begin(), info.palette.end());
            return Conversions::Indexed<1, 1>;
        case 16: {
            const Channel r(info.redMask), g(info.greenMask), b(info.blueMask);
            const auto red = FindShortScale(r), green = FindShortScale(g), blue = FindShortScale(b);
            if (red && green && blue) {
                scales_ = {*red, *green, *blue};
                return cpu::Pick(Conversions::kScaled16, instructions_);
            }
            if (!UsesWordTable(info)) return Conversions::Masked16;
            wordColours_.resize(1 << 16);
            for (std::uint32_t word = 0; word < wordColours_.size(); ++word)
                wordColours_[word] = FromMasks(word, r, g, b);
            return Conversions::Table16;
        }
        case 24: return cpu::Pick(Conversions::kRgb24, instructions_);
        default:
            if (!IsPlainRgb(masks_)) return Conversions::Masked32;
            return cpu::Pick(Conversions::kRgb32, instructions_);
    }
}

}  // namespace bmp
