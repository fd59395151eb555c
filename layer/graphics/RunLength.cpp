#include "RunLength.h"

#include <algorithm>
#include <cstring>

#include "PixelRows.h"

namespace bmp {

namespace {

// Runs and absolute blocks far from the row's end are written in whole
// chunks of this many pixels, which takes fewer steps than their exact
// length would. Up to a chunk past their end holds pixels that a later op,
// the row's end or Finish overwrites.
constexpr std::size_t kChunkPixels = 8;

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

std::size_t RoundedUpToChunks(std::size_t count) noexcept {
    return (count + kChunkPixels - 1) / kChunkPixels * kChunkPixels;
}

// The position of the next pixel, in the order the data stores them: row 0
// is the picture's bottom row. `x` never passes the width.
class Cursor {
public:
    Cursor(PixelBuffer& picture, Pixel skipped) noexcept
        : picture_(picture), width_(picture.Width()), height_(picture.Height()), skipped_(skipped), row_(Row(0)) {}

    bool Done() const noexcept { return y_ >= height_; }
    // Whether `count` pixels and a chunk more fit in the row from here.
    bool HasRoomFor(std::size_t count) const noexcept {
        return static_cast<std::int64_t>(count + kChunkPixels) <= width_ - x_;
    }

    // `count` pixels alternating between two colours, clipped to the row;
    // in whole chunks where HasRoomFor(count).
    void Run(std::size_t count, Pixel first, Pixel second) noexcept {
        if (HasRoomFor(count)) {
            FillAlternating(row_ + x_, RoundedUpToChunks(count), first, second);
        } else {
            count = Clipped(count);
            FillAlternating(row_ + x_, count, first, second);
        }
        x_ += static_cast<std::int64_t>(count);
    }
    // `count` pixels of an absolute block, clipped to the row.
    void Indices(const PixelRows& indices, const std::uint8_t* bytes, std::size_t count) noexcept {
        count = Clipped(count);
        indices.Convert(bytes, count, row_ + x_);
        x_ += static_cast<std::int64_t>(count);
    }
    // The same in whole chunks, reading up to a chunk's bytes past the block:
    // where HasRoomFor(count) and those bytes are there.
    void IndicesInChunks(const PixelRows& indices, const std::uint8_t* bytes, std::size_t count) noexcept {
        indices.Convert(bytes, RoundedUpToChunks(count), row_ + x_);
        x_ += static_cast<std::int64_t>(count);
    }

    // Moves by a delta: `right` columns (no further than the row's end) and `down` rows.
    void SkipBy(std::int64_t right, std::int64_t down) noexcept { SkipTo(std::min(x_ + right, width_), y_ + down); }
    void SkipToNextRow() noexcept { SkipTo(0, y_ + 1); }
    void SkipToEnd() noexcept { SkipTo(0, height_); }

    // Where the data ends early: the pixels from here on keep the zeros of
    // a fresh picture, also where a chunk went past.
    void Finish() noexcept {
        if (!Done()) std::fill(row_ + x_, row_ + std::min<std::int64_t>(x_ + kChunkPixels, width_), Pixel{0});
    }

private:
    std::size_t Clipped(std::size_t count) const noexcept {
        return std::min(count, static_cast<std::size_t>(width_ - x_));
    }
    // Gives every pixel from here to (x, y) the colour of skipped pixels.
    void SkipTo(std::int64_t x, std::int64_t y) noexcept {
        if (y >= height_) x = 0, y = height_;
        for (; y_ < y; ++y_, x_ = 0, row_ = Row(y_)) std::fill(row_ + x_, row_ + width_, skipped_);
        if (y_ < height_ && x > x_) {
            std::fill(row_ + x_, row_ + x, skipped_);
            x_ = x;
        }
    }
    Pixel* Row(std::int64_t storedRow) noexcept {
        return picture_.Row(static_cast<std::int32_t>(height_ - 1 - storedRow));
    }

    PixelBuffer& picture_;
    std::int64_t width_;
    std::int64_t height_;
    Pixel skipped_;
    std::int64_t x_ = 0;
    std::int64_t y_ = 0;
    Pixel* row_;  // stored row y_
};

class RunLengthDecoder {
public:
    RunLengthDecoder(const BmpInfo& info, PixelBuffer& picture)
        : fourBit_(info.coding == BmpInfo::Coding::Rle4),
          palette_(info.palette),
          indices_(info),
          cursor_(picture, palette_[0]) {}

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
    const PixelRows indices_;  // absolute blocks hold indices as uncompressed 4- and 8-bit rows do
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
                cursor_.IndicesInChunks(indices_, op + 2, value);
            } else {
                const std::size_t there = std::min<std::size_t>(opBytes, end - op) - 2;
                const std::size_t present = std::min<std::size_t>(value, fourBit_ ? there * 2 : there);
                cursor_.Indices(indices_, op + 2, present);
                if (present < value) return bytes.size();  // the data ends inside the block
            }
            op += std::min<std::ptrdiff_t>(opBytes, end - op);  // a last block may lack its padding
        }
    }
    return static_cast<std::size_t>(op - begin);
}

}  // namespace

void DecodeRunLength(BufferedReader& data, const BmpInfo& info, PixelBuffer& picture) {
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
