#include "bmp/detail/RunLength.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "bmp/detail/IndexLookup.h"
#include "cpu/detail/Processor.h"
#include "pixels/Pixel.h"

namespace bmp {

// All in this unit's unnamed namespace: knowing every caller, the compiler
// inlines the pixel writers and keeps values in registers across calls to them.
namespace {

// Runs and blocks far from the row's end are written in whole steps past
// their end, which takes fewer steps and spares the processor guessing where
// they end; a later op, the row's end or Finish overwrites the overhang.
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

// The longest op, a block of 255 indices padded to 16 bits: a fast-path op
// starts this far before the buffer's end, so needs no check that its bytes are there.
constexpr std::size_t kRoomBytes = 2 + 256;

// The processor's own prefetcher keeps up less well with the ops' overlapping,
// unaligned stores. An integer address, as it may lie past the picture; a prefetch never faults.
void PrefetchForWriting(const Pixel* out) noexcept {
    constexpr std::uintptr_t kAheadBytes = 1024;
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(out) + kAheadBytes), 1);
}

// The position of the next pixel, in the order the data stores them: row 0
// is the picture's bottom row. `x` never passes the width.
class Cursor {
public:
    Cursor(PixelBuffer& picture, const Palette& palette) noexcept
        : picture_(&picture), palette_(&palette), width_(picture.Width()), height_(picture.Height()), row_(Row(0)) {}

    bool Done() const noexcept { return y_ >= height_; }
    Pixel* Here() const noexcept { return row_ + x_; }
    // How many pixels can be written from here with the most that is written
    // past them still in the row; negative where not even that fits.
    std::int64_t Room() const noexcept { return width_ - x_ - static_cast<std::int64_t>(kOverhang); }
    // To `out`, in this row, after pixels written up to it.
    void MoveTo(const Pixel* out) noexcept { x_ = out - row_; }

    // `count` pixels alternating between two colours, clipped to the row.
    void ClippedRun(std::size_t count, Pixel first, Pixel second) noexcept {
        count = Clipped(count);
        FillAlternating(Here(), count, first, second);
        x_ += static_cast<std::int64_t>(count);
    }
    // `count` pixels of an absolute block, clipped to the row.
    template <bool kFourBit>
    void ClippedBlock(const std::uint8_t* bytes, std::size_t count) noexcept {
        count = Clipped(count);
        ExactBlock<kFourBit>(*palette_, bytes, count, Here());
        x_ += static_cast<std::int64_t>(count);
    }

    // Moves by a delta: `right` columns (no further than the row's end) and `down` rows.
    void SkipBy(std::int64_t right, std::int64_t down) noexcept { SkipTo(std::min(x_ + right, width_), y_ + down); }
    void SkipToNextRow() noexcept { SkipTo(0, y_ + 1); }
    void SkipToEnd() noexcept { SkipTo(0, height_); }

    // Where the data ends early: the pixels from here on keep the zeros of
    // a fresh picture, also where a run or block went past its end.
    void Finish() noexcept {
        if (!Done()) std::fill(row_ + x_, row_ + std::min<std::int64_t>(x_ + kOverhang, width_), Pixel{0});
    }

private:
    std::size_t Clipped(std::size_t count) const noexcept {
        return std::min(count, static_cast<std::size_t>(width_ - x_));
    }
    // Gives every pixel from here to (x, y) the colour of skipped pixels, colour-table entry 0.
    void SkipTo(std::int64_t x, std::int64_t y) noexcept {
        if (y >= height_) x = 0, y = height_;
        const Pixel skipped = (*palette_)[0];
        for (; y_ < y; ++y_, x_ = 0, row_ = Row(y_)) std::fill(row_ + x_, row_ + width_, skipped);
        if (y_ < height_ && x > x_) {
            std::fill(row_ + x_, row_ + x, skipped);
            x_ = x;
        }
    }
    Pixel* Row(std::int64_t storedRow) noexcept {
        return picture_->Row(static_cast<std::int32_t>(height_ - 1 - storedRow));
    }

