#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "HelperChannel.h"
#include "Poll.h"
#include "PrivateBus.h"
#include "VirtualDisplay.h"
#include "WaylandCompositor.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Linux key codes of the keys that the tests press, which KWin's fake input takes.
const std::map<std::string, std::uint32_t, std::less<>> kKeyCodes = {
    {"Escape", 1}, {"Tab", 15}, {"Return", 28}, {"space", 57}};

// Where KWin's output goes: into memory, or into a window on a private X
// server, whose pointer and keyboard become KWin's seat.
enum class Backend { Virtual, X11 };

// KWin, KDE's compositor, in a D-Bus session of its own. A helper
// (kwin_remote) runs scripts in KWin, which see KWin's windows and desktops
// and answer in its log. On the virtual backend the helper also reads the
// output through KWin's screenshot interface and presses keys through KWin's
// fake-input protocol, which KWin grants to the program that a desktop entry
// of the test's own names. On the X11 backend the X server has the pixels
// and the keyboard.
class Kwin final : public WaylandCompositor {
public:
    Kwin(const fs::path& scratch, const OutputMode& mode);
    ~Kwin() override = default;

    Screenshot Shoot() override;
    std::optional<bool> HasWindow(pid_t program, std::string_view title) override;
    bool Close(pid_t program, std::string_view title) override;
    bool PressKey(const std::string& keysym) override;
    bool SetWindowsShown(bool shown) override;
    pid_t Pid() const noexcept override { return server_->Pid(); }

private:
    // Runs `body` in KWin's scripting engine, with `windows` the list of its
    // windows and `answer(text)` its way to reply: the reply, or nothing where
    // the script did not run or gave none.
    std::optional<std::string> Script(const std::string& body);
    // Whether the program's window titled `title` is there, and `then` done to it.
    std::optional<bool> WithWindow(pid_t program, std::string_view title, const std::string& then);

    // The X11 backend's output window, its place on the X screen.
    ScreenArea OutputWindow();

    fs::path folder_;
    fs::path log_;
    int scripts_ = 0;
    std::unique_ptr<VirtualDisplay> display_;  // with the X11 backend
    std::unique_ptr<Desktop> desktop_;
    std::unique_ptr<PrivateBus> bus_;
    std::unique_ptr<ChildProcess> server_;
    std::unique_ptr<HelperChannel> remote_;  // first to end
};

