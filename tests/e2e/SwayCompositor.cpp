#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "WaylandCompositor.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;  // Debian's nobody and nogroup

class Sway final : public WaylandCompositor {
public:
    Sway(const fs::path& scratch, const OutputMode& mode);
    ~Sway() override { server_.reset(); }

    Screenshot Shoot() override;
    std::optional<bool> HasWindow(pid_t program, std::string_view title) override;
    bool Close(pid_t program, std::string_view title) override;
    bool PressKey(const std::string& keysym) override;
    bool SetWindowsShown(bool shown) override;
    pid_t Pid() const noexcept override { return server_->Pid(); }  // setpriv and env become sway

private:
    // Runs a command of sway's own language on the views that `criteria` match:
    // true if it matched one and sway carried the command out.
    bool Command(const std::string& criteria, const std::string& command);
    // Whether sway reports its output at `scale`, which it sets as it starts.
    bool ReportsScale(const std::string& scale);
    std::optional<fs::path> Find(std::string_view prefix, std::string_view suffix) const;

    fs::path scratch_;
    ScratchFolder own_;  // sway's runtime folder and configuration, which its user must own
    fs::path ipc_;
    std::unique_ptr<ChildProcess> server_;
};

// A minimal desktop: one output, no bar, no X11 programs, and windows
// without title bar or border, so that a tiled window's corner is the
// output's, a whole number of pixels at every scale.
void WriteConfiguration(const fs::path& file, const OutputMode& mode) {
    std::ofstream(file) << "output HEADLESS-1 resolution " << mode.width << "x" << mode.height << " scale "
                        << mode.scale << "\nxwayland disable\ndefault_border none\n";
}

Sway::Sway(const fs::path& scratch, const OutputMode& mode)
    : WaylandCompositor("sway", scratch / "sway.log", scratch / "client-runtime"), scratch_(scratch) {
    const fs::path runtime = own_.Path() / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    WriteConfiguration(own_.Path() / "config", mode);
    RunClient({"sway", "--version"}, {}, scratch_ / "sway-version.txt");
    version_ = FileText(scratch_ / "sway-version.txt");
    if (!version_.empty() && version_.back() == '\n') version_.pop_back();

    // sway refuses to run as root: a root test gives it to nobody, and its
    // folders with it. The signal that ends it with the test, which a change
    // of user clears, is kept.
    std::vector<std::string> command;
    if (geteuid() == 0) {
        for (const fs::path& path : {own_.Path(), runtime, own_.Path() / "config"}) {
            if (chown(path.c_str(), kNobody, kNobody) != 0)
                throw std::runtime_error("cannot give " + path.string() + " to nobody");
        }
        command = {"setpriv", "--reuid=" + std::to_string(kNobody), "--regid=" + std::to_string(kNobody),
                   "--clear-groups", "--pdeathsig=keep"};
    }
    const std::vector<std::string> sway = {"env",
                                           "-i",
                                           "PATH=/usr/sbin:/usr/bin:/sbin:/bin",
                                           "HOME=" + own_.Path().string(),
                                           "XDG_RUNTIME_DIR=" + runtime.string(),
                                           "WLR_BACKENDS=headless",
                                           "WLR_RENDERER=pixman",
                                           "WLR_LIBINPUT_NO_DEVICES=1",
                                           "sway",
                                           "--config",
                                           (own_.Path() / "config").string()};
    command.insert(command.end(), sway.begin(), sway.end());
    server_ = std::make_unique<ChildProcess>(
        Launch{.command = command, .folder = {}, .environment = {}, .output = scratch / "sway.log"});

    WaitUntilReady(
        *server_,
        [&]() -> std::optional<fs::path> {
            const std::optional<fs::path> ipc = Find("sway-ipc.", ".sock");
            if (!ipc) return std::nullopt;
            ipc_ = *ipc;
            return Find("wayland-", "");
        },
        // At a fractional scale the output's size is its logical size, rounded, times the scale.
        [&]() -> std::string {
            if (!ReportsScale(mode.scale)) return "the output not at scale " + mode.scale;
            return Shoot().pixels.empty() ? "no screenshot" : "";
        });
}

// The one file in sway's runtime folder whose name starts and ends so, not a lock.
std::optional<fs::path> Sway::Find(std::string_view prefix, std::string_view suffix) const {
    std::error_code unreadable;
    for (const fs::directory_entry& entry : fs::directory_iterator(own_.Path() / "runtime", unreadable)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix) && name.ends_with(suffix) && !name.ends_with(".lock")) return entry.path();
    }
    return std::nullopt;
}

Screenshot Sway::Shoot() {
    const fs::path shot = scratch_ / "shot.ppm";  // uncompressed: quicker to write and read
    fs::remove(shot);
    if (!RunClient({"grim", "-t", "ppm", shot.string()}, {}, scratch_ / "grim.log")) return {};
    return ReadScreenshot(shot);
}

bool Sway::ReportsScale(const std::string& scale) {
    const fs::path answer = scratch_ / "outputs.json";
    if (!RunClient({"swaymsg", "--socket", ipc_.string(), "--raw", "--type", "get_outputs"}, {}, answer)) return false;
    const std::string outputs = FileText(answer);
    const std::size_t key = outputs.find("\"scale\":");
    return key != std::string::npos &&
           std::strtod(outputs.c_str() + key + 8, nullptr) == std::strtod(scale.c_str(), nullptr);
}

bool Sway::Command(const std::string& criteria, const std::string& command) {
    return RunClient({"swaymsg", "--socket", ipc_.string(), criteria + " " + command}, {}, scratch_ / "swaymsg.log");
}

std::optional<bool> Sway::HasWindow(pid_t program, std::string_view title) {
    return Command("[pid=" + std::to_string(program) + " title=\"^" + std::string(title) + "$\"]", "nop");
}

bool Sway::Close(pid_t program, std::string_view title) {
    // "kill" asks the window to close (xdg_toplevel.close), as its title bar's close button does.
    return Command("[pid=" + std::to_string(program) + " title=\"^" + std::string(title) + "$\"]", "kill");
}

// Each wtype brings a virtual keyboard of its own to the seat, which has none
// besides, and takes it away at its end. A window learns of a new keyboard
// only after a round trip, and a key sent before it has is lost: wtype waits
// half a second before it presses.
bool Sway::PressKey(const std::string& keysym) {
    return RunClient({"wtype", "-s", "500", "-k", keysym}, {}, scratch_ / "wtype.log");
}

// The windows stay on the first workspace; the second is empty.
bool Sway::SetWindowsShown(bool shown) {
    return RunClient({"swaymsg", "--socket", ipc_.string(), shown ? "workspace 1" : "workspace 2"}, {},
                     scratch_ / "swaymsg.log");
}

std::unique_ptr<WaylandCompositor> StartSway(const fs::path& scratch, const OutputMode& mode) {
    return std::make_unique<Sway>(scratch, mode);
}

}  // namespace

const CompositorKind kSway{"sway", {"sway", "swaymsg", "grim", "wtype", "setpriv", "wayland-info"}, StartSway};
