#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "Poll.h"
#include "VirtualDisplay.h"
#include "WaylandCompositor.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::uint32_t kBackground = 0x404040;  // grey, which the column code never takes for the picture

// Where Weston's output goes: into memory, or into a window on a private X
// server, whose pointer and keyboard become Weston's seat.
enum class Backend { Headless, X11 };
// Which shell places the windows: the desktop's, or the full-screen one.
enum class Shell { Desktop, FullScreen };

class Weston final : public WaylandCompositor {
public:
    Weston(const fs::path& scratch, const OutputMode& mode, Backend backend, Shell shell = Shell::Desktop);
    ~Weston() override;

    Screenshot Shoot() override;
    std::optional<bool> HasWindow(pid_t, std::string_view) override { return std::nullopt; }
    bool Close(pid_t program, std::string_view title) override;
    bool PressKey(const std::string& keysym) override;
    bool SetWindowsShown(bool) override { return false; }
    pid_t Pid() const noexcept override { return server_->Pid(); }

private:
    // The X11 backend's output window, its place on the X screen.
    void FindOutputWindow();
    // Where the one window on the output is, with its frame; nothing where none is.
    std::optional<ScreenArea> WindowFrame();

    fs::path folder_;
    int scale_;
    std::unique_ptr<VirtualDisplay> display_;  // with the X11 backend
    std::unique_ptr<Desktop> desktop_;
    ScreenArea outputWindow_;
    std::unique_ptr<ChildProcess> server_;
};

// The background's grey, which on the X11 backend may come out a shade darker.
bool Background(std::uint32_t rgb) {
    const std::uint32_t red = rgb >> 16, green = rgb >> 8 & 0xFFu, blue = rgb & 0xFFu;
    return red == green && green == blue && red + 1 >= (kBackground & 0xFFu) && red <= (kBackground & 0xFFu);
}

// Whole-number scales only: Weston has no other.
int WholeScale(const std::string& scale) {
    std::size_t used = 0;
    const int value = std::stoi(scale, &used);
    if (used != scale.size() || value < 1)
        throw std::invalid_argument("Weston takes a whole-number scale, not " + scale);
    return value;
}

// Weston's full-screen shell, which Weston 15 dropped, among its modules.
bool HasFullScreenShell() {
    std::error_code error;
    for (const fs::path lib : {"/usr/lib", "/usr/local/lib"}) {
        if (fs::exists(lib / "weston" / "fullscreen-shell.so", error)) return true;
        for (const fs::directory_entry& entry : fs::directory_iterator(lib, error)) {
            if (fs::exists(entry.path() / "weston" / "fullscreen-shell.so", error)) return true;
        }
    }
    return false;
}

// The desktop shell without its panel, lock screen and input method, on a
// plain background; the output never blanks.
void WriteConfiguration(const fs::path& file) {
    std::ofstream(file) << "[core]\nidle-time=0\n"
                        << "[shell]\nbackground-color=0xff" << std::hex << kBackground
                        << "\npanel-position=none\nlocking=false\n"
                        << "[input-method]\npath=\n";
}

Weston::Weston(const fs::path& scratch, const OutputMode& mode, Backend backend, Shell shell)
    : WaylandCompositor("Weston", scratch / "weston.log", scratch / "weston" / "client-runtime"),
      folder_(scratch / "weston"),
      scale_(WholeScale(mode.scale)) {
    const fs::path runtime = folder_ / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    fs::create_directories(folder_ / "shots");
    WriteConfiguration(folder_ / "weston.ini");
    RunClient({"weston", "--version"}, {}, folder_ / "version.txt");
    version_ = FileText(folder_ / "version.txt");
    if (!version_.empty() && version_.back() == '\n') version_.pop_back();

    // The backend's size is in logical pixels, which the scale multiplies.
    std::vector<std::string> command = {"weston",
                                        "--use-pixman",
                                        "--debug",
                                        "--socket=wayland-test",
                                        "--width=" + std::to_string(mode.width / scale_),
                                        "--height=" + std::to_string(mode.height / scale_),
                                        "--scale=" + mode.scale,
                                        "--config=" + (folder_ / "weston.ini").string()};
    std::map<std::string, std::string> environment = {{"XDG_RUNTIME_DIR", runtime.string()}};
    if (backend == Backend::X11) {
        // Room for the output window in the window manager's frame.
        display_ = std::make_unique<VirtualDisplay>(mode.width + 200, mode.height + 200, scratch);
        desktop_ = std::make_unique<Desktop>(display_->Name());
        command.push_back("--backend=x11-backend.so");
        environment["DISPLAY"] = display_->Name();
    } else {
        command.push_back("--backend=headless-backend.so");
    }
    if (shell == Shell::FullScreen && HasFullScreenShell()) {
        command.push_back("--shell=fullscreen-shell.so");
        clientSettings_["QT_WAYLAND_SHELL_INTEGRATION"] = "fullscreen-shell-v1";
    } else if (shell == Shell::FullScreen) {
        command.push_back("--shell=kiosk-shell.so");  // Weston 15 and later: every window full-screen
    }
    server_ = std::make_unique<ChildProcess>(
        Launch{.command = command, .folder = {}, .environment = environment, .output = scratch / "weston.log"});
    // Ready once its shell has drawn the background, which a shot of the
    // whole output shows; the full-screen shell draws none.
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
            if (shell == Shell::FullScreen) return "";
            // A cursor may hide one corner, where the X11 backend's pointer is.
            const std::uint32_t corners[] = {shot.At(0, 0), shot.At(shot.width - 1, 0), shot.At(0, shot.height - 1),
                                             shot.At(shot.width - 1, shot.height - 1)};
            if (std::count_if(std::begin(corners), std::end(corners), Background) >= 3) return "";
            std::ostringstream shown;
            shown << "no background drawn: its corners are" << std::hex;
            for (const std::uint32_t corner : corners) shown << " 0x" << corner;
            return shown.str();
        });
    if (desktop_) FindOutputWindow();
}

