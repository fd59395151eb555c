/*
 * Runs a program with its standard output on a pipe and gathers its output, exit status, peak
 * memory and CPU time. RunChild spawns the child, reads the pipe to its end and then reaps it with
 * wait4, which delivers the status and the resource figures together. Failures of the pipe, spawn
 * and wait calls come out as std::system_error.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace {

[[noreturn]] void ThrowSystemError(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

struct Pipe {
    int readEnd = -1;
    int writeEnd = -1;
    Pipe() {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) ThrowSystemError("pipe2");
        readEnd = ends[0];
        writeEnd = ends[1];
    }
    ~Pipe() {
        CloseWriteEnd();
        if (readEnd >= 0) close(readEnd);
    }
    void CloseWriteEnd() {
        if (writeEnd >= 0) close(writeEnd);
        writeEnd = -1;
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
};

}  // namespace

ChildRun RunChild(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    Pipe output;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both pipe ends are close-on-exec, so the child keeps just this duplicate; dup2 does not copy
    // that flag.
    posix_spawn_file_actions_adddup2(&actions, output.writeEnd, STDOUT_FILENO);
    pid_t pid = 0;
    const int spawnError = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error instead of setting errno, so ThrowSystemError does not fit
    // here.
    if (spawnError != 0) throw std::system_error(spawnError, std::generic_category(), argv[0]);
    // A read reports the end of the pipe once no write end is open, so the parent's own has to go
    // first.
    output.CloseWriteEnd();

    ChildRun run;
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(output.readEnd, chunk, sizeof chunk);
        if (got > 0) {
            run.output.append(chunk, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }

    // Waiting before the pipe is drained could hang: a child blocked on a full pipe does not exit.
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) ThrowSystemError("wait4");
    }
    run.exitedCleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.peakResidentKiB = usage.ru_maxrss;
    const auto milliseconds = [](const timeval& time) { return time.tv_sec * 1e3 + time.tv_usec / 1e3; };
    run.cpuMilliseconds = milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime);
    return run;
}

std::string ExecutableFolder() { return std::filesystem::read_symlink("/proc/self/exe").parent_path().string(); }
