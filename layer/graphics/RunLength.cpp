#include "RunLength.h"

#include <algorithm>
#include <cstring>

namespace bmp {

namespace {

// Runs and absolute blocks far from the row's end are written beyond their
// length, which takes fewer steps: runs of up to kShortRun pixels as
// kShortRun pixels, whatever their length, so that the processor need not
// guess where they end; longer runs, and absolute blocks, in whole chunks of
// kChunkPixels. The pixels past their end (at most kOverhang) are
// overwritten by a later op or the row's end, or set back to zero by Finish.
constexpr std::size_t kChunkPixels = 8;
constexpr std::size_t kShortRun = 64;
constexpr std::size_t kOverhang = kShortRun;

// The longest op: an absolute block of 255 indices, padded to 16 bits. In
// the fast path every op starts at least this many bytes, and a chunk's,
// before the end of what is buffered, so that it needs no check that all its
// bytes are there, and an absolute block can be read in whole chunks.
constexpr std::size_t kLongestOp = 2 + 256;
constexpr std::size_t kRoomBytes = kLongestOp + kChunkPixels;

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

// The pixels of an absolute block's first `count` indices, two at a time.
// RLE4 packs two indices in a byte, the first in its high bits.
template <bool FourBit>
void BlockPixels(const std::uint8_t* bytes, std::size_t count, const std::array<Pixel, 256>& palette,
                 Pixel* out) noexcept {
    const auto index = [bytes](std::size_t i) -> std::uint8_t {
        if (!FourBit) return bytes[i];
        return i % 2 == 0 ? bytes[i / 2] >> 4 : bytes[i / 2] & 0x0F;
    };
    std::size_t i = 0;
    for (; i + 2 <= count; i += 2) {
        const Pixel two[2] = {palette[index(i)], palette[index(i + 1)]};
        std::memcpy(out + i, two, sizeof two);
    }
    if (i < count) out[i] = palette[index(i)];
}

std::size_t RoundedUpToChunks(std::size_t count) noexcept {
    return (count + kChunkPixels - 1) / kChunkPixels * kChunkPixels;
}

// The position of the next pixel, in the order the data stores them: row 0
// is the picture's bottom row. `x` never passes the width.
class Cursor {
public:
    Cursor(PixelBuffer& picture, const std::array<Pixel, 256>& palette, bool fourBit) noexcept
        : picture_(picture),
          palette_(palette),
          fourBit_(fourBit),
          width_(picture.Width()),
          height_(picture.Height()),
          row_(Row(0)) {}

    bool Done() const noexcept { return y_ >= height_; }
    // Whether `count` pixels and the most that is written past them fit in the row from here.
    bool HasRoomFor(std::size_t count) const noexcept {
        return static_cast<std::int64_t>(count + kOverhang) <= width_ - x_;
    }

    // `count` pixels alternating between two colours, clipped to the row.
    void Run(std::size_t count, Pixel first, Pixel second) noexcept {
        if (!HasRoomFor(count)) {
            count = Clipped(count);
            FillAlternating(row_ + x_, count, first, second);
        } else if (count <= kShortRun) {
            const Pixel pattern[8] = {first, second, first, second, first, second, first, second};
            for (std::size_t i = 0; i < kShortRun; i += 8) std::memcpy(row_ + x_ + i, pattern, sizeof pattern);
        } else {
            FillAlternating(row_ + x_, RoundedUpToChunks(count), first, second);
        }
        x_ += static_cast<std::int64_t>(count);
    }
    // `count` pixels of an absolute block, clipped to the row.
    void Indices(const std::uint8_t* bytes, std::size_t count) noexcept {
        count = Clipped(count);
        Block(bytes, count);
        x_ += static_cast<std::int64_t>(count);
    }
    // The same in whole chunks, reading up to a chunk's bytes past the block:
    // where HasRoomFor(count) and those bytes are there.
    void IndicesInChunks(const std::uint8_t* bytes, std::size_t count) noexcept {
        Block(bytes, RoundedUpToChunks(count));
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
    void Block(const std::uint8_t* bytes, std::size_t count) noexcept {
        if (fourBit_) {
            BlockPixels<true>(bytes, count, palette_, row_ + x_);
        } else {
            BlockPixels<false>(bytes, count, palette_, row_ + x_);
        }
    }
    // Gives every pixel from here to (x, y) the colour of skipped pixels, colour-table entry 0.
    void SkipTo(std::int64_t x, std::int64_t y) noexcept {
        if (y >= height_) x = 0, y = height_;
        for (; y_ < y; ++y_, x_ = 0, row_ = Row(y_)) std::fill(row_ + x_, row_ + width_, palette_[0]);
        if (y_ < height_ && x > x_) {
            std::fill(row_ + x_, row_ + x, palette_[0]);
            x_ = x;
        }
    }
    Pixel* Row(std::int64_t storedRow) noexcept {
        return picture_.Row(static_cast<std::int32_t>(height_ - 1 - storedRow));
    }

    PixelBuffer& picture_;
    const std::array<Pixel, 256>& palette_;
    bool fourBit_;
    std::int64_t width_;
    std::int64_t height_;
    std::int64_t x_ = 0;
    std::int64_t y_ = 0;
    Pixel* row_;  // stored row y_
};

class RunLengthDecoder {
public:
    RunLengthDecoder(const BmpInfo& info, PixelBuffer& picture)
        : fourBit_(info.coding == BmpInfo::Coding::Rle4),
          palette_(info.palette),
          cursor_(picture, palette_, fourBit_) {}