Weston::~Weston() {
    server_.reset();
    desktop_.reset();
    display_.reset();
}

void Weston::FindOutputWindow() {
    for (const std::string& title : desktop_->Titles()) {
        if (!title.starts_with("Weston Compositor")) continue;
        outputWindow_ = desktop_->ClientArea(*desktop_->FindWindow(title));
        // The pointer on the output's last pixel: its cursor out of the way, beyond the output.
        desktop_->MovePointer(outputWindow_.x + outputWindow_.width - 1, outputWindow_.y + outputWindow_.height - 1);
        return;
    }
    std::string titles;
    for (const std::string& title : desktop_->Titles()) titles += " \"" + title + "\"";
    throw std::runtime_error("no window of Weston's on the X server, only:" + titles);
}

// The screenshooter writes a file named for the time into its working folder.
Screenshot Weston::Shoot() {
    const fs::path shots = folder_ / "shots";
    for (const fs::directory_entry& old : fs::directory_iterator(shots)) fs::remove(old.path());
    if (!RunClient({"weston-screenshooter"}, shots, folder_ / "screenshooter.log")) return {};
    for (const fs::directory_entry& shot : fs::directory_iterator(shots)) return ReadScreenshot(shot.path());
    return {};
}

// The only window on the output, framed by the toolkit: its close button
// is the last in its title bar, as the toolkit's own decoration draws it.
bool Weston::Close(pid_t, std::string_view) {
    if (!desktop_) return false;
    const std::optional<ScreenArea> frame = WindowFrame();
    if (!frame) return false;
    const int x = outputWindow_.x + frame->x + frame->width - 18 * scale_;
    const int y = outputWindow_.y + frame->y + 14 * scale_;
    // Onto the title bar first: the window takes a click once the pointer has come to it.
    desktop_->MovePointer(x - 40 * scale_, y);
    std::this_thread::sleep_for(200ms);
    desktop_->Click(x, y);
    return true;
}

// Weston draws the pointer's cursor wherever the pointer last was on the
// output, so the window is what two shots, with the pointer at two far
// corners of the output, both show on the background. Weston may draw a move
// of the pointer a while after it, on a busy machine after more than a tenth
// of a second, and a cursor in both shots would count as part of the window:
// each shot waits for the cursor to have left the other corner.
std::optional<ScreenArea> Weston::WindowFrame() {
    FindOutputWindow();  // where the window manager has it now
    const auto shotWithPointerAt = [&](bool topLeft) {
        desktop_->MovePointer(topLeft ? outputWindow_.x : outputWindow_.x + outputWindow_.width - 1,
                              topLeft ? outputWindow_.y : outputWindow_.y + outputWindow_.height - 1);
        Screenshot shot;
        // The last shot if the corner never clears: the window itself may cover it.
        PollFor(2s, [&] {
            shot = Shoot();
            if (shot.pixels.empty()) return false;
            return Background(topLeft ? shot.At(shot.width - 1, shot.height - 1) : shot.At(0, 0));
        });
        return shot;
    };
    const Screenshot first = shotWithPointerAt(true);
    Screenshot both = shotWithPointerAt(false);
    if (first.pixels.empty() || first.pixels.size() != both.pixels.size()) return std::nullopt;
    for (std::size_t i = 0; i < both.pixels.size(); ++i) {
        if (Background(first.pixels[i]) || Background(both.pixels[i])) both.pixels[i] = kBackground;
    }
    const ScreenArea frame = DrawnArea(both, kBackground);
    return frame.width > 0 ? std::optional<ScreenArea>(frame) : std::nullopt;
}

// The X server gives its keyboard's focus to Weston's window, the only one.
bool Weston::PressKey(const std::string& keysym) {
    if (!desktop_) return false;
    desktop_->PressKey(keysym);
    return true;
}

std::unique_ptr<WaylandCompositor> StartWeston(const fs::path& scratch, const OutputMode& mode) {
    return std::make_unique<Weston>(scratch, mode, Backend::Headless);
}

std::unique_ptr<WaylandCompositor> StartWestonFullScreen(const fs::path& scratch, const OutputMode& mode) {
    return std::make_unique<Weston>(scratch, mode, Backend::Headless, Shell::FullScreen);
}

std::unique_ptr<WaylandCompositor> StartWestonOnX11(const fs::path& scratch, const OutputMode& mode) {
    return std::make_unique<Weston>(scratch, mode, Backend::X11);
}

}  // namespace

const CompositorKind kWeston{"Weston", {"weston", "weston-screenshooter", "wayland-info"}, StartWeston};

const CompositorKind kWestonFullScreen{
    "Weston full-screen", {"weston", "weston-screenshooter", "wayland-info"}, StartWestonFullScreen};

const CompositorKind kWestonOnX11{
    "Weston on X11", {"weston", "weston-screenshooter", "wayland-info", "Xvfb", "openbox"}, StartWestonOnX11};
