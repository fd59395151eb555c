#include "support/ChildProcess.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

extern char** environ;

namespace {

[[noreturn]] void ThrowSystemError(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Both ends are closed when the pipe goes, and in a started program (they
// are close-on-exec) unless it takes one over as a standard stream.
class Pipe {
public:
    Pipe() {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) ThrowSystemError("pipe2");
        readEnd_ = ends[0];
        writeEnd_ = ends[1];
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe() {
        CloseWriteEnd();
        if (readEnd_ >= 0) close(readEnd_);
    }

    int ReadEnd() const noexcept { return readEnd_; }
    int WriteEnd() const noexcept { return writeEnd_; }
    int TakeReadEnd() noexcept { return std::exchange(readEnd_, -1); }
    void CloseWriteEnd() noexcept {
        if (writeEnd_ >= 0) close(writeEnd_);
        writeEnd_ = -1;
    }

private:
    int readEnd_ = -1;
    int writeEnd_ = -1;
};

// What the new process reports through the start pipe when it cannot become
// the program. A successful exec closes the pipe without a word.
enum class StartStep : int { EnterFolder, OpenStreams, Execute };
struct StartFailure {
    StartStep step;
    int error;
};

std::string Describe(const Launch& launch, const StartFailure& failure) {
    std::string what;
    switch (failure.step) {
        case StartStep::EnterFolder: what = "cannot enter " + launch.folder.string(); break;
        case StartStep::OpenStreams:
            what = "cannot open " + (launch.output.empty() ? std::string("/dev/null") : launch.output.string());
            break;
        case StartStep::Execute: what = "cannot run " + launch.command[0]; break;
    }
    return what + ": " + std::strerror(failure.error);
}

std::vector<std::string> MergedEnvironment(const std::map<std::string, std::string>& overrides) {
    std::vector<std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (!overrides.contains(text.substr(0, text.find('=')))) merged.push_back(text);
    }
    for (const auto& [name, value] : overrides) merged.push_back(name + "=" + value);
    return merged;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Everything the new process needs between fork and exec, prepared before the fork.
struct Start {
    const Launch& launch;
    char** argv;
    char** envp;
    pid_t parent;
    int capturedOutput;  // the write end of the output pipe, or -1
    int report;          // the write end of the start pipe
};

[[noreturn]] void ReportFailure(const Start& start, StartStep step) {
    const StartFailure failure{step, errno};
    [[maybe_unused]] const ssize_t written = write(start.report, &failure, sizeof failure);
    _exit(127);
}

// In the new process between fork and exec: only async-signal-safe calls.
[[noreturn]] void BecomeProgram(const Start& start) {
    const Launch& launch = start.launch;
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != start.parent) _exit(127);  // the parent died before the line above
    setpgid(0, 0);
    if (!launch.folder.empty() && chdir(launch.folder.c_str()) != 0) ReportFailure(start, StartStep::EnterFolder);
    const int input = open("/dev/null", O_RDONLY);
    const int output = start.capturedOutput >= 0 ? start.capturedOutput
                       : launch.output.empty()   ? open("/dev/null", O_WRONLY)
                                                 : open(launch.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (output < 0 || input < 0) ReportFailure(start, StartStep::OpenStreams);
    dup2(input, STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
    if (start.capturedOutput < 0) dup2(output, STDERR_FILENO);
    if (launch.inheritedFd >= 0) fcntl(launch.inheritedFd, F_SETFD, 0);
    execvpe(start.argv[0], start.argv, start.envp);
    ReportFailure(start, StartStep::Execute);
}

// Nothing once the program runs; what went wrong if it could not start.
std::optional<StartFailure> ReadStartReport(int fd) {
    StartFailure failure{};
    for (;;) {
        const ssize_t got = read(fd, &failure, sizeof failure);
        if (got == sizeof failure) return failure;
        if (got >= 0 || errno != EINTR) return std::nullopt;
    }
}

// What a process's stat line tells of it: "pid (name) state parent group
// …", where the name may hold anything, spaces and parentheses too, and the
// 22nd field is when it started, in clock ticks since boot. Nothing once it
// is gone.
struct ProcessStat {
    char state;
    pid_t group;
    std::uint64_t start;

    bool Running() const noexcept { return state != 'Z' && state != 'X'; }  // a zombie has ended
};

std::optional<ProcessStat> ReadStat(const std::string& pid) {
    std::string stat;
    std::getline(std::ifstream("/proc/" + pid + "/stat"), stat);
    const std::size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos) return std::nullopt;  // ended meanwhile
    std::istringstream fields(stat.substr(nameEnd + 1));
    ProcessStat read{};
    long parent = 0;
    std::string skipped;
    fields >> read.state >> parent >> read.group;
    for (int field = 6; field < 22; ++field) fields >> skipped;
    fields >> read.start;
    if (!fields) return std::nullopt;
    return read;
}

// The processes of `group` still running, but its leader.
std::vector<pid_t> OthersRunningIn(pid_t group) {
    std::vector<pid_t> others;
    std::error_code unreadable;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator("/proc", unreadable)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos || name == std::to_string(group)) continue;
        const std::optional<ProcessStat> stat = ReadStat(name);
        if (stat && stat->group == group && stat->Running()) others.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return others;
}

}  // namespace

ChildProcess::ChildProcess(const Launch& launch) {
    if (launch.command.empty()) throw std::runtime_error("no program to start");
    std::vector<std::string> arguments = launch.command;
    std::vector<std::string> environment = MergedEnvironment(launch.environment);
    std::vector<char*> argv = Pointers(arguments);
    std::vector<char*> envp = Pointers(environment);
    std::optional<Pipe> output;
    if (launch.captureOutput) output.emplace();
    Pipe report;
    const Start start{launch, argv.data(), envp.data(), getpid(), output ? output->WriteEnd() : -1, report.WriteEnd()};
    pid_ = fork();
    if (pid_ < 0) ThrowSystemError("fork");
    if (pid_ == 0) BecomeProgram(start);

    report.CloseWriteEnd();
    if (output) output->CloseWriteEnd();
    if (const std::optional<StartFailure> failure = ReadStartReport(report.ReadEnd())) {
        Wait();
        throw std::runtime_error(Describe(launch, *failure));
    }
    if (output) outputFd_ = output->TakeReadEnd();
}

ChildProcess::~ChildProcess() {
    Stop();
    if (outputFd_ >= 0) close(outputFd_);
}

bool ChildProcess::Reap(int waitOptions) {
    int status = 0;
    rusage usage{};
    const pid_t result = wait4(pid_, &status, waitOptions, &usage);
    if (result < 0 && errno != EINTR) ThrowSystemError("wait4");
    if (result != pid_) return false;
    status_ = status;
    for (const pid_t helper : OthersRunningIn(pid_)) {
        if (const std::optional<ProcessStat> stat = ReadStat(std::to_string(helper)))
            helpersAtWait_.push_back({helper, stat->start});
    }
    peakResidentKiB_ = usage.ru_maxrss;
    const auto milliseconds = [](const timeval& time) { return time.tv_sec * 1e3 + time.tv_usec / 1e3; };
    cpuMilliseconds_ = milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime);
    return true;
}

