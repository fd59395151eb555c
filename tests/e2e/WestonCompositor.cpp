#include <fstream>
#include <stdexcept>

#include "WaylandCompositor.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kBackground = 0x404040;  // grey, which the column code never takes for the picture

class Weston final : public WaylandCompositor {
public:
    Weston(const fs::path& scratch, const OutputMode& mode);
    ~Weston() override { server_.reset(); }

    Screenshot Shoot() override;
    std::optional<bool> HasWindow(pid_t, std::string_view) override { return std::nullopt; }
    bool Close(pid_t, std::string_view) override { return false; }

private:
    fs::path folder_;
    std::unique_ptr<ChildProcess> server_;
};

// Whole-number scales only: Weston has no other.
int WholeScale(const std::string& scale) {
    std::size_t used = 0;
    const int value = std::stoi(scale, &used);
    if (used != scale.size() || value < 1)
        throw std::invalid_argument("Weston takes a whole-number scale, not " + scale);
    return value;
}

// The desktop shell without its panel, lock screen and input method, on a
// plain background; the output never blanks.
void WriteConfiguration(const fs::path& file) {
    std::ofstream(file) << "[core]\nidle-time=0\n"
                        << "[shell]\nbackground-color=0xff" << std::hex << kBackground
                        << "\npanel-position=none\nlocking=false\n"
                        << "[input-method]\npath=\n";
}

Weston::Weston(const fs::path& scratch, const OutputMode& mode)
    : WaylandCompositor("Weston", scratch / "weston.log", scratch / "weston" / "client-runtime"),
      folder_(scratch / "weston") {
    const int scale = WholeScale(mode.scale);
    const fs::path runtime = folder_ / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    fs::create_directories(folder_ / "shots");
    WriteConfiguration(folder_ / "weston.ini");
    RunClient({"weston", "--version"}, {}, folder_ / "version.txt");
    version_ = FileText(folder_ / "version.txt");
    if (!version_.empty() && version_.back() == '\n') version_.pop_back();

    // The backend's size is in logical pixels, which the scale multiplies.
    server_ = std::make_unique<ChildProcess>(Launch{
        .command = {"weston", "--backend=headless-backend.so", "--use-pixman", "--debug", "--socket=wayland-test",
                    "--width=" + std::to_string(mode.width / scale), "--height=" + std::to_string(mode.height / scale),
                    "--scale=" + mode.scale, "--config=" + (folder_ / "weston.ini").string()},
        .folder = {},
        .environment = {{"XDG_RUNTIME_DIR", runtime.string()}},
        .output = scratch / "weston.log"});
    // Ready once its shell has drawn the background: a shot of the whole
    // output shows it.
    WaitUntilReady(
        *server_,
        [&]() -> std::optional<fs::path> {
            const fs::path socket = runtime / "wayland-test";
            return fs::exists(socket) ? std::optional<fs::path>(socket) : std::nullopt;
        },
        [&]() -> std::string {
            const Screenshot shot = Shoot();
            if (shot.width != mode.width || shot.height != mode.height) {
                return "a screenshot of " + std::to_string(shot.width) + " x " + std::to_string(shot.height) +
                       " pixels";
            }
            return shot.At(0, 0) == kBackground ? "" : "no background drawn";
        });
}

// The screenshooter writes a file named for the time into its working folder.
Screenshot Weston::Shoot() {
    const fs::path shots = folder_ / "shots";
    for (const fs::directory_entry& old : fs::directory_iterator(shots)) fs::remove(old.path());
    if (!RunClient({"weston-screenshooter"}, shots, folder_ / "screenshooter.log")) return {};
    for (const fs::directory_entry& shot : fs::directory_iterator(shots)) return ReadScreenshot(shot.path());
    return {};
}

std::unique_ptr<WaylandCompositor> StartWeston(const fs::path& scratch, const OutputMode& mode) {
    return std::make_unique<Weston>(scratch, mode);
}

}  // namespace

const CompositorKind kWeston{
    "Weston",
    {"weston", "weston-screenshooter", "wayland-info"},
    "Weston's headless backend has no seat, so no title bar's close button can be clicked, and Weston takes no "
    "request from another program to close a window",
    StartWeston};
