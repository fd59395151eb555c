#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <stdexcept>

#include "HelperChannel.h"
#include "Poll.h"
#include "PrivateBus.h"
#include "WaylandCompositor.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* const kConnector = "Meta-0";  // mutter's name for its first virtual monitor

// X keysyms of the keys that the tests and mutter's key bindings use.
const std::map<std::string, std::uint32_t, std::less<>> kKeysyms = {
    {"space", 0x20}, {"Return", 0xff0d}, {"Tab", 0xff09},   {"Escape", 0xff1b}, {"Home", 0xff50},
    {"End", 0xff57}, {"F4", 0xffc1},     {"Alt_L", 0xffe9}, {"Super_L", 0xffeb}};

// mutter, GNOME's compositor, without GNOME Shell: headless, with one
// virtual monitor, in a D-Bus session of its own, on which its screen-cast
// and remote-desktop interfaces are; PipeWire carries the monitor's frames,
// with WirePlumber to link the stream. A helper (mutter_remote) holds a
// remote-desktop session through which it reads the frames and drives a
// pointer and keyboard of mutter's seat, as GNOME's remote desktop does.
class Mutter final : public WaylandCompositor {
public:
    Mutter(const fs::path& scratch, const OutputMode& mode);
    ~Mutter() override = default;

    Screenshot Shoot() override { return remote_->Shot(); }
    // Only GNOME Shell lists windows on D-Bus (its introspection interface); mutter alone keeps them to itself.
    std::optional<bool> HasWindow(pid_t, std::string_view) override { return std::nullopt; }
    // Alt+F4, mutter's binding for closing the focused window, which asks the
    // window to close (xdg_toplevel.close) as a title bar's close button does:
    // the frame here is the toolkit's, and the GNOME-style one draws no close
    // button where no settings portal names it.
    bool Close(pid_t, std::string_view) override { return Keys({"Alt_L", "F4"}); }
    bool PressKey(const std::string& keysym) override { return Keys({keysym}); }
    bool SetWindowsShown(bool shown) override;
    pid_t Pid() const noexcept override { return server_->Pid(); }

private:
    // Presses the keys in order and releases them in reverse, as a chord.
    bool Keys(std::initializer_list<std::string_view> names);
    // Sets the monitor's scale through mutter's display configuration.
    void SetScale(const OutputMode& mode);
    // Runs gdbus on mutter's bus: its answer, or an empty text where it failed.
    std::string Call(const std::string& method, std::vector<std::string> arguments);

    fs::path folder_;
    std::map<std::string, std::string> environment_;  // mutter's and its helpers'
    std::unique_ptr<PrivateBus> bus_;
    std::unique_ptr<ChildProcess> pipewire_;
    std::unique_ptr<ChildProcess> wireplumber_;
    std::unique_ptr<ChildProcess> server_;
    std::unique_ptr<HelperChannel> remote_;  // first to end
};

// Two workspaces, fixed, since without GNOME Shell nothing adds one.
void WriteSettings(const fs::path& configuration) {
    fs::create_directories(configuration / "glib-2.0" / "settings");
    std::ofstream(configuration / "glib-2.0" / "settings" / "keyfile")
        << "[org/gnome/mutter]\ndynamic-workspaces=false\n[org/gnome/desktop/wm/preferences]\nnum-workspaces=2\n";
}

