#pragma once

#include <string>
#include <vector>

// One run of a program in a process of its own, so that its peak memory is
// its own: the figure is the child's ru_maxrss, read when it is reaped.
struct ChildRun {
    bool exitedCleanly = false;  // exit status 0
    std::string output;          // what it wrote to standard output
    long peakResidentKiB = 0;
    double cpuMilliseconds = 0;  // user and system time, all its threads
};

// Starts `argv` (argv[0] is a path, not searched), captures its standard
// output (standard error passes through) and waits for it.
ChildRun RunChild(const std::vector<std::string>& argv);

// The folder of the running executable, for finding its sibling programs.
std::string ExecutableFolder();