std::optional<int> ChildProcess::WaitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!status_ && !Reap(WNOHANG) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status_;
}

int ChildProcess::Wait() {
    while (!status_) Reap(0);
    return *status_;
}

bool ChildProcess::Running() { return !WaitForExit(std::chrono::milliseconds(0)); }

// The program leads a process group of its own, where what it starts stays
// unless it leaves on purpose. Until the program has been waited for, its
// id, which is the group's, cannot pass to another process; afterwards, only
// while a process that was in the group then still runs in it.
void ChildProcess::Stop() {
    if (status_ && !HelperStillRuns()) return;
    Signal(SIGTERM);
    if (!GroupEndsWithin(std::chrono::seconds(5))) {
        Signal(SIGKILL);
        GroupEndsWithin(std::chrono::seconds(5));
    }
    WaitForExit(std::chrono::seconds(5));
}

// The group while its id is still the program's, and the program itself
// should it have moved to another group and not yet been waited for.
void ChildProcess::Signal(int signal) {
    if (!status_) {
        kill(-pid_, signal);
        if (getpgid(pid_) != pid_) kill(pid_, signal);
    } else if (HelperStillRuns()) {
        kill(-pid_, signal);
    }
}

bool ChildProcess::HelperStillRuns() const {
    return std::any_of(helpersAtWait_.begin(), helpersAtWait_.end(), [this](const Helper& helper) {
        const std::optional<ProcessStat> stat = ReadStat(std::to_string(helper.pid));
        return stat && stat->Running() && stat->group == pid_ && stat->start == helper.start;
    });
}

// Each look at the group reads every process's stat: the looks come quickly
// at first, when the group usually ends, and then further apart.
bool ChildProcess::GroupEndsWithin(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (auto pause = std::chrono::milliseconds(1);; pause = std::min(pause * 2, std::chrono::milliseconds(100))) {
        siginfo_t exited{};
        const bool programEnded =
            status_ || (waitid(P_PID, static_cast<id_t>(pid_), &exited, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                        exited.si_pid == pid_);
        if (programEnded && OthersRunningIn(pid_).empty()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pause);
    }
}

std::string ChildProcess::ReadOutput() {
    std::string text;
    if (outputFd_ < 0) return text;
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(outputFd_, chunk, sizeof chunk);
        if (got > 0) {
            text.append(chunk, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    close(outputFd_);
    outputFd_ = -1;
    return text;
}

std::string DescribeWaitStatus(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return "wait status " + std::to_string(status);
}

std::optional<int> RunToEnd(const Launch& launch, std::chrono::milliseconds timeout) {
    ChildProcess program(launch);
    return program.WaitForExit(timeout);
}

ChildRun RunChild(const std::vector<std::string>& command) {
    ChildProcess program({.command = command, .captureOutput = true});
    ChildRun run;
    run.output = program.ReadOutput();
    const int status = program.Wait();
    run.exitedCleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.peakResidentKiB = program.PeakResidentKiB();
    run.cpuMilliseconds = program.CpuMilliseconds();
    return run;
}

std::string ExecutableFolder() { return std::filesystem::read_symlink("/proc/self/exe").parent_path().string(); }

std::string FileText(const std::filesystem::path& file) {
    std::ostringstream text;
    text << std::ifstream(file).rdbuf();
    return text.str();
}
