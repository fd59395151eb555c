#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

// How to start a program.
struct Launch {
    std::vector<std::string> command{};                // the program (looked up in PATH) and its arguments
    std::filesystem::path folder{};                    // working folder; empty: the caller's
    std::map<std::string, std::string> environment{};  // set on top of the caller's
    std::filesystem::path output{};                    // receives stdout and stderr; empty: discarded
    int inheritedFd = -1;                              // a descriptor the program keeps open
    // Standard output goes to a pipe that ReadOutput() drains, and standard
    // error to the caller's, instead of both to `output`.
    bool captureOutput = false;
};

// A running program that is ended when this object goes, and also when the
// process that started it dies, so that no server outlives its test and no
// measured run its benchmark. Its standard input is /dev/null.
class ChildProcess {
public:
    // Throws std::runtime_error when the program cannot start: it is not
    // found, or its folder or output file cannot be opened.
    explicit ChildProcess(const Launch& launch);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    pid_t Pid() const noexcept { return pid_; }

    // The wait status (as from waitpid) once the program has ended, or nothing
    // if it is still running when `timeout` has passed.
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout);
    // The wait status, however long the program runs.
    int Wait();
    bool Running();

    // Ends the program and every process it started that is still in its
    // process group, whether the program has ended and been waited for or
    // not: SIGTERM to the group, and to the program should it have moved to
    // another, then SIGKILL if they have not all ended within a few seconds.
    void Stop();

    // With captureOutput: all the program writes to standard output, once it
    // closes it. Read it before waiting: a program whose pipe is full waits
    // for it to be read.
    std::string ReadOutput();

    // Once the program has ended and been waited for: its peak resident
    // memory (ru_maxrss) and the CPU time of all its threads, user and system.
    // The peak counts from the fork, so it includes what the starting process
    // has resident at that moment (but not that process's own earlier peak).
    long PeakResidentKiB() const noexcept { return peakResidentKiB_; }
    double CpuMilliseconds() const noexcept { return cpuMilliseconds_; }

private:
    bool Reap(int waitOptions);
    void Signal(int signal);
    // Whether one of the processes left in the program's group when it was
    // waited for still runs there: the same process, as its start tells, not
    // a later one of the same id.
    bool HelperStillRuns() const;
    // Whether the program, waited for or not, and every other process of its
    // group end within `timeout`.
    bool GroupEndsWithin(std::chrono::milliseconds timeout);

    struct Helper {
        pid_t pid;
        std::uint64_t start;  // clock ticks since boot
    };

    pid_t pid_ = -1;
    std::vector<Helper> helpersAtWait_;
    int outputFd_ = -1;  // the read end of the captured output's pipe
    std::optional<int> status_;
    long peakResidentKiB_ = 0;
    double cpuMilliseconds_ = 0;
};

// "exit status 3", "killed by signal 11".
std::string DescribeWaitStatus(int status);

// Runs a program to its end: its wait status, or nothing if it was still
// running after `timeout` (it is stopped then).
std::optional<int> RunToEnd(const Launch& launch, std::chrono::milliseconds timeout);

// One run of a program, measured in a process of its own so that its peak
// memory is its own.
struct ChildRun {
    bool exitedCleanly = false;  // exit status 0
    std::string output;          // what it wrote to standard output
    long peakResidentKiB = 0;
    double cpuMilliseconds = 0;
};

// Runs `command` to its end, however long it takes, with its standard output
// captured and its standard error passed through.
ChildRun RunChild(const std::vector<std::string>& command);

// The folder of the running executable, for finding its sibling programs.
std::string ExecutableFolder();

// The whole of a file as text, such as what a program wrote to its output
// file; empty when there is no such file.
std::string FileText(const std::filesystem::path& file);
