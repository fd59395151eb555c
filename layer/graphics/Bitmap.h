#pragma once

#include <cstdint>
#include <string>

#include "canvas/Canvas.h"
#include "pixels/PixelBuffer.h"

// A picture in memory, read from a BMP file. Its canvas is the source of copies.
class TBitmap {
public:
    TBitmap() = default;  // empty: width and height 0
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    // Replaces the picture with the BMP file `fileName`, a path taken as given
    // (relative names against the current folder). The file is read completely
    // and closed before this returns. On any error the picture is left empty
    // and the error (EFOpenError, EReadError, EInvalidGraphic, EOSError) is thrown.
    void LoadFromFile(const std::string& fileName);

    std::int32_t Width() const noexcept { return pixels_.Width(); }
    std::int32_t Height() const noexcept { return pixels_.Height(); }
    const Pixel* ScanLine(std::int32_t row) const noexcept { return pixels_.Row(row); }

    TCanvas& Canvas() noexcept { return canvas_; }
    const TCanvas& Canvas() const noexcept { return canvas_; }

private:
    PixelBuffer pixels_;
    TCanvas canvas_;
};
