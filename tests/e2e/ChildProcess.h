#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

// How to start a program.
struct Launch {
    std::vector<std::string> command;                // the program (looked up in PATH) and its arguments
    std::filesystem::path folder;                    // working folder; empty: the caller's
    std::map<std::string, std::string> environment;  // set on top of the caller's
    std::filesystem::path output;                    // receives stdout and stderr; empty: discarded
    int inheritedFd = -1;                            // a descriptor the program keeps open
};

// A running program that is ended when this object goes, and also when the
// test process itself dies, so that no server outlives its test.
class ChildProcess {
public:
    explicit ChildProcess(const Launch& launch);  // throws std::runtime_error when it cannot start
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    pid_t Pid() const noexcept { return pid_; }

    // The wait status (as from waitpid) once the program has ended, or nothing
    // if it is still running when `timeout` has passed.
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout);
    bool Running();

    // SIGTERM, then SIGKILL if it has not ended within a few seconds.
    void Stop();

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// "exit status 3", "killed by signal 11".
std::string DescribeWaitStatus(int status);

// Runs a program to its end: its wait status, or nothing if it was still
// running after `timeout` (it is stopped then).
std::optional<int> RunToEnd(const Launch& launch, std::chrono::milliseconds timeout);