    bool Done() const noexcept { return cursor_.Done(); }
    void Finish() noexcept { cursor_.Finish(); }

    // Decodes ops from `bytes` until the picture is done or the next op is
    // not all there; returns how many bytes it used. With `kFast`, only ops
    // that start kRoomBytes or more before the end of `bytes`.
    template <bool kFast>
    std::size_t Decode(std::span<const std::uint8_t> bytes) noexcept;

private:
    bool fourBit_;
    const std::array<Pixel, 256>& palette_;
    Cursor cursor_;
};

template <bool kFast>
std::size_t RunLengthDecoder::Decode(std::span<const std::uint8_t> bytes) noexcept {
    const std::ptrdiff_t reserve = kFast ? kRoomBytes : 2;  // from an op's start to the end of `bytes`, at least
    const std::uint8_t* const begin = bytes.data();
    const std::uint8_t* const end = begin + bytes.size();
    const std::uint8_t* op = begin;
    while (end - op >= reserve && !cursor_.Done()) {
        const std::uint8_t count = op[0], value = op[1];
        if (count > 0) {  // a run of `count` pixels
            // RLE4 runs alternate the byte's two indices.
            cursor_.Run(count, palette_[fourBit_ ? value >> 4 : value], palette_[fourBit_ ? value & 0x0F : value]);
            op += 2;
        } else if (value == 0) {
            cursor_.SkipToNextRow();
            op += 2;
        } else if (value == 1) {
            cursor_.SkipToEnd();
            op += 2;
        } else if (value == 2) {
            if (!kFast && end - op < 4) break;
            cursor_.SkipBy(op[2], op[3]);
            op += 4;
        } else {  // `value` pixels stored one by one, padded to 16 bits
            const std::size_t blockBytes = fourBit_ ? (value + 1u) / 2 : value;
            const std::size_t opBytes = 2 + blockBytes + blockBytes % 2;
            if (kFast && cursor_.HasRoomFor(value)) {
                cursor_.IndicesInChunks(op + 2, value);
            } else {
                const std::size_t there = std::min<std::size_t>(opBytes, end - op) - 2;
                const std::size_t present = std::min<std::size_t>(value, fourBit_ ? there * 2 : there);
                cursor_.Indices(op + 2, present);
                if (present < value) return bytes.size();  // the data ends inside the block
            }
            op += std::min<std::ptrdiff_t>(opBytes, end - op);  // a last block may lack its padding
        }
    }
    return static_cast<std::size_t>(op - begin);
}

}  // namespace

void DecodeRunLength(BufferedReader& data, const BmpInfo& info, Instructions, PixelBuffer& picture) {
    RunLengthDecoder decoder(info, picture);
    // Whole buffers the fast way, but for their last ops, which go with the
    // next buffer; fewer than kRoomBytes left is the end of the data, where
    // ops may be cut short.
    for (;;) {
        const std::size_t used = decoder.Decode<true>(data.Peek(data.Capacity()));
        if (used == 0) break;
        data.Skip(used);
    }
    decoder.Decode<false>(data.Peek(data.Capacity()));
    decoder.Finish();
}

}  // namespace bmp
