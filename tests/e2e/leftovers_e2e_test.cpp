// What the viewer leaves behind once its window is closed: no process that
// it started, whether the session has a D-Bus session bus or not, and nothing
// written into the home folder. Without a session bus the toolkit's D-Bus
// library starts one of its own through dbus-launch (Debian's dbus-x11),
// which runs on after the program and writes ~/.dbus/; where the session has
// a bus, the program still reaches the accessibility bus through it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AccessibilityBus.h"
#include "Poll.h"
#include "ViewerSession.h"
#include "support/ChildProcess.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kAppear = 20s;  // generous: a loaded machine starts Qt slowly

// The running processes whose environment holds `marker` ("NAME=value"): a
// program and all it started, however far they have moved from it, since
// the environment goes down to every process started after it.
std::map<pid_t, std::string> ProcessesMarked(const std::string& marker) {
    std::map<pid_t, std::string> marked;
    std::error_code unreadable;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", unreadable)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream environ(entry.path() / "environ", std::ios::binary);
        bool holdsMarker = false;
        for (std::string variable; std::getline(environ, variable, '\0');) holdsMarker |= variable == marker;
        if (!holdsMarker) continue;
        std::ifstream cmdline(entry.path() / "cmdline", std::ios::binary);
        std::string command(std::istreambuf_iterator<char>(cmdline), {});
        for (char& c : command) c = c == '\0' ? ' ' : c;
        marked.emplace(static_cast<pid_t>(std::stol(name)), command);
    }
    return marked;
}

std::string Listed(const std::map<pid_t, std::string>& processes) {
    std::string text;
    for (const auto& [pid, command] : processes) text += "\n  " + std::to_string(pid) + ": " + command;
    return text.empty() ? "(none)" : text;
}

// Every file and folder below `folder`, relative to it.
std::vector<std::string> Contents(const fs::path& folder) {
    std::vector<std::string> found;
    std::error_code unreadable;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder, unreadable))
        found.push_back(fs::relative(entry.path(), folder).string());
    return found;
}

// The session's bus, as the viewer is given it.
enum class Bus {
    kNone,                 // neither DBUS_SESSION_BUS_ADDRESS nor XDG_RUNTIME_DIR, as under su or sudo
    kNoneInRuntimeFolder,  // a runtime folder without a bus in it
    kNamed,                // DBUS_SESSION_BUS_ADDRESS names it
    kInRuntimeFolder,      // the user's bus at $XDG_RUNTIME_DIR/bus, which nothing names
};

TEST(Leftovers, NoProcessRunsOnAndNothingIsWrittenIntoHomeWithOrWithoutASessionBus) {
    struct Case {
        const char* session;
        Bus bus;
    };
    const Case cases[] = {
        {"no session bus and no runtime folder", Bus::kNone},
        {"no session bus in the runtime folder", Bus::kNoneInRuntimeFolder},
        {"a session bus named by DBUS_SESSION_BUS_ADDRESS", Bus::kNamed},
        {"the user's bus in the runtime folder", Bus::kInRuntimeFolder},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.session);
        ViewerSession session(1280, 800);
        fs::copy_file(COLUMNS_PICTURE, session.StartFolder() / "panorama.bmp");
        const fs::path home = session.Scratch() / "home";
        const fs::path runtime = session.Scratch() / "runtime";
        fs::create_directories(home);
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        const std::string marker = "PANORAMA_LEFTOVERS_TEST=" + std::to_string(getpid()) + "-" + std::to_string(++run);

        std::unique_ptr<AccessibilityBus> accessibility;
        std::map<std::string, std::string> environment;
        std::vector<std::string> command = {
            "env", "-u", "DBUS_SESSION_BUS_ADDRESS", "-u", "XDG_RUNTIME_DIR", "-u", "AT_SPI_BUS_ADDRESS"};
        if (c.bus == Bus::kNamed || c.bus == Bus::kInRuntimeFolder) {
            accessibility = std::make_unique<AccessibilityBus>(session.Scratch() / "buses");
            environment = accessibility->ProgramEnvironment();
        }
        if (c.bus == Bus::kNoneInRuntimeFolder) environment["XDG_RUNTIME_DIR"] = runtime.string();
        if (c.bus == Bus::kInRuntimeFolder) {
            // The library takes the user's bus only as a socket itself, not through a symbolic link.
            fs::create_hard_link(session.Scratch() / "buses/session-bus", runtime / "bus");
            environment.erase("DBUS_SESSION_BUS_ADDRESS");
            environment["XDG_RUNTIME_DIR"] = runtime.string();
        }
        // `env` takes out what the test's own environment holds; what is set comes after it.
        for (const auto& [name, value] : environment) command.push_back(name + "=" + value);
        command.insert(command.end(), {"DISPLAY=" + session.DisplayName(), "QT_QPA_PLATFORM=xcb",
                                       "HOME=" + home.string(), marker, PANORAMA_PROGRAM});
        ChildProcess viewer(Launch{.command = command,
                                   .folder = session.StartFolder(),
                                   .environment = {},
                                   .output = session.Scratch() / "program.log",
                                   .inheritedFd = -1});

        const std::optional<WindowId> window = session.WaitForWindow("Form1", kAppear);
        ASSERT_TRUE(window) << FileText(session.Scratch() / "program.log");
        if (accessibility) {
            const bool onTheBus = PollFor(kAppear, [&] {
                const std::optional<AccessibleNode> tree = accessibility->Tree(viewer.Pid());
                const AccessibleNode* frame = tree ? tree->Find("frame") : nullptr;
                return frame != nullptr && frame->name == "Form1";
            });
            EXPECT_TRUE(onTheBus) << "the window is not on the accessibility bus";
        }
        session.Screen().Close(*window);
        const std::optional<int> status = viewer.WaitForExit(10s);
        EXPECT_EQ(status ? DescribeWaitStatus(*status) : "still running after 10 s", "exit status 0");

        // What the viewer started ends with it, or a moment after.
        EXPECT_TRUE(PollFor(5s, [&] { return ProcessesMarked(marker).empty(); }))
            << "still running after the viewer ended:" << Listed(ProcessesMarked(marker));
        EXPECT_EQ(Contents(home), std::vector<std::string>());
        for (const auto& [pid, command] : ProcessesMarked(marker)) kill(pid, SIGTERM);  // not left to the machine
    }
}

}  // namespace
