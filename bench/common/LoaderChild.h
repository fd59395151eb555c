#pragma once

#include <span>
#include <string>

// What a loader made of a file: its size, and how many bytes each pixel takes
// in the loader's own output (3 for packed RGB, 4 for a 32-bit layout, 1 for indices).
struct LoadedPicture {
    int width = 0;
    int height = 0;
    int bytesPerPixel = 0;
};

// One way of reading a BMP file into memory. `load` throws std::exception on
// failure; the picture it makes lives until the process ends.
struct Loader {
    const char* name;
    LoadedPicture (*load)(const char* path);
};

// The child's side of a load measurement, for `PROGRAM --loader NAME FILE`:
// loads FILE once with the loader called NAME and prints one line,
// "ok NANOSECONDS WIDTH HEIGHT BYTES_PER_PIXEL", or "error TEXT" (exit status 2).
// A loader named "idle" loads nothing: its peak memory is the program's own.
int RunLoaderChild(std::span<const Loader> loaders, const std::string& name, const char* file);

// The main of a program that offers loaders: `--list` prints their names, one
// a line; `--loader NAME FILE` runs one load as above.
int LoaderProgramMain(std::span<const Loader> loaders, int argc, char** argv);
