// Started where no window can open, the program says so in one line on
// standard error and ends with status 1: no abort, no core dump, nothing of
// the toolkit's own. The run command hands that line and status on.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/ChildProcess.h"
#include "support/ScratchFolder.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// `command` in an environment without the variables that name a window
// system, whatever the tests' own holds, and with `settings` on top.
std::vector<std::string> WithoutDisplays(const std::map<std::string, std::string>& settings,
                                         std::vector<std::string> command) {
    std::vector<std::string> line = {"env"};
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"}) {
        line.insert(line.end(), {"-u", name});
    }
    for (const auto& [name, value] : settings) line.push_back(name + "=" + value);
    line.insert(line.end(), command.begin(), command.end());
    return line;
}

// An X display name that no server on this machine has taken.
std::string UnservedXDisplay() {
    for (int number = 900;; ++number) {
        const std::string n = std::to_string(number);
        if (!fs::exists("/tmp/.X11-unix/X" + n) && !fs::exists("/tmp/.X" + n + "-lock")) return ":" + n;
    }
}

struct Outcome {
    std::string status;
    std::string output;  // standard output and error
};

Outcome Started(std::vector<std::string> command, const ScratchFolder& scratch) {
    const fs::path log = scratch.Path() / "output.log";
    const auto status = RunToEnd(
        {.command = std::move(command), .folder = scratch.Path(), .environment = {}, .output = log, .inheritedFd = -1},
        60s);
    return {status ? DescribeWaitStatus(*status) : "still running after 60 s", FileText(log)};
}

TEST(WithoutADisplay, ProgramSaysWhyInOneLineAndEndsWithStatus1) {
    const ScratchFolder scratch;
    const std::string unserved = UnservedXDisplay();
    struct Case {
        const char* what;
        std::map<std::string, std::string> settings;
        std::string line;
    };
    const Case cases[] = {
        {"no display named", {}, "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)"},
        {"DISPLAY set to nothing", {{"DISPLAY", ""}}, "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)"},
        {"X11 asked for, no DISPLAY", {{"QT_QPA_PLATFORM", "xcb"}}, "no display (DISPLAY is not set)"},
        // These get as far as the toolkit, whose failed connection ends in its fatal-message path.
        {"an X display without a server", {{"DISPLAY", unserved}}, "cannot connect to X display \"" + unserved + "\""},
        {"a Wayland display without a compositor",
         {{"WAYLAND_DISPLAY", "no-compositor"}, {"XDG_RUNTIME_DIR", scratch.Path().string()}},
         "cannot connect to Wayland display \"no-compositor\""},
    };
    for (const Case& c : cases) {
        const Outcome outcome = Started(WithoutDisplays(c.settings, {PANORAMA_PROGRAM}), scratch);
        EXPECT_EQ(outcome.status, "exit status 1") << c.what << "; output:\n" << outcome.output;
        EXPECT_EQ(outcome.output, "panorama: cannot open a window: " + c.line + "\n") << c.what;
    }
}

// The run command builds and starts the program, which says why, and adds
// how to try it without a desktop. It finds the packages it installs present
// and its build, build/, just made by the test command, so it has nothing to
// do; beside any other build it would make a whole one of its own.
TEST(WithoutADisplay, RunCommandEndsOnTheProgramsLineAndHowToTryItWithoutADesktop) {
    std::error_code error;
    if (!fs::equivalent(fs::path(SOURCE_FOLDER) / "build", BUILD_FOLDER, error))
        GTEST_SKIP() << "the run command builds in " << SOURCE_FOLDER << "/build, and this is " << BUILD_FOLDER;
    const ScratchFolder scratch;
    const Outcome outcome =
        Started(WithoutDisplays({}, {"bash", std::string(SOURCE_FOLDER) + "/tools/run.sh"}), scratch);
    EXPECT_EQ(outcome.status, "exit status 1") << outcome.output;
    const std::string said =
        "panorama: cannot open a window: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)\n"
        "To try it without a desktop: xvfb-run -a bash tools/run.sh\n";
    EXPECT_TRUE(outcome.output.ends_with(said)) << outcome.output;
}

}  // namespace
