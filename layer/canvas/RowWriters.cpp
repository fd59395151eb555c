#include "canvas/detail/RowWriters.h"

#include <algorithm>
#include <cstring>

#include "cpu/detail/Processor.h"

namespace canvas {

Stores StoresFor(const PixelSurface& surface) noexcept {
    const auto bytes =
        static_cast<std::size_t>(surface.height) * static_cast<std::size_t>(surface.stride) * sizeof(Pixel);
    return bytes >= kStreamedBytes ? Stores::Streamed : Stores::Cached;
}

namespace {

#if defined(PANORAMA_X86)
bool Aligned(const Pixel* pixels) noexcept { return reinterpret_cast<std::uintptr_t>(pixels) % 16 == 0; }

// Four pixels, streamed to an aligned address or stored through the cache.
template <Stores kStores>
PANORAMA_TARGET_SSE2 void Store(Pixel* to, __m128i pixels) noexcept {
    if constexpr (kStores == Stores::Streamed) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(to), pixels);
    } else {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), pixels);
    }
}

// One pixel, streamed too where the rest of its row is: a plain store would
// fetch its cache line, which the streamed stores beside it then have to
// evict again, once at each end of every row.
template <Stores kStores>
PANORAMA_TARGET_SSE2 void StoreOne(Pixel* to, Pixel pixel) noexcept {
    if constexpr (kStores == Stores::Streamed) {
        _mm_stream_si32(reinterpret_cast<int*>(to), static_cast<int>(pixel));
    } else {
        *to = pixel;
    }
}

template <Stores kStores>
PANORAMA_TARGET_SSE2 void FillPixels(Pixel* to, Pixel colour, std::size_t count) noexcept {
    std::size_t i = 0;
    if constexpr (kStores == Stores::Streamed) {
        for (; i < count && !Aligned(to + i); ++i) StoreOne<kStores>(to + i, colour);
    }
    const __m128i pixels = _mm_set1_epi32(static_cast<int>(colour));
    for (; i + 4 <= count; i += 4) Store<kStores>(to + i, pixels);
    for (; i < count; ++i) StoreOne<kStores>(to + i, colour);
}

// 2 x 2 blocks of consecutive pixels, as at 200 %: each four source pixels
// become eight, stored to both rows from the same registers, so that no row
// is read back. Streamed, the rows must be aligned alike; a first block
// that starts half way into 16 bytes is written on its own.
template <Stores kStores>
PANORAMA_TARGET_SSE2 void WriteDoubledPair(const BlockRows& out, const Pixel* from) noexcept {
    Pixel* first = out.to;
    Pixel* second = out.to + out.stride;
    std::int64_t x = 0;
    if constexpr (kStores == Stores::Streamed) {
        if (!Aligned(first) && out.width >= 2) {
            for (Pixel* block : {first, first + 1, second, second + 1}) StoreOne<kStores>(block, *from);
            ++from;
            x = 2;
        }
    }
    for (; x + 8 <= out.width; x += 8, from += 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i low = _mm_unpacklo_epi32(pixels, pixels), high = _mm_unpackhi_epi32(pixels, pixels);
        Store<kStores>(first + x, low);
        Store<kStores>(first + x + 4, high);
        Store<kStores>(second + x, low);
        Store<kStores>(second + x + 4, high);
    }
    for (std::int64_t i = 0; x + i < out.width; ++i) {
        StoreOne<kStores>(first + x + i, from[i / 2]);
        StoreOne<kStores>(second + x + i, from[i / 2]);
    }
}

PANORAMA_TARGET_SSE2 void FillRowSse2(Pixel* to, Pixel colour, std::size_t count, Stores stores) noexcept {
    if (stores == Stores::Streamed) return FillPixels<Stores::Streamed>(to, colour, count);
    FillPixels<Stores::Cached>(to, colour, count);
}

// Two rows 16-byte aligned alike, each aligned or 8 bytes short of it.
PANORAMA_TARGET_SSE2 void WriteDoubledPairSse2(const BlockRows& out, const Pixel* from, Stores stores) noexcept {
    const bool alike = out.stride % 4 == 0 && reinterpret_cast<std::uintptr_t>(out.to) % 8 == 0;
    if (stores == Stores::Streamed && alike) return WriteDoubledPair<Stores::Streamed>(out, from);
    WriteDoubledPair<Stores::Cached>(out, from);
}

PANORAMA_TARGET_SSE2 void FinishStoresSse2(Stores stores) noexcept {
    if (stores == Stores::Streamed) _mm_sfence();
}
#endif

// The C library's copy, whatever the stores: it picks its moves for the
// processor, and a frame's rows so copied cost less than streamed ones, on
// X11 and on Wayland alike (bench/README.md, "Rows for a surface read next").
void CopyRowPlain(Pixel* to, const Pixel* from, std::size_t count, Stores) noexcept {
    std::memcpy(to, from, count * sizeof(Pixel));
}

void FillRowPlain(Pixel* to, Pixel colour, std::size_t count, Stores) noexcept { std::fill_n(to, count, colour); }

void FinishStoresPlain(Stores) noexcept {}

// The row writers of one extension. Without a writer of 2 x 2 blocks of
// consecutive pixels, those are written as blocks of any size.
struct RowCode {
    void (*copy)(Pixel* to, const Pixel* from, std::size_t count, Stores stores) noexcept;
    void (*fill)(Pixel* to, Pixel colour, std::size_t count, Stores stores) noexcept;
    void (*doubledPair)(const BlockRows& out, const Pixel* from, Stores stores) noexcept;
    void (*finish)(Stores stores) noexcept;
};

// The variants, best first, for Pick. A canvas takes all that the processor has.
constexpr cpu::Variant<RowCode> kRowCode[] = {
#if defined(PANORAMA_X86)
    {cpu::Extension::Sse2, {CopyRowPlain, FillRowSse2, WriteDoubledPairSse2, FinishStoresSse2}},
#endif
    {cpu::Extension::None, {CopyRowPlain, FillRowPlain, nullptr, FinishStoresPlain}},
};

RowCode Picked() noexcept { return cpu::Pick(kRowCode, cpu::Instructions::UpToAvx512); }

}  // namespace

void FinishStores(Stores stores) noexcept { Picked().finish(stores); }

void CopyRow(Pixel* to, const Pixel* from, std::size_t count, Stores stores) noexcept {
    Picked().copy(to, from, count, stores);
}

void FillRow(Pixel* to, Pixel colour, std::size_t count, Stores stores) noexcept {
    Picked().fill(to, colour, count, stores);
}

namespace {

// Blocks of any size: the first row pixel by pixel, the others copies of it.
void WriteAnyBlocks(const BlockRows& out, const Pixel* from, std::int32_t step, std::int32_t scale,
                    Stores stores) noexcept {
    Pixel* row = out.to;
    for (std::int64_t x = 0; x < out.width; from += step) {
        const std::int64_t length = std::min<std::int64_t>(scale, out.width - x);
        std::fill_n(row + x, length, *from);
        x += length;
    }
    for (std::int64_t y = 1; y < out.rows; ++y)
        CopyRow(out.to + y * out.stride, row, static_cast<std::size_t>(out.width), stores);
}

}  // namespace

void WriteBlocks(const BlockRows& out, const Pixel* from, std::int32_t step, std::int32_t scale,
                 Stores stores) noexcept {
    const RowCode code = Picked();
    if (step == 1 && scale == 2 && out.rows == 2 && code.doubledPair) return code.doubledPair(out, from, stores);
    WriteAnyBlocks(out, from, step, scale, stores);
}

}  // namespace canvas
