// The helper that starts the tests' servers and the benchmarks' measured
// runs: what it hands a program, what it reports back, and how it fails.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/ScratchFolder.h"

namespace {

using namespace std::chrono_literals;

TEST(ChildProcess, RunsInItsFolderWithItsEnvironmentAndWritesItsOutputFile) {
    const ScratchFolder scratch;
    const std::filesystem::path& folder = scratch.Path();
    const std::filesystem::path output = folder / "output";
    const auto status = RunToEnd({.command = {"sh", "-c", "pwd; echo \"$GREETING\"; echo to-stderr >&2"},
                                  .folder = folder,
                                  .environment = {{"GREETING", "hello"}},
                                  .output = output},
                                 10s);
    ASSERT_TRUE(status);
    EXPECT_EQ(DescribeWaitStatus(*status), "exit status 0");
    EXPECT_EQ(FileText(output), folder.string() + "\nhello\nto-stderr\n");
}

TEST(ChildProcess, CapturedRunReportsOutputStatusAndUsage) {
    const ChildRun clean = RunChild({"/bin/sh", "-c", "echo measured"});
    EXPECT_TRUE(clean.exitedCleanly);
    EXPECT_EQ(clean.output, "measured\n");
    EXPECT_GT(clean.peakResidentKiB, 0);
    EXPECT_GE(clean.cpuMilliseconds, 0.0);

    const ChildRun failed = RunChild({"/bin/sh", "-c", "echo partial; exit 3"});
    EXPECT_FALSE(failed.exitedCleanly);
    EXPECT_EQ(failed.output, "partial\n");
}

TEST(ChildProcess, IsStoppedWhenItOutlivesItsWait) {
    ChildProcess program({.command = {"sleep", "60"}});
    EXPECT_EQ(program.WaitForExit(50ms), std::nullopt);
    EXPECT_TRUE(program.Running());
    program.Stop();
    ASSERT_FALSE(program.Running());
    EXPECT_EQ(DescribeWaitStatus(program.Wait()), "killed by signal " + std::to_string(SIGTERM));
}

// Whether process `pid` is running: it is there and has not ended (a zombie
// has, and waits only for its parent to read its status).
bool IsRunning(pid_t pid) {
    std::string stat;
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), stat);
    const std::size_t state = stat.rfind(") ");  // after the name, which may hold anything
    return state != std::string::npos && state + 2 < stat.size() && stat[state + 2] != 'Z' && stat[state + 2] != 'X';
}

// The id that a program's helper writes to `pidFile`, with a newline, once
// it runs; 0 if it has not within 10 s.
pid_t HelperId(const std::filesystem::path& pidFile) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!FileText(pidFile).ends_with('\n') && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    return std::atoi(FileText(pidFile).c_str());
}

// A program that starts another which ignores SIGTERM, as a server's helper
// may: stopping the program stops its helper too, whose process group it is.
TEST(ChildProcess, IsStoppedWithTheProcessesItStarted) {
    std::string pattern = (std::filesystem::temp_directory_path() / "child-process-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path pidFile = std::filesystem::path(pattern) / "helper.pid";
    // The helper writes its id once it ignores SIGTERM.
    ChildProcess program(
        {.command = {"sh", "-c", "sh -c 'trap \"\" TERM; echo $$ >\"$0\"; exec sleep 60' \"$0\" & wait",
                     pidFile.string()}});
    const pid_t helper = HelperId(pidFile);
    std::filesystem::remove_all(pattern);
    ASSERT_GT(helper, 0) << "the helper did not start";
    ASSERT_TRUE(IsRunning(helper));

    program.Stop();
    EXPECT_FALSE(program.Running());
    EXPECT_FALSE(IsRunning(helper)) << "the helper " << helper << " outlived its program";
    if (IsRunning(helper)) kill(helper, SIGKILL);  // not left behind by the test either
}

// What Stop gives a program to end on SIGTERM before it sends SIGKILL.
constexpr auto kGracePeriod = 5s;

// Programs that end, or move to another process group, and leave a helper
// in the group that their start made, which they write the id of to the file
// their first argument names once it runs. Stopping the program stops that
// helper too, whether the program has been waited for or not, and takes far
// less than the grace period of a program that ignores SIGTERM: none here
// does. A program that has moved is stopped itself, and the group it moved
// to, another program's, is left alone.
TEST(ChildProcess, StopEndsTheHelpersThatAProgramLeftInItsGroup) {
    const std::string endsLeavingAHelper = "sleep 60 & echo $! >\"$0\"";
    // Its second argument is the group it moves to.
    const std::string movesLeavingAHelper =
        "import os, subprocess, sys, time\n"
        "helper = subprocess.Popen(['sleep', '60'])\n"
        "os.setpgid(0, int(sys.argv[2]))\n"
        "with open(sys.argv[1], 'w') as file: file.write(f'{helper.pid}\\n')\n"
        "time.sleep(60)\n";
    struct Case {
        const char* name;
        std::vector<std::string> command;
        bool waitedFor;  // before it is stopped
    };
    const Case cases[] = {
        {"ended, not waited for", {"sh", "-c", endsLeavingAHelper}, false},
        {"ended and waited for", {"sh", "-c", endsLeavingAHelper}, true},
        {"moved to another program's group", {"python3", "-c", movesLeavingAHelper}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchFolder scratch;
        const std::filesystem::path pidFile = scratch.Path() / "helper.pid";
        ChildProcess other({.command = {"sleep", "60"}});
        std::vector<std::string> command = c.command;
        command.insert(command.end(), {pidFile.string(), std::to_string(other.Pid())});
        ChildProcess program({.command = command});
        const pid_t helper = HelperId(pidFile);
        ASSERT_GT(helper, 0) << "the helper did not start";
        if (c.waitedFor) program.Wait();

        const auto stopStarted = std::chrono::steady_clock::now();
        program.Stop();
        const auto stopTook = std::chrono::steady_clock::now() - stopStarted;
        EXPECT_FALSE(program.Running());
        EXPECT_FALSE(IsRunning(helper)) << "the helper " << helper << " outlived its program";
        EXPECT_LT(stopTook, kGracePeriod);
        EXPECT_TRUE(other.Running()) << "the program whose group it moved to";
        if (IsRunning(helper)) kill(helper, SIGKILL);  // not left behind by the test either
    }
}

struct StartCase {
    const char* name;
    Launch launch;
    std::string message;
};

TEST(ChildProcess, ThrowsWhenTheProgramCannotStart) {
    const StartCase cases[] = {
        {"no such program",
         {.command = {"/no/such/program"}},
         "cannot run /no/such/program: No such file or directory"},
        {"no such program in PATH",
         {.command = {"no-such-program-anywhere"}},
         "cannot run no-such-program-anywhere: No such file or directory"},
        {"no such folder",
         {.command = {"true"}, .folder = "/no/such/folder"},
         "cannot enter /no/such/folder: No such file or directory"},
        {"output file cannot be made",
         {.command = {"true"}, .output = "/no/such/folder/out"},
         "cannot open /no/such/folder/out: No such file or directory"},
        {"no program at all", {}, "no program to start"},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ChildProcess program(c.launch);
            ADD_FAILURE() << "started";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
}

}  // namespace
