// The helper that starts the tests' servers and the benchmarks' measured
// runs: what it hands a program, what it reports back, and how it fails.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include "ChildProcess.h"
#include "ScratchFolder.h"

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
