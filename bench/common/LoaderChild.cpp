/*
 * Runs one load of a BMP file and reports it as a line of text, or lists the loaders a program
 * offers. LoaderProgramMain reads the command line and hands a `--loader` request to
 * RunLoaderChild, which finds the loader by name, times it and turns a std::exception into an
 * error line.
 */
#include "LoaderChild.h"

#include <chrono>
#include <cstdio>
#include <exception>

int RunLoaderChild(std::span<const Loader> loaders, const std::string& name, const char* file) {
    if (name == "idle") {
        // Zeros fill the time and size fields, so the line has the same shape as a real load's.
        std::printf("ok 0 0 0 0\n");
        return 0;
    }
    for (const Loader& loader : loaders) {
        if (name != loader.name) continue;
        try {
            const auto start = std::chrono::steady_clock::now();
            const LoadedPicture picture = loader.load(file);
            // The clock stops before anything is printed, so the figure covers the load alone.
            const auto elapsed = std::chrono::steady_clock::now() - start;
            std::printf("ok %lld %d %d %d\n", static_cast<long long>(std::chrono::nanoseconds(elapsed).count()),
                        picture.width, picture.height, picture.bytesPerPixel);
            return 0;
        } catch (const std::exception& error) {
            std::printf("error %s\n", error.what());
            return 2;
        }
    }
    std::printf("error no loader called %s\n", name.c_str());
    return 2;
}

int LoaderProgramMain(std::span<const Loader> loaders, int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (argc == 2 && command == "--list") {
        for (const Loader& loader : loaders) std::printf("%s\n", loader.name);
        return 0;
    }
    if (argc == 4 && command == "--loader") return RunLoaderChild(loaders, argv[2], argv[3]);
    std::fprintf(stderr, "usage: %s --list | --loader NAME FILE\n", argv[0]);
    return 2;
}