    PixelBuffer* picture_;
    const Palette* palette_;
    std::int64_t width_;
    std::int64_t height_;
    std::int64_t x_ = 0;
    std::int64_t y_ = 0;
    Pixel* row_;  // stored row y_
};

class RunLengthDecoder {
public:
    RunLengthDecoder(const BmpInfo& info, PixelBuffer& picture) : palette_(info.palette), cursor_(picture, palette_) {}

    bool Done() const noexcept { return cursor_.Done(); }
    void Finish() noexcept { cursor_.Finish(); }
    const Palette& Colours() const noexcept { return palette_; }

    // Decodes ops until the picture is done or the next op is not all there
    // (with `kFast`: not kRoomBytes before the end, and `pixels` writing what has
    // room in the row); returns the bytes used. Inlined, to be built for each caller's instructions.
    template <bool kFast, bool kFourBit, class Pixels>
    [[gnu::always_inline]] inline std::size_t Decode(std::span<const std::uint8_t> bytes,
                                                     const Pixels& pixels) noexcept {
        // On a copy, which the compiler keeps in registers: the pixel stores
        // may alias anything as far as it knows, the cursor's own fields too.
        Cursor cursor = cursor_;
        const std::size_t used = DecodeOps<kFast, kFourBit>(cursor, bytes, pixels);
        cursor_ = cursor;
        return used;
    }

private:
    // RLE4 runs alternate the byte's two indices.
    template <bool kFourBit>
    Pixel First(std::uint8_t value) const noexcept {
        return palette_[kFourBit ? value >> 4 : value];
    }
    template <bool kFourBit>
    Pixel Second(std::uint8_t value) const noexcept {
        return palette_[kFourBit ? value & 0x0F : value];
    }
    template <bool kFourBit>
    static std::size_t AbsoluteOpBytes(std::uint8_t count) noexcept {
        const std::size_t blockBytes = kFourBit ? (count + 1u) / 2 : count;
        return 2 + blockBytes + blockBytes % 2;
    }

    // Runs and absolute blocks with room in the row, written by `pixels`, as
    // long as they start kRoomBytes or more before `end`; returns the first
    // op it leaves, of another kind or without that room. A loop of its own,
    // whose little state the compiler keeps in registers.
    template <bool kFourBit, class Pixels>
    [[gnu::always_inline]] inline const std::uint8_t* FastOps(const std::uint8_t* op, const std::uint8_t* end,
                                                              Cursor& cursor, const Pixels& pixels) const noexcept {
        Pixel* out = cursor.Here();
        std::int64_t room = cursor.Room();
        while (end - op >= static_cast<std::ptrdiff_t>(kRoomBytes)) {
            const std::uint8_t count = op[0], value = op[1];
            PrefetchForWriting(out);
            if (count > 0) {
                if (count > room) break;
                pixels.Run(out, count, value);
                op += 2;
            } else if (value >= 3) {
                if (value > room) break;
                pixels.Block(op + 2, value, out);
                op += AbsoluteOpBytes<kFourBit>(value);
            } else {
                break;
            }
            const std::uint8_t pixelsWritten = count > 0 ? count : value;
            out += pixelsWritten;
            room -= pixelsWritten;
        }
        cursor.MoveTo(out);
        return op;
    }

    template <bool kFast, bool kFourBit, class Pixels>
    [[gnu::always_inline]] inline std::size_t DecodeOps(Cursor& cursor, std::span<const std::uint8_t> bytes,
                                                        const Pixels& pixels) const noexcept;

    const Palette& palette_;
    Cursor cursor_;
};

