#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Desktop.h"  // Screenshot
#include "support/ChildProcess.h"

// The headless output a compositor is started with: its size in the
// output's own pixels and its scale, as the compositor's option or
// configuration writes it ("1", "2", "1.5").
struct OutputMode {
    int width = 1280;
    int height = 800;
    std::string scale = "1";
};

// A Wayland compositor that one test starts for itself: a headless output,
// a socket of its own, the output's pixels, and what the compositor knows of
// the windows on it. It ends with this object, and so do its folders.
class WaylandCompositor {
public:
    WaylandCompositor(const WaylandCompositor&) = delete;
    WaylandCompositor& operator=(const WaylandCompositor&) = delete;
    virtual ~WaylandCompositor();

    // What a client needs to connect, set on top of the caller's environment:
    // the socket as a whole path, a runtime folder of the client's own, and
    // the toolkit's Wayland platform, so that it never falls back to X11.
    std::map<std::string, std::string> ClientEnvironment() const;

    // Whether the compositor offers the Wayland interface, as wayland-info lists it.
    bool Offers(std::string_view interface);

    // The whole output in its own pixels; empty where the capture failed.
    virtual Screenshot Shoot() = 0;

    // Whether the compositor holds a window of the program titled `title`;
    // nothing where it keeps no list of windows that a test can read.
    virtual std::optional<bool> HasWindow(pid_t program, std::string_view title) = 0;

    // Asks for the program's window titled `title` to be closed, as the
    // close button of its title bar does; false where the compositor offers
    // no way to ask for it.
    virtual bool Close(pid_t program, std::string_view title) = 0;

    // Presses and releases a key, named as an X keysym ("space", "Return"),
    // on a keyboard of the compositor's seat, into the window that has the
    // keyboard's focus; false where the compositor has no keyboard to press.
    virtual bool PressKey(const std::string& keysym) = 0;

    // Takes every window off the output, as a switch to an empty workspace
    // does, or puts them back; false where the compositor offers no way.
    virtual bool SetWindowsShown(bool shown) = 0;

    // The compositor's own process, for its CPU time.
    virtual pid_t Pid() const noexcept = 0;

    // The name and version it reports, and what it wrote to its log so far.
    const std::string& Version() const noexcept { return version_; }
    std::string Log() const { return FileText(log_); }

protected:
    // `log` receives the compositor's output; `clientRuntime` is made for the clients.
    WaylandCompositor(std::string name, std::filesystem::path log, std::filesystem::path clientRuntime);

    // Waits until the server's socket, found by `findSocket`, answers and
    // `unready` finds nothing missing (WaitForCompositor).
    void WaitUntilReady(ChildProcess& server, const std::function<std::optional<std::filesystem::path>()>& findSocket,
                        const std::function<std::string()>& unready);

    // Runs a client of the compositor, such as a screenshot tool, to its end
    // within a few seconds: true if it exited with status 0.
    bool RunClient(std::vector<std::string> command, const std::filesystem::path& folder,
                   const std::filesystem::path& output);

    std::filesystem::path socket_;
    std::string version_;
    std::map<std::string, std::string> clientSettings_;  // what else a client needs with this shell

private:
    std::string name_;
    std::filesystem::path log_;
    std::filesystem::path clientRuntime_;
};

// Waits until `server` has made its socket, as `findSocket` finds it, the
// socket answers a client (wayland-info) and `unready` says that nothing is
// missing (an empty text; otherwise what is), asked again and again for at
// most `timeout`. Throws std::runtime_error, with what was missing last and
// the server's `log`, when it ends first or the time passes, however silent
// its socket.
void WaitForCompositor(const std::string& name, ChildProcess& server, const std::filesystem::path& log,
                       const std::function<std::optional<std::filesystem::path>()>& findSocket,
                       const std::function<std::string()>& unready, std::chrono::milliseconds timeout);

// A screenshot file (PNG or PPM) as pixels; empty where it cannot be read.
Screenshot ReadScreenshot(const std::filesystem::path& file);

// The smallest area of the shot that holds every pixel but `background`'s;
// empty where there is none.
ScreenArea DrawnArea(const Screenshot& shot, std::uint32_t background);

// The compositors the tests run on, each with the programs it needs: a test
// on a machine that lacks one of them is skipped, and says which.
struct CompositorKind {
    const char* name;
    std::vector<const char*> programs;  // looked up in PATH
    std::unique_ptr<WaylandCompositor> (*start)(const std::filesystem::path& scratch, const OutputMode& mode);
};

// Weston with its headless backend and software renderer, and its desktop
// shell, which places windows and draws a plain background; its
// screenshooter is allowed with --debug. It keeps no window list and offers
// no way to close a window without a seat, which the headless backend has not.
extern const CompositorKind kWeston;

// The same Weston with its full-screen shell instead, which shows one
// window at a time at the middle of the output, at the window's own size,
// on black; the toolkit reaches it through its full-screen shell
// integration. A window of the output's size covers it.
extern const CompositorKind kWestonFullScreen;

// The same Weston with its X11 backend instead, its output a window on a
// private X server (Xvfb): its seat takes the pointer and keyboard of that
// server, which a test drives through XTEST: the close button of a window's
// title bar can be clicked, and keys typed.
extern const CompositorKind kWestonOnX11;

// sway with its headless backend and the pixman renderer, started as an
// unprivileged user (it refuses to run as root) with a configuration of the
// test's own; screenshots by grim, windows and their close request through
// its IPC (swaymsg), keys through a virtual keyboard (wtype).
extern const CompositorKind kSway;

// mutter, GNOME's compositor, without GNOME Shell: headless with one virtual
// monitor, in a D-Bus session of its own, its pixels through its screen-cast
// interface and PipeWire, keys through its remote-desktop interface (a
// helper, mutter_remote, holds both sessions). It keeps no window list that
// a program can read.
extern const CompositorKind kMutter;

// KWin, KDE's compositor, in a D-Bus session of its own, with its own frame
// (Breeze) around the window; its windows, their close and its desktops
// through its scripting (a helper, kwin_remote, runs the scripts). On its
// virtual backend: pixels through its screenshot interface, keys through its
// fake-input protocol (by the same helper). KWin 6 without a render device
// offers no screenshot there, and runs on its X11 backend instead, its output
// a window on a private X server (Xvfb), which has the pixels and whose
// keyboard, driven through XTEST, is KWin's.
extern const CompositorKind kKwin;

// Whether `program` is an executable file in one of PATH's folders.
bool InPath(const std::string& program);

// The first of the kind's programs that is not in PATH; nothing when all are.
std::optional<std::string> MissingProgram(const CompositorKind& kind);