// A window's title as a JavaScript string.
std::string Quoted(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// The program's file in the first of PATH's folders that has it.
fs::path InPathAt(const std::string& program) {
    std::istringstream folders(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (fs::exists(fs::path(folder) / program)) return fs::path(folder) / program;
    }
    throw std::runtime_error("no " + program + " in PATH");
}

// Two desktops, the second empty, and no animation: a window is drawn at
// its place from its first frame, not faded or zoomed in. KWin 6 takes the
// output's scale from its output configuration alone, and KWin 5 from its
// option.
void WriteSettings(const fs::path& configuration, const std::string& output, const OutputMode& mode) {
    fs::create_directories(configuration);
    std::ofstream(configuration / "kwinrc") << "[Desktops]\nNumber=2\nRows=1\n";
    std::ofstream(configuration / "kdeglobals") << "[KDE]\nAnimationDurationFactor=0\n";
    std::ofstream(configuration / "kwinoutputconfig.json")
        << R"([{"name": "outputs", "data": [{"connectorName": ")" << output << R"(", "mode": {"width": )" << mode.width
        << R"(, "height": )" << mode.height << R"(, "refreshRate": 60000}, "scale": )" << mode.scale
        << R"(}]}, {"name": "setups", "data": [{"lidClosed": false, "outputs": [{"enabled": true, "outputIndex": 0, )"
        << R"("position": {"x": 0, "y": 0}, "priority": 0}]}]}])";
}

// KWin 6 composites its virtual output with OpenGL only on a render device,
// and otherwise paints it with QPainter, for which it has no screenshot
// interface; on its X11 backend it paints with QPainter into the X server,
// which has the pixels. KWin 5 composites with OpenGL in software (llvmpipe).
Backend BackendFor(const std::string& version) {
    if (std::atoi(version.c_str()) < 6) return Backend::Virtual;
    std::error_code none;
    for (const fs::directory_entry& device : fs::directory_iterator("/dev/dri", none)) {
        if (device.path().filename().string().starts_with("renderD")) return Backend::Virtual;
    }
    return Backend::X11;
}

// The desktop entry by which KWin grants the helper its fake input.
void WriteHelperEntry(const fs::path& applications) {
    fs::create_directories(applications);
    std::ofstream(applications / "panorama-kwin-remote.desktop")
        << "[Desktop Entry]\nType=Application\nName=kwin_remote\nExec=" << fs::canonical(KWIN_REMOTE).string()
        << "\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n";
}

Kwin::Kwin(const fs::path& scratch, const OutputMode& mode)
    : WaylandCompositor("KWin", scratch / "kwin.log", scratch / "kwin" / "client-runtime"),
      folder_(scratch / "kwin"),
      log_(scratch / "kwin.log") {
    const fs::path runtime = folder_ / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    WriteHelperEntry(folder_ / "data" / "applications");
    // kwin_wayland carries a file capability (for its scheduling), which exec
    // refuses where the caller may not hold it, as in a container; a copy has
    // none and runs the same.
    const fs::path kwin = folder_ / "kwin_wayland";
    fs::copy_file(InPathAt("kwin_wayland"), kwin);
    // KWin 6 tells its version and options only once it has a display to
    // run on; its package tells the version ("4:6.3.6-1"), without the epoch.
    RunToEnd({.command = {"dpkg-query", "--show", "--showformat=${Version}", "kwin-wayland"},
              .folder = {},
              .environment = {},
              .output = folder_ / "version.txt"},
             10s);
    const std::string package = FileText(folder_ / "version.txt");
    const std::string version = package.substr(package.find(':') == std::string::npos ? 0 : package.find(':') + 1);
    version_ = "KWin " + version;
    RunToEnd({.command = {kwin.string(), "--help"}, .folder = {}, .environment = {}, .output = folder_ / "help.txt"},
             10s);

    const Backend backend = BackendFor(version);
    WriteSettings(folder_ / "config", backend == Backend::X11 ? "X11-0" : "Virtual-0", mode);
    bus_ = std::make_unique<PrivateBus>(folder_);
    const std::map<std::string, std::string> environment = {
        {"DBUS_SESSION_BUS_ADDRESS", bus_->Address()},
        {"XDG_RUNTIME_DIR", runtime.string()},
        {"XDG_CONFIG_HOME", (folder_ / "config").string()},
        {"XDG_DATA_DIRS", (folder_ / "data").string() + ":/usr/local/share:/usr/share"},
        {"XDG_CACHE_HOME", (folder_ / "cache").string()},
        {"XDG_DATA_HOME", (folder_ / "local").string()},
        {"HOME", folder_.string()},
        {"KWIN_SCREENSHOT_NO_PERMISSION_CHECKS", "1"},
        {"QT_LOGGING_RULES", "kwin_scripting.debug=true"},  // what the scripts print, in KWin's log
    };
    const double scale = std::stod(mode.scale);
    // The virtual output's size is in logical pixels, which the scale multiplies.
    std::vector<std::string> command = {"env",
                                        "-u",
                                        "DISPLAY",
                                        "-u",
                                        "WAYLAND_DISPLAY",
                                        "-u",
                                        "QT_QPA_PLATFORM",
                                        kwin.string(),
                                        "--no-lockscreen",
                                        "--no-global-shortcuts",
                                        "--socket",
                                        "wayland-test",
                                        "--width",
                                        std::to_string(static_cast<int>(mode.width / scale)),
                                        "--height",
                                        std::to_string(static_cast<int>(mode.height / scale)),
                                        "--scale",
                                        mode.scale};
    if (backend == Backend::X11) {
        // Room for the output window in the window manager's frame.
        display_ = std::make_unique<VirtualDisplay>(mode.width + 200, mode.height + 200, scratch);
        desktop_ = std::make_unique<Desktop>(display_->Name());
        command.insert(command.end(), {"--x11-display", display_->Name()});
    } else {
        command.push_back("--virtual");
    }
    // KWin 5 starts its activities without this; KWin 6 has none.
    if (FileText(folder_ / "help.txt").find("--no-kactivities") != std::string::npos) {
        command.push_back("--no-kactivities");
    }
    server_ = std::make_unique<ChildProcess>(
        Launch{.command = command, .folder = {}, .environment = environment, .output = log_});
    WaitUntilReady(
        *server_,
        [&]() -> std::optional<fs::path> {
            const fs::path socket = runtime / "wayland-test";
            return fs::exists(socket) ? std::optional<fs::path>(socket) : std::nullopt;
        },
        [&]() -> std::string {
            if (!remote_) {
                std::map<std::string, std::string> helper = environment;
                helper["WAYLAND_DISPLAY"] = socket_.string();
                remote_ = std::make_unique<HelperChannel>(std::vector<std::string>{KWIN_REMOTE}, helper,
                                                          scratch / "kwin-remote.log");
            }
            if (!remote_->Running()) {
                throw std::runtime_error("kwin_remote ended: " + FileText(scratch / "kwin-remote.log"));
            }
            const Screenshot shot = Shoot();
            if (shot.width != mode.width || shot.height != mode.height) {
                return "a screenshot of " + std::to_string(shot.width) + " x " + std::to_string(shot.height) +
                       " pixels; the helper said: " + FileText(scratch / "kwin-remote.log");
            }
            return "";
        });
    if (desktop_) {
        // The pointer on the output's last pixel: KWin's cursor out of the way.
        const ScreenArea output = OutputWindow();
        desktop_->MovePointer(output.x + output.width - 1, output.y + output.height - 1);
    }
}

ScreenArea Kwin::OutputWindow() {
    for (const std::string& title : desktop_->Titles()) {
        if (title.find("Wayland Compositor") != std::string::npos) {
            return desktop_->ClientArea(*desktop_->FindWindow(title));
        }
    }
    return {};
}

// Where the window manager has the output window now, as it may move it.
Screenshot Kwin::Shoot() {
    if (!desktop_) return remote_->Shot();
    const ScreenArea output = OutputWindow();
    return output.width > 0 ? desktop_->Grab(output) : Screenshot{};
}

std::optional<std::string> Kwin::Script(const std::string& body) {
    const std::string tag = "panorama-answer-" + std::to_string(++scripts_);
    const fs::path file = folder_ / (tag + ".js");
    // KWin 6 lists windows with windowList, KWin 5 with clientList.
    std::ofstream(file) << "const windows = workspace.windowList ? workspace.windowList() : workspace.clientList();\n"
                        << "function answer(text) { print(\"" << tag << " \" + text); }\n"
                        << body << "\n";
    if (!remote_->Do("script " + file.string())) return std::nullopt;
    const std::string line = "js: " + tag + " ";
    // KWin prints as the script runs, which ends before the run's answer.
    return PollFor(1s, [&]() -> std::optional<std::string> {
        const std::string log = FileText(log_);
        const std::size_t start = log.find(line);
        if (start == std::string::npos) return std::nullopt;
        const std::size_t from = start + line.size();
        return log.substr(from, log.find('\n', from) - from);
    });
}

std::optional<bool> Kwin::WithWindow(pid_t program, std::string_view title, const std::string& then) {
    const std::optional<std::string> answer =
        Script("let found = false;\nfor (const window of windows) {\n    if (window.pid == " + std::to_string(program) +
               " && window.caption == " + Quoted(title) + ") {\n        found = true;\n        " + then +
               "\n    }\n}\nanswer(found);");
    if (!answer) return std::nullopt;
    return *answer == "true";
}

std::optional<bool> Kwin::HasWindow(pid_t program, std::string_view title) { return WithWindow(program, title, ""); }

// What the close button of KWin's own title bar does: asks the window to
// close (xdg_toplevel.close).
bool Kwin::Close(pid_t program, std::string_view title) {
    return WithWindow(program, title, "window.closeWindow();").value_or(false);
}

// The X server gives its keyboard's focus to KWin's window, the only one.
bool Kwin::PressKey(const std::string& keysym) {
    if (desktop_) {
        desktop_->PressKey(keysym);
        return true;
    }
    const auto code = kKeyCodes.find(keysym);
    if (code == kKeyCodes.end()) return false;
    return remote_->Do("key " + std::to_string(code->second) + " 1") &&
           remote_->Do("key " + std::to_string(code->second) + " 0");
}

// The windows stay on the first desktop; the second is empty. KWin 5 counts
// its desktops and takes a number, KWin 6 lists them and takes one of them.
// Back on the first, KWin shows each window's last frame from before it went
// until the window draws anew, a tick later: the switch is done once the
// output has shown the desktop, and then changed again, or, for windows that
// draw nothing new, after a while.
bool Kwin::SetWindowsShown(bool shown) {
    const std::string desktop = shown ? "1" : "2";
    const Screenshot before = Shoot();
    if (!Script("if (typeof workspace.desktops == \"number\") workspace.currentDesktop = " + desktop +
                ";\nelse workspace.currentDesktop = workspace.desktops[" + desktop + " - 1];\nanswer(\"done\");")) {
        return false;
    }
    Screenshot switched;
    PollFor(2s, [&] {
        switched = Shoot();
        return switched != before;
    });
    if (shown) PollFor(2s, [&] { return Shoot() != switched; });
    return true;
}

std::unique_ptr<WaylandCompositor> StartKwin(const fs::path& scratch, const OutputMode& mode) {
    return std::make_unique<Kwin>(scratch, mode);
}

}  // namespace

const CompositorKind kKwin{
    "KWin", {"kwin_wayland", "dbus-daemon", "wayland-info", "Xvfb", "openbox", KWIN_REMOTE}, StartKwin};
