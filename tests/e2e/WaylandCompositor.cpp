/*
 * Holds what the compositors share: waiting until a new server is usable, running clients against
 * it, and reading their screenshots. A derived class starts its server and calls WaitUntilReady,
 * which stores the socket; from then on ClientEnvironment points clients at it, and RunClient and
 * Offers build on that. The free functions at the end measure what a screenshot shows and look up
 * programs in PATH.
 */
#include "WaylandCompositor.h"

#include <unistd.h>

#include <QImage>
#include <QString>
#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "Poll.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kClientTimeout = 10s;  // for one screenshot, query or probe

// Whether the socket answers a client's first round trip within `timeout`.
bool Answers(const std::filesystem::path& socket, std::chrono::milliseconds timeout) {
    const std::optional<int> status = RunToEnd(
        {.command = {"wayland-info"}, .folder = {}, .environment = {{"WAYLAND_DISPLAY", socket.string()}}}, timeout);
    // No status, or an ending other than a plain exit with 0, counts as no answer.
    return status && DescribeWaitStatus(*status) == "exit status 0";
}

}  // namespace

WaylandCompositor::WaylandCompositor(std::string name, std::filesystem::path log, std::filesystem::path clientRuntime)
    : name_(std::move(name)), log_(std::move(log)), clientRuntime_(std::move(clientRuntime)) {
    std::filesystem::create_directories(clientRuntime_);
    // A runtime folder named by XDG_RUNTIME_DIR has to be open to its owner alone.
    std::filesystem::permissions(clientRuntime_, std::filesystem::perms::owner_all);
}

WaylandCompositor::~WaylandCompositor() = default;

std::map<std::string, std::string> WaylandCompositor::ClientEnvironment() const {
    std::map<std::string, std::string> environment = {{"WAYLAND_DISPLAY", socket_.string()},
                                                      {"XDG_RUNTIME_DIR", clientRuntime_.string()},
                                                      {"QT_QPA_PLATFORM", "wayland"}};
    // insert keeps keys that are already there, so these settings can add to the three above but
    // not replace them.
    environment.insert(clientSettings_.begin(), clientSettings_.end());
    return environment;
}

void WaylandCompositor::WaitUntilReady(ChildProcess& server,
                                       const std::function<std::optional<std::filesystem::path>()>& findSocket,
                                       const std::function<std::string()>& unready) {
    // The clients that `unready` runs connect to the socket found.
    const auto found = [&]() -> std::optional<std::filesystem::path> {
        const std::optional<std::filesystem::path> socket = findSocket();
        // Set before `unready` is called: its clients take WAYLAND_DISPLAY from socket_, by way of
        // RunClient and ClientEnvironment.
        if (socket) socket_ = *socket;
        return socket;
    };
    WaitForCompositor(name_, server, log_, found, unready, kServerStartLimit);
}

void WaitForCompositor(const std::string& name, ChildProcess& server, const std::filesystem::path& log,
                       const std::function<std::optional<std::filesystem::path>()>& findSocket,
                       const std::function<std::string()>& unready, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Each round that finds a socket replaces this text, so the final error tells what was missing
    // last.
    std::string missing = "no socket";
    for (;;) {
        // Asked first in each round and without waiting, so that a server that ended is reported
        // with its status and not as a timeout.
        if (const std::optional<int> status = server.WaitForExit(0ms)) {
            throw std::runtime_error(name + " ended as it started (" + DescribeWaitStatus(*status) + "); its log:\n" +
                                     FileText(log));
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left <= 0ms) break;
        if (const std::optional<std::filesystem::path> socket = findSocket()) {
            // A socket that never answers holds its client until the client's time runs out.
            missing = Answers(*socket, std::min(left, std::chrono::milliseconds(kClientTimeout)))
                          ? unready()
                          : "no answer on " + socket->string();
            if (missing.empty()) return;
        }
        std::this_thread::sleep_for(50ms);
    }
    throw std::runtime_error(name + " was not ready within " + std::to_string(timeout.count()) + " ms (" + missing +
                             "); its log:\n" + FileText(log));
}

bool WaylandCompositor::RunClient(std::vector<std::string> command, const std::filesystem::path& folder,
                                  const std::filesystem::path& output) {
    const std::optional<int> status = RunToEnd(
        {.command = std::move(command), .folder = folder, .environment = ClientEnvironment(), .output = output},
        kClientTimeout);
    // The same test as in Answers: a client that leaves no status has failed too.
    return status && DescribeWaitStatus(*status) == "exit status 0";
}

bool WaylandCompositor::Offers(std::string_view interface) {
    const std::filesystem::path listing = log_.parent_path() / "wayland-info.txt";
    if (!RunClient({"wayland-info"}, {}, listing)) {
        throw std::runtime_error("wayland-info did not list " + name_ + "'s interfaces: " + FileText(listing));
    }
    // Listed as: interface: 'wl_compositor', version: 4, name: 1
    std::string quoted(1, '\'');
    // The quotes make the search match whole names: 'wl_shell' is not found within
    // 'wl_shell_surface'.
    quoted.append(interface).push_back('\'');
    return FileText(listing).find(quoted) != std::string::npos;
}

Screenshot ReadScreenshot(const std::filesystem::path& file) {
    // A file that cannot be read gives a null image, which stays null through the conversion and
    // is caught below.
    const QImage image = QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) return {};
    Screenshot shot{image.width(), image.height(), {}};
    // Both factors are widened before they are multiplied, so the product cannot overflow an int.
    shot.pixels.reserve(static_cast<std::size_t>(shot.width) * static_cast<std::size_t>(shot.height));
    for (int y = 0; y < shot.height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        // Drops the alpha byte, so that pixels compare with plain 0xRRGGBB values: 0xFF404040
        // becomes 0x404040.
        for (int x = 0; x < shot.width; ++x) shot.pixels.push_back(row[x] & 0xFFFFFFu);
    }
    return shot;
}

ScreenArea DrawnArea(const Screenshot& shot, std::uint32_t background) {
    // The bounds start inside out, so the first drawn pixel sets all four; right stays -1 if there
    // is none.
    int left = shot.width, top = shot.height, right = -1, bottom = -1;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            if (shot.At(x, y) == background) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    // Both edges are inclusive, hence the + 1: drawn columns 10 to 19 give a width of 10.
    return right < 0 ? ScreenArea{} : ScreenArea{left, top, right - left + 1, bottom - top + 1};
}

bool InPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string_view folders = path != nullptr ? path : "/usr/bin:/bin";
    while (!folders.empty()) {
        // Without a further colon find returns npos, which min turns into the length of what is
        // left: the last folder.
        const std::size_t colon = std::min(folders.find(':'), folders.size());
        const std::filesystem::path candidate = std::filesystem::path(folders.substr(0, colon)) / program;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        // Removes the folder and its colon. The last folder has no colon, and remove_prefix must
        // not go past the end.
        folders.remove_prefix(std::min(colon + 1, folders.size()));
    }
    return false;
}

std::optional<std::string> MissingProgram(const CompositorKind& kind) {
    // The order of the kind's list decides which program is named when several are missing.
    for (const char* program : kind.programs) {
        if (!InPath(program)) return program;
    }
    return std::nullopt;
}
