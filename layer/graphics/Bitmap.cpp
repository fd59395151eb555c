/*
 * Loads a picture into a local buffer, then binds the canvas to it.
 */
#include "graphics/Bitmap.h"

#include <utility>

#include "bmp/BmpReader.h"
#include "bmp/detail/ReadOnlyFile.h"

void TBitmap::LoadFromFile(const std::string& fileName) {
    // Unbound first, because the canvas refers to pixels that the next line releases.
    canvas_.Unbind();
    pixels_ = PixelBuffer();
    PixelBuffer loaded;
    {
        ReadOnlyFile file(fileName);
        loaded = DecodeBmp(file);
    }  // closed here, before the picture is shown anywhere
    pixels_ = std::move(loaded);
    if (pixels_.Width() > 0) canvas_.Bind(pixels_.Surface());
}