template <bool kFast, bool kFourBit, class Pixels>
std::size_t RunLengthDecoder::DecodeOps(Cursor& cursor, std::span<const std::uint8_t> bytes,
                                        const Pixels& pixels) const noexcept {
    const std::ptrdiff_t reserve = kFast ? kRoomBytes : 2;  // from an op's start to the end of `bytes`, at least
    const std::uint8_t* const begin = bytes.data();
    const std::uint8_t* const end = begin + bytes.size();
    const std::uint8_t* op = begin;
    while (end - op >= reserve && !cursor.Done()) {
        if constexpr (kFast) {
            op = FastOps<kFourBit>(op, end, cursor, pixels);
            if (end - op < reserve) break;
        }
        // An op of any kind, its run or block clipped to the row.
        const std::uint8_t count = op[0], value = op[1];
        if (count > 0) {  // a run of `count` pixels
            cursor.ClippedRun(count, First<kFourBit>(value), Second<kFourBit>(value));
            op += 2;
        } else if (value >= 3) {  // `value` pixels stored one by one, padded to 16 bits
            const std::size_t opBytes = AbsoluteOpBytes<kFourBit>(value);
            const std::size_t there = std::min<std::size_t>(opBytes, end - op) - 2;
            const std::size_t present = std::min<std::size_t>(value, kFourBit ? there * 2 : there);
            cursor.ClippedBlock<kFourBit>(op + 2, present);
            if (present < value) return bytes.size();           // the data ends inside the block
            op += std::min<std::ptrdiff_t>(opBytes, end - op);  // a last block may lack its padding
        } else if (value == 0) {
            cursor.SkipToNextRow();
            op += 2;
        } else if (value == 1) {
            cursor.SkipToEnd();
            op += 2;
        } else {
            if (!kFast && end - op < 4) break;
            cursor.SkipBy(op[2], op[3]);
            op += 4;
        }
    }
    return static_cast<std::size_t>(op - begin);
}

// The fast path over one buffer, with each way of writing pixels.
using FastDecode = std::size_t (*)(RunLengthDecoder&, std::span<const std::uint8_t>);

template <bool kFourBit>
std::size_t DecodePortable(RunLengthDecoder& decoder, std::span<const std::uint8_t> bytes) {
    return decoder.Decode<true, kFourBit>(bytes, PortablePixels<kFourBit>(decoder.Colours()));
}

#if defined(PANORAMA_AVX512)
template <bool kFourBit>
PANORAMA_TARGET_AVX512 std::size_t DecodeAvx512(RunLengthDecoder& decoder, std::span<const std::uint8_t> bytes) {
    return decoder.Decode<true, kFourBit>(bytes, Avx512Pixels<kFourBit>(decoder.Colours()));
}
#endif

// The fast path's variants, best first, for Pick.
template <bool kFourBit>
constexpr cpu::Variant<FastDecode> kFastDecodes[] = {
#if defined(PANORAMA_AVX512)
    {cpu::Extension::Avx512, DecodeAvx512<kFourBit>},
#endif
    {cpu::Extension::None, DecodePortable<kFourBit>},
};

template <bool kFourBit>
void Decode(BufferedReader& data, const BmpInfo& info, cpu::Instructions instructions, PixelBuffer& picture) {
    RunLengthDecoder decoder(info, picture);
    const FastDecode fast = cpu::Pick(kFastDecodes<kFourBit>, instructions);
    // Whole buffers the fast way, but for their last ops, which go with the
    // next buffer; fewer than kRoomBytes left is the end of the data, where
    // ops may be cut short.
    for (;;) {
        const std::size_t used = fast(decoder, data.Peek(data.Capacity()));
        if (used == 0) break;
        data.Skip(used);
    }
    decoder.Decode<false, kFourBit>(data.Peek(data.Capacity()), PortablePixels<kFourBit>(decoder.Colours()));
    decoder.Finish();
}

}  // namespace

void DecodeRunLength(BufferedReader& data, const BmpInfo& info, cpu::Instructions instructions, PixelBuffer& picture) {
    if (info.coding == BmpInfo::Coding::Rle4) {
        Decode<true>(data, info, instructions, picture);
    } else {
        Decode<false>(data, info, instructions, picture);
    }
}

}  // namespace bmp
