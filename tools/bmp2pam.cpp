// bmp2pam [--info] FILE
//
// Loads FILE as the viewer loads its picture and writes it to standard output
// as PAM (RGB_ALPHA, alpha 255), or with --info only "WIDTH HEIGHT". On
// failure prints "ClassName: Message" to standard error and exits 1.

#include <cstdio>
#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "graphics/Bitmap.h"

namespace {

bool WritePam(const TBitmap& picture, std::FILE* out) {
    const std::int32_t width = picture.Width(), height = picture.Height();
    std::fprintf(out, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", width, height);
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 4);
    for (std::int32_t y = 0; y < height; ++y) {
        const Pixel* pixels = picture.ScanLine(y);
        for (std::int32_t x = 0; x < width; ++x) {
            const Pixel p = pixels[x];
            unsigned char* rgba = &row[static_cast<std::size_t>(x) * 4];
            rgba[0] = static_cast<unsigned char>(p >> 16);
            rgba[1] = static_cast<unsigned char>(p >> 8);
            rgba[2] = static_cast<unsigned char>(p);
            rgba[3] = 255;
        }
        if (std::fwrite(row.data(), 1, row.size(), out) != row.size()) return false;
    }
    return std::fflush(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool infoOnly = argc == 3 && std::string(argv[1]) == "--info";
    if (argc != 2 && !infoOnly) {
        std::fprintf(stderr, "usage: bmp2pam [--info] FILE\n");
        return 2;
    }
    TBitmap picture;
    try {
        picture.LoadFromFile(argv[argc - 1]);
    } catch (const Exception& error) {
        std::fprintf(stderr, "%s: %s\n", error.ClassName(), error.Message().c_str());
        return 1;
    }
    if (infoOnly) {
        std::printf("%d %d\n", picture.Width(), picture.Height());
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (!WritePam(picture, stdout)) {
        std::fprintf(stderr, "bmp2pam: cannot write to standard output\n");
        return 1;
    }
    return 0;
}
