#pragma once

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>

// The options every benchmark takes: "--data FOLDER" for its generated files,
// and one count (repetitions, samples) under a name of its own.
struct BenchOptions {
    std::string dataFolder = "bench-data";
    int count = 1;
};

inline BenchOptions ParseBenchOptions(int argc, char** argv, const std::string& program, const std::string& countOption,
                                      int defaultCount) {
    BenchOptions options;
    options.count = defaultCount;
    if (argc % 2 == 0) {
        throw std::invalid_argument("usage: " + program + " [--data FOLDER] [" + countOption + " N]");
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--data") {
            options.dataFolder = argv[i + 1];
        } else if (option == countOption) {
            options.count = std::max(1, std::atoi(argv[i + 1]));
        } else {
            throw std::invalid_argument("unknown option " + option);
        }
    }
    return options;
}
