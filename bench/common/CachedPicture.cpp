/*
 * Writes benchmark pictures that later runs find and reuse, and fills in the plain 24-bit layout
 * for them.
 */
#include "CachedPicture.h"

#include <cstdio>
#include <filesystem>

void WriteOnce(const std::string& path, const bmpwriter::BmpLayout& layout, const bmpwriter::RowSource& rows) {
    namespace fs = std::filesystem;
    if (fs::is_regular_file(path)) return;
    fs::create_directories(fs::path(path).parent_path());
    std::fprintf(stderr, "writing %s\n", path.c_str());
    const std::string partial = path + ".partial";
    bmpwriter::WriteFile(partial, layout, rows);
    // The rename comes last, so nothing appears under `path` until WriteFile has returned; a
    // leftover .partial is not mistaken for it.
    fs::rename(partial, path);
}

bmpwriter::BmpLayout TrueColourLayout(std::int32_t width, std::int32_t height) {
    bmpwriter::BmpLayout layout;
    layout.width = width;
    layout.height = height;
    layout.bitsPerPixel = 24;
    return layout;
}
