#pragma once

#include <cstddef>
#include <cstdint>

#include "pixels/Pixel.h"

// The pixels of a picture: width * height 32-bit pixels, rows top-down, no
// gaps between rows. The storage starts zeroed and pages nothing writes to
// cost no memory. Move-only; an empty buffer has no storage.
class PixelBuffer {
public:
    PixelBuffer() noexcept = default;
    PixelBuffer(PixelBuffer&& other) noexcept;
    PixelBuffer& operator=(PixelBuffer&& other) noexcept;
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;
    ~PixelBuffer();

    // Zeroed storage for width * height pixels (both at least 1). Throws
    // EOSError(ENOMEM) before allocating when a dimension does not fit 32 bits,
    // the byte count overflows or exceeds the machine's physical memory, and
    // when the system refuses the memory.
    static PixelBuffer Allocate(std::int64_t width, std::int64_t height);

    std::int32_t Width() const noexcept { return width_; }
    std::int32_t Height() const noexcept { return height_; }
    // Row `y` from the top, or nullptr outside the picture.
    Pixel* Row(std::int32_t y) noexcept { return RowAt(y); }
    const Pixel* Row(std::int32_t y) const noexcept { return RowAt(y); }
    PixelSurface Surface() noexcept { return {bits_, width_, height_, width_}; }

private:
    Pixel* RowAt(std::int32_t y) const noexcept {
        return y >= 0 && y < height_ ? bits_ + static_cast<std::ptrdiff_t>(y) * width_ : nullptr;
    }
    void Release() noexcept;

    Pixel* bits_ = nullptr;
    std::size_t mappedBytes_ = 0;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
};
