// The peer image libraries that the picture reader is measured against, each
// called as its users call it to read a BMP file. Run by load_bench, one load
// per process (see LoaderChild.h). Every picture is kept until the process
// exits, and freed then: freeing is not part of a load.
#include <QImage>
#include <QImageReader>
#include <SDL.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <stb_image.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <string>

#include "LoaderChild.h"

namespace {

// A picture from a C library, freed with that library's function at exit.
template <typename Picture, auto Free>
struct Kept {
    struct Deleter {
        void operator()(Picture* picture) const noexcept { Free(picture); }
    };
    static inline std::unique_ptr<Picture, Deleter> picture;
};

void FreeStbPixels(unsigned char* pixels) { stbi_image_free(pixels); }
void FreePixbuf(GdkPixbuf* pixbuf) { g_object_unref(pixbuf); }

LoadedPicture LoadWithStb(const char* path) {
    int width = 0, height = 0, channelsInFile = 0;
    // Four channels: the 32-bit layout a toolkit draws, like the viewer's picture.
    unsigned char* pixels = stbi_load(path, &width, &height, &channelsInFile, 4);
    if (pixels == nullptr) throw std::runtime_error(stbi_failure_reason());
    Kept<unsigned char, FreeStbPixels>::picture.reset(pixels);
    return {width, height, 4};
}

LoadedPicture LoadWithSdl(const char* path) {
    SDL_Surface* surface = SDL_LoadBMP(path);
    if (surface == nullptr) throw std::runtime_error(SDL_GetError());
    Kept<SDL_Surface, SDL_FreeSurface>::picture.reset(surface);
    return {surface->w, surface->h, surface->format->BytesPerPixel};
}

LoadedPicture LoadWithGdkPixbuf(const char* path) {
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path, &error);
    if (pixbuf == nullptr) {
        const std::string message = error != nullptr ? error->message : "unknown error";
        g_clear_error(&error);
        throw std::runtime_error(message);
    }
    Kept<GdkPixbuf, FreePixbuf>::picture.reset(pixbuf);
    return {gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf), gdk_pixbuf_get_n_channels(pixbuf)};
}

LoadedPicture LoadWithQt(const char* path) {
    static QImage kept;
    QImageReader::setAllocationLimit(0);  // the default 256 MB would refuse the large files
    QImageReader reader(QString::fromLocal8Bit(path));
    kept = reader.read();
    if (kept.isNull()) throw std::runtime_error(reader.errorString().toStdString());
    return {kept.width(), kept.height(), kept.depth() / 8};
}

constexpr std::array kPeers{
    Loader{"stb_image", LoadWithStb},
    Loader{"SDL_LoadBMP", LoadWithSdl},
    Loader{"gdk-pixbuf", LoadWithGdkPixbuf},
    Loader{"QImageReader", LoadWithQt},
};

}  // namespace

int main(int argc, char** argv) { return LoaderProgramMain(kPeers, argc, argv); }