Mutter::Mutter(const fs::path& scratch, const OutputMode& mode)
    : WaylandCompositor("mutter", scratch / "mutter.log", scratch / "mutter" / "client-runtime"),
      folder_(scratch / "mutter") {
    const fs::path runtime = folder_ / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    WriteSettings(folder_ / "config");
    bus_ = std::make_unique<PrivateBus>(folder_);
    // Settings from a file of the test's own, and every other file of theirs in the scratch folder.
    environment_ = {{"DBUS_SESSION_BUS_ADDRESS", bus_->Address()},
                    {"XDG_RUNTIME_DIR", runtime.string()},
                    {"GSETTINGS_BACKEND", "keyfile"},
                    {"XDG_CONFIG_HOME", (folder_ / "config").string()},
                    {"XDG_STATE_HOME", (folder_ / "state").string()},
                    {"XDG_DATA_HOME", (folder_ / "data").string()},
                    {"XDG_CACHE_HOME", (folder_ / "cache").string()},
                    {"HOME", folder_.string()}};
    const auto start = [&](std::vector<std::string> command, const std::string& log) {
        // Not on the caller's display: mutter would take it for its own.
        command.insert(command.begin(), {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY"});
        return std::make_unique<ChildProcess>(
            Launch{.command = std::move(command), .folder = {}, .environment = environment_, .output = scratch / log});
    };
    RunToEnd({.command = {"mutter", "--version"}, .folder = {}, .environment = {}, .output = folder_ / "version.txt"},
             10s);
    version_ = FileText(folder_ / "version.txt");
    if (!version_.empty() && version_.back() == '\n') version_.pop_back();

    pipewire_ = start({"pipewire"}, "pipewire.log");
    if (!PollFor(kServerStartLimit, [&] { return fs::exists(runtime / "pipewire-0") || !pipewire_->Running(); }) ||
        !pipewire_->Running()) {
        throw std::runtime_error("PipeWire did not start: " + FileText(scratch / "pipewire.log"));
    }
    wireplumber_ = start({"wireplumber"}, "wireplumber.log");
    // Its window manager zooms a new window in over a quarter of a second,
    // where a test would take a frame of the zoom for the window's place.
    environment_["MUTTER_DEBUG_DISABLE_ANIMATIONS"] = "1";
    server_ = start({"mutter", "--headless", "--wayland", "--no-x11", "--wayland-display=wayland-test",
                     "--virtual-monitor", std::to_string(mode.width) + "x" + std::to_string(mode.height)},
                    "mutter.log");
    WaitUntilReady(
        *server_,
        [&]() -> std::optional<fs::path> {
            const fs::path socket = runtime / "wayland-test";
            return fs::exists(socket) ? std::optional<fs::path>(socket) : std::nullopt;
        },
        [&]() -> std::string {
            if (Call("org.gnome.Mutter.DisplayConfig.GetCurrentState", {}).empty()) return "no display configuration";
            if (mode.scale != "1" && !remote_) SetScale(mode);
            if (!remote_) {
                remote_ = std::make_unique<HelperChannel>(std::vector<std::string>{MUTTER_REMOTE, kConnector},
                                                          environment_, scratch / "mutter-remote.log");
            }
            if (!remote_->Running()) {
                throw std::runtime_error("mutter_remote ended: " + FileText(scratch / "mutter-remote.log"));
            }
            const Screenshot shot = Shoot();
            if (shot.width != mode.width || shot.height != mode.height) {
                return "a frame of " + std::to_string(shot.width) + " x " + std::to_string(shot.height) + " pixels";
            }
            return "";
        });
}

std::string Mutter::Call(const std::string& method, std::vector<std::string> arguments) {
    std::vector<std::string> command = {"gdbus",
                                        "call",
                                        "--session",
                                        "--dest",
                                        "org.gnome.Mutter.DisplayConfig",
                                        "--object-path",
                                        "/org/gnome/Mutter/DisplayConfig",
                                        "--method",
                                        method};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const fs::path answer = folder_ / "gdbus.txt";
    const std::optional<int> status =
        RunToEnd({.command = std::move(command), .folder = {}, .environment = environment_, .output = answer}, 10s);
    return status && DescribeWaitStatus(*status) == "exit status 0" ? FileText(answer) : "";
}

// A monitor at scale 2 must be at least 800 x 600 logical pixels, or mutter refuses it.
void Mutter::SetScale(const OutputMode& mode) {
    // The answer starts "(uint32 SERIAL, [(('Meta-0', ...), [('WxH@RATE', W, H, ...".
    const std::string state = Call("org.gnome.Mutter.DisplayConfig.GetCurrentState", {});
    const std::string size = std::to_string(mode.width) + "x" + std::to_string(mode.height);
    const std::string serialStart = "(uint32 ";
    const std::size_t modeStart = state.find("'" + size + "@");
    const std::size_t modeEnd = modeStart == std::string::npos ? modeStart : state.find('\'', modeStart + 1);
    if (!state.starts_with(serialStart) || modeEnd == std::string::npos) {
        throw std::runtime_error("mutter's display configuration has no mode " + size + ": " + state);
    }
    const std::string serial = state.substr(serialStart.size(), state.find(',') - serialStart.size());
    const std::string modeId = state.substr(modeStart + 1, modeEnd - modeStart - 1);
    const std::string monitors =
        "[(0, 0, " + mode.scale + ", 0, true, [('" + kConnector + "', '" + modeId + "', @a{sv} {})])]";
    // Method 1: for this run, without asking to keep it.
    if (Call("org.gnome.Mutter.DisplayConfig.ApplyMonitorsConfig", {serial, "1", monitors, "{}"}).empty()) {
        throw std::runtime_error("mutter refused scale " + mode.scale + " for " + size + ": " +
                                 FileText(folder_ / "gdbus.txt"));
    }
}

bool Mutter::Keys(std::initializer_list<std::string_view> names) {
    std::vector<std::uint32_t> keysyms;
    for (const std::string_view name : names) {
        const auto known = kKeysyms.find(name);
        if (known == kKeysyms.end()) return false;
        keysyms.push_back(known->second);
    }
    bool done = true;
    for (const std::uint32_t keysym : keysyms) done = remote_->Do("key " + std::to_string(keysym) + " 1") && done;
    for (auto key = keysyms.rbegin(); key != keysyms.rend(); ++key) {
        done = remote_->Do("key " + std::to_string(*key) + " 0") && done;
    }
    return done;
}

// The windows stay on the first workspace; Super+End goes to the last, which
// is empty. Back on the first, mutter shows each window's last frame from
// before it went until the window draws anew, a tick later: the switch is
// done once the window's next frame has come too, or, for a window that
// draws nothing new, after a while.
bool Mutter::SetWindowsShown(bool shown) {
    const auto frames = [&] { return std::stoul(remote_->Request("frames").value_or("0")); };
    const unsigned long before = frames();
    if (!Keys({"Super_L", shown ? "Home" : "End"})) return false;
    PollFor(2s, [&] { return frames() >= before + (shown ? 2 : 1); });
    return true;
}

std::unique_ptr<WaylandCompositor> StartMutter(const fs::path& scratch, const OutputMode& mode) {
    return std::make_unique<Mutter>(scratch, mode);
}

}  // namespace

const CompositorKind kMutter{
    "mutter",
    {"mutter", "pipewire", "wireplumber", "dbus-daemon", "gdbus", "wayland-info", MUTTER_REMOTE},
    StartMutter};
