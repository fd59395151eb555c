// A compositor that fails to come up fails its test at once or within the
// start's time, with what it wrote in the message: one that ends as it
// starts, one that makes no socket, and one whose socket takes connections
// and never answers them.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

#include "WaylandCompositor.h"
#include "support/ScratchFolder.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A socket that takes connections into its queue and reads nothing from them.
class SilentSocket {
public:
    explicit SilentSocket(const fs::path& path) : fd_(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string name = path.string();
        if (fd_ < 0 || name.size() >= sizeof address.sun_path) throw std::runtime_error("cannot make a socket");
        std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
        if (bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 16) != 0) {
            close(fd_);
            throw std::runtime_error("cannot listen on " + name);
        }
    }
    SilentSocket(const SilentSocket&) = delete;
    SilentSocket& operator=(const SilentSocket&) = delete;
    ~SilentSocket() { close(fd_); }

private:
    int fd_;
};

TEST(CompositorStart, FailsWithTheCompositorsLogWithinItsTime) {
    if (!InPath("wayland-info")) GTEST_SKIP() << "no wayland-info in PATH to knock on a socket with";
    struct Case {
        const char* what;
        const char* script;  // the compositor, a shell script
        bool makesSilentSocket;
        std::string said;  // in the error's message
    };
    const Case cases[] = {
        {"ends as it starts", "echo 'no backend here' >&2; exit 3", false,
         "ended as it started (exit status 3); its log:\nno backend here"},
        {"makes no socket", "echo 'waiting for nothing'; exec sleep 60", false,
         "(no socket); its log:\nwaiting for nothing"},
        {"answers nothing on its socket", "echo 'listening'; exec sleep 60", true, "(no answer on "},
    };
    constexpr auto kTimeout = 3s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        const fs::path socket = scratch.Path() / "wayland-silent";
        std::optional<SilentSocket> silent;
        if (c.makesSilentSocket) silent.emplace(socket);
        ChildProcess server({.command = {"sh", "-c", c.script}, .output = scratch.Path() / "log"});
        const auto findSocket = [&]() -> std::optional<fs::path> {
            return fs::exists(socket) ? std::optional<fs::path>(socket) : std::nullopt;
        };

        const auto start = std::chrono::steady_clock::now();
        std::string message = "(no error)";
        try {
            WaitForCompositor(
                "the compositor", server, scratch.Path() / "log", findSocket, [] { return std::string(); }, kTimeout);
        } catch (const std::runtime_error& error) {
            message = error.what();
        }
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_NE(message.find(c.said), std::string::npos) << message;
        // The start's time, and the few seconds it takes to stop a client that hangs.
        EXPECT_LT(took, kTimeout + 6s);
    }
}

}  // namespace
