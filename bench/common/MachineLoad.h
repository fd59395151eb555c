#pragma once

#include <cstdio>
#include <cstdlib>
#include <thread>

// Prints the machine's one-minute load average beside its processor count:
// figures taken on a busy machine are to be read with that in mind.
inline void PrintMachineLoad(const char* when) {
    double load[1] = {0};
    if (getloadavg(load, 1) == 1)
        std::printf("Machine load %s: %.1f on %u processors\n", when, load[0], std::thread::hardware_concurrency());
}
