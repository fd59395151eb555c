/*
 * Starts a program with fork and exec and follows it to its end. The constructor builds the
 * argument and environment arrays before it forks, so that the child has no strings to put
 * together before exec. WaitForExit is the one place that reaps the child: it keeps the wait
 * status in status_, and Running, Stop and the destructor go through it, so a pid already reaped
 * is neither waited for nor signalled again.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace {

// Drops the inherited entries that an override names, then appends the overrides: HOME=/root with
// HOME overridden as /tmp leaves only HOME=/tmp.
std::vector<std::string> MergedEnvironment(const std::map<std::string, std::string>& overrides) {
    std::vector<std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (!overrides.contains(text.substr(0, text.find('=')))) {
            merged.push_back(text);
        }
    }
    for (const auto& [name, value] : overrides) {
        merged.push_back(name + "=" + value);
    }
    return merged;
}

// The pointers lead into `texts`, which must stay alive and unchanged until exec; the null marks
// the array's end.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void BecomeProgram(const Launch& launch, char** argv, char** envp, pid_t parent) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) {
        _exit(127);  // the parent died before the line above
    }
    setpgid(0, 0);
    if (!launch.folder.empty() && chdir(launch.folder.c_str()) != 0) {
        _exit(127);
    }
    // Opened after the chdir, so a relative output path counts from launch.folder.
    const int output = launch.output.empty() ? open("/dev/null", O_WRONLY)
                                             : open(launch.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int input = open("/dev/null", O_RDONLY);
    if (output < 0 || input < 0) {
        _exit(127);
    }
    dup2(input, STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
    dup2(output, STDERR_FILENO);
    // Clears close-on-exec in the child alone; the caller's own descriptor keeps its flag.
    if (launch.inheritedFd >= 0) {
        fcntl(launch.inheritedFd, F_SETFD, 0);
    }
    execvpe(argv[0], argv, envp);
    // Reached only when exec fails, so a program that is not found shows as exit status 127, not
    // as an exception.
    _exit(127);
}

}  // namespace

ChildProcess::ChildProcess(const Launch& launch) {
    if (launch.command.empty()) {
        throw std::runtime_error("no program to start");
    }
    std::vector<std::string> arguments = launch.command;
    std::vector<std::string> environment = MergedEnvironment(launch.environment);
    std::vector<char*> argv = Pointers(arguments);
    std::vector<char*> envp = Pointers(environment);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) {
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    }
    if (pid_ == 0) {
        BecomeProgram(launch, argv.data(), envp.data(), parent);
    }
}

ChildProcess::~ChildProcess() { Stop(); }

// Looks before it checks the clock, so a timeout of 0 still asks once; Running relies on that.
std::optional<int> ChildProcess::WaitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!status_) {
        int status = 0;
        const pid_t result = waitpid(pid_, &status, WNOHANG);
        if (result == pid_) {
            status_ = status;
        } else if (result < 0 && errno != EINTR) {
            throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
        } else if (std::chrono::steady_clock::now() >= deadline) {
            break;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return status_;
}

bool ChildProcess::Running() { return !WaitForExit(std::chrono::milliseconds(0)); }

void ChildProcess::Stop() {
    if (!Running()) {
        return;
    }
    // The child is not reaped yet, so its pid cannot have passed to another process.
    kill(pid_, SIGTERM);
    if (!WaitForExit(std::chrono::seconds(5))) {
        kill(pid_, SIGKILL);
        WaitForExit(std::chrono::seconds(5));
    }
}

std::string DescribeWaitStatus(int status) {
    if (WIFEXITED(status)) {
        return "exit status " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return "killed by signal " + std::to_string(WTERMSIG(status));
    }
    return "wait status " + std::to_string(status);
}

std::optional<int> RunToEnd(const Launch& launch, std::chrono::milliseconds timeout) {
    ChildProcess program(launch);
    // The result is fixed before the destructor stops a program that ran too long, so a timeout
    // gives nothing.
    return program.WaitForExit(timeout);
}
