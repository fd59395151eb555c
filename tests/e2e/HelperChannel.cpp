/*
 * Starts a helper with one end of a socket pair and exchanges text lines and raw pixel bytes with
 * it over the other. Each request clears the buffer, sends a line and reads one line back; a
 * screenshot then reads its pixels through the same buffer. A timeout, error or closed peer shuts
 * the socket down for good, so every later request fails.
 */
#include "HelperChannel.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace {

using Clock = std::chrono::steady_clock;
// A shot of a large output is megabytes, a remote key a D-Bus round trip:
// on a loaded machine each still takes well under this.
constexpr auto kAnswerLimit = std::chrono::seconds(10);

bool SendAll(int socket, const std::string& bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a vanished
        // helper into an error return instead of a SIGPIPE that would kill the test.
        const ssize_t put = send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (put <= 0) return false;
        sent += static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace

HelperChannel::HelperChannel(std::vector<std::string> command, std::map<std::string, std::string> environment,
                             const std::filesystem::path& log) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        throw std::runtime_error(std::string("socketpair: ") + std::strerror(errno));
    }
    socket_ = ends[0];
    command.push_back(std::to_string(ends[1]));
    try {
        helper_ = std::make_unique<ChildProcess>(Launch{.command = std::move(command),
                                                        .folder = {},
                                                        .environment = std::move(environment),
                                                        .output = log,
                                                        .inheritedFd = ends[1]});
    } catch (...) {
        // The destructor does not run when the constructor throws, so both ends are closed here.
        close(ends[0]);
        close(ends[1]);
        throw;
    }
    // With this copy left open, recv would not report end of file once the helper has gone.
    close(ends[1]);
}

HelperChannel::~HelperChannel() {
    close(socket_);  // the helper ends when its socket closes
    if (!helper_->WaitForExit(std::chrono::seconds(2))) helper_->Stop();
}

std::optional<std::string> HelperChannel::Read(std::size_t size) {
    // Set once per call, so bytes that trickle in do not extend the wait.
    const auto deadline = Clock::now() + kAnswerLimit;
    for (;;) {
        if (size == 0) {
            const std::size_t end = buffered_.find('\n');
            if (end != std::string::npos) {
                std::string line = buffered_.substr(0, end);
                // Bytes after the line stay for the next call: from "2 1\n" and the 8 pixel bytes
                // behind it, only the first four go.
                buffered_.erase(0, end + 1);
                return line;
            }
        } else if (buffered_.size() >= size) {
            std::string bytes = buffered_.substr(0, size);
            buffered_.erase(0, size);
            return bytes;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd readable{socket_, POLLIN, 0};
        // A negative timeout would make poll wait forever, so a passed deadline skips it.
        const bool ready = left.count() > 0 && poll(&readable, 1, static_cast<int>(left.count())) > 0;
        char chunk[65536];
        const ssize_t got = ready ? recv(socket_, chunk, sizeof chunk, 0) : 0;
        if (got <= 0) {
            // An answer cut short would be taken for the next one's: no more answers.
            shutdown(socket_, SHUT_RDWR);
            return std::nullopt;
        }
        buffered_.append(chunk, static_cast<std::size_t>(got));
    }
}

std::optional<std::string> HelperChannel::Request(const std::string& line) {
    buffered_.clear();
    if (!SendAll(socket_, line + "\n")) return std::nullopt;
    return Read(0);
}

Screenshot HelperChannel::Shot() {
    const std::optional<std::string> size = Request("shot");
    if (!size) return {};
    Screenshot shot;
    std::istringstream(*size) >> shot.width >> shot.height;
    // This also keeps a size of 0, which means a line, from reaching Read.
    if (shot.width <= 0 || shot.height <= 0) return {};
    const std::size_t count = static_cast<std::size_t>(shot.width) * static_cast<std::size_t>(shot.height);
    const std::optional<std::string> bytes = Read(count * 4);
    if (!bytes) return {};
    shot.pixels.resize(count);
    std::memcpy(shot.pixels.data(), bytes->data(), bytes->size());
    return shot;
}
