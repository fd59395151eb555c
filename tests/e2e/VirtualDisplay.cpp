/*
 * Brings up Xvfb, learns its display name through a pipe, and unless the manager is Absent starts
 * openbox there and waits until it takes windows. The order matters, since openbox gets the name
 * in its environment. A failed step throws, and the processes already held by members are released
 * with them.
 */
#include "VirtualDisplay.h"

#include "Desktop.h"
#include "Poll.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

// Xvfb writes the display number it chose, and a newline, to -displayfd;
// the display's name is that number after a colon.
std::string ReadDisplayName(int fd, ChildProcess& server) {
    // The colon fills the first place, so reading "3" and a newline returns ":3".
    char digits[16] = {':'};
    std::size_t length = 1;
    const auto deadline = std::chrono::steady_clock::now() + kServerStartLimit;
    while (std::chrono::steady_clock::now() < deadline && length < sizeof digits) {
        pollfd ready{fd, POLLIN, 0};
        // The 100 ms limit lets the loop notice the deadline and a server that has ended. Waiting
        // bytes are read before Running() is asked.
        if (poll(&ready, 1, 100) > 0) {
            // At end of file poll returns at once and read gives 0, so the loop must end here.
            if (read(fd, &digits[length], 1) != 1) {
                break;
            }
            if (digits[length] == '\n') {
                return std::string(digits, length);
            }
            ++length;
        } else if (!server.Running()) {
            break;
        }
    }
    throw std::runtime_error("Xvfb did not report a display number");
}

}  // namespace

VirtualDisplay::VirtualDisplay(int width, int height, const std::filesystem::path& scratchFolder,
                               WindowManager manager) {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    try {
        server_ = std::make_unique<ChildProcess>(Launch{
            .command = {"Xvfb", "-displayfd", std::to_string(pipeEnds[1]), "-screen", "0", screen, "-nolisten", "tcp"},
            .folder = {},
            .environment = {},
            .output = scratchFolder / "xvfb.log",
            .inheritedFd = pipeEnds[1]});
    } catch (...) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        throw;
    }
    // While this copy of the write end stayed open, the pipe would give no end of file when Xvfb
    // exits.
    close(pipeEnds[1]);
    try {
        name_ = ReadDisplayName(pipeEnds[0], *server_);
    } catch (...) {
        close(pipeEnds[0]);
        throw;
    }
    close(pipeEnds[0]);
    if (manager == WindowManager::Absent) return;

    // An empty configuration folder: the default openbox, whatever the user has set up.
    const std::filesystem::path config = scratchFolder / "openbox-config";
    std::filesystem::create_directories(config);
    windowManager_ =
        std::make_unique<ChildProcess>(Launch{.command = {"openbox", "--sm-disable"},
                                              .folder = {},
                                              .environment = {{"DISPLAY", name_}, {"XDG_CONFIG_HOME", config.string()}},
                                              .output = scratchFolder / "openbox.log",
                                              .inheritedFd = -1});

    // Openbox gets a full limit of its own, whatever Xvfb has used.
    const auto deadline = std::chrono::steady_clock::now() + kServerStartLimit;
    const bool ready = Desktop(name_).WindowManagerTakesWindows(
        [&] { return std::chrono::steady_clock::now() < deadline && windowManager_->Running(); });
    if (!ready) {
        throw std::runtime_error("openbox did not start on " + name_);
    }
}

// The window manager is a client of the server, so it goes first; with Absent its pointer is null
// and the reset does nothing.
VirtualDisplay::~VirtualDisplay() {
    windowManager_.reset();
    server_.reset();
}
