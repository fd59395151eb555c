#include "RunLength.h"

#include <algorithm>
#include <array>

namespace bmp {

namespace {

// The index of pixel `i` of an absolute block: RLE4 packs two per byte.
std::uint8_t IndexAt(const std::uint8_t* bytes, std::size_t i, bool fourBit) noexcept {
    if (!fourBit) return bytes[i];
    const std::uint8_t byte = bytes[i / 2];
    return i % 2 == 0 ? byte >> 4 : byte & 0x0F;
}

// The position of the next pixel, in the order the data stores them: row 0
// is the picture's bottom row. `x` never passes the width.
class Cursor {
public:
    Cursor(PixelBuffer& picture, Pixel skipped) noexcept
        : picture_(picture), width_(picture.Width()), height_(picture.Height()), skipped_(skipped) {}

    bool Done() const noexcept { return y_ >= height_; }

    // `count` pixels alternating between two colours, clipped to the row.
    void Run(std::size_t count, Pixel first, Pixel second) noexcept {
        const std::int64_t shown = std::min<std::int64_t>(static_cast<std::int64_t>(count), width_ - x_);
        Pixel* out = Row(y_) + x_;
        if (first == second) {
            std::fill(out, out + shown, first);
        } else {
            for (std::int64_t i = 0; i < shown; ++i) out[i] = i % 2 == 0 ? first : second;
        }
        x_ += shown;
    }
    // `count` pixels of the given indices, clipped to the row.
    void Indices(const std::uint8_t* bytes, std::size_t count, bool fourBit,
                 const std::array<Pixel, 256>& palette) noexcept {
        const std::int64_t shown = std::min<std::int64_t>(static_cast<std::int64_t>(count), width_ - x_);
        Pixel* out = Row(y_) + x_;
        for (std::int64_t i = 0; i < shown; ++i) out[i] = palette[IndexAt(bytes, static_cast<std::size_t>(i), fourBit)];
        x_ += shown;
    }

    // Moves by a delta: `right` columns (no further than the row's end) and `down` rows.
    void SkipBy(std::int64_t right, std::int64_t down) noexcept { SkipTo(std::min(x_ + right, width_), y_ + down); }
    void SkipToNextRow() noexcept { SkipTo(0, y_ + 1); }
    void SkipToEnd() noexcept { SkipTo(0, height_); }

private:
    // Gives every pixel from here to (x, y) the colour of skipped pixels.
    void SkipTo(std::int64_t x, std::int64_t y) noexcept {
        if (y >= height_) x = 0, y = height_;
        for (; y_ < y; ++y_, x_ = 0) std::fill(Row(y_) + x_, Row(y_) + width_, skipped_);
        if (y_ < height_ && x > x_) {
            std::fill(Row(y_) + x_, Row(y_) + x, skipped_);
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
};

}  // namespace

void DecodeRunLength(BufferedReader& data, const BmpInfo& info, PixelBuffer& picture) {
    const bool fourBit = info.coding == BmpInfo::Coding::Rle4;
    const auto& palette = info.palette;
    Cursor cursor(picture, palette[0]);
    while (!cursor.Done()) {
        const std::span<const std::uint8_t> pair = data.Peek(2);
        if (pair.size() < 2) return;
        const std::uint8_t count = pair[0], value = pair[1];
        data.Skip(2);
        if (count > 0) {  // a run of `count` pixels
            // RLE4 runs alternate the byte's two indices.
            cursor.Run(count, palette[fourBit ? value >> 4 : value], palette[fourBit ? value & 0x0F : value]);
        } else if (value == 0) {
            cursor.SkipToNextRow();
        } else if (value == 1) {
            cursor.SkipToEnd();
        } else if (value == 2) {
            const std::span<const std::uint8_t> delta = data.Peek(2);
            if (delta.size() < 2) return;
            const std::uint8_t right = delta[0], down = delta[1];
            data.Skip(2);
            cursor.SkipBy(right, down);
        } else {  // `value` pixels stored one by one, padded to 16 bits
            const std::size_t bytes = fourBit ? (value + 1u) / 2 : value;
            const std::span<const std::uint8_t> block = data.Peek(bytes + bytes % 2);
            const std::size_t present = std::min<std::size_t>(value, fourBit ? block.size() * 2 : block.size());
            cursor.Indices(block.data(), present, fourBit, palette);
            if (present < value) return;
            data.Skip(block.size());
        }
    }
}

}  // namespace bmp
