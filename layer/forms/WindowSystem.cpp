#include "forms/detail/WindowSystem.h"

#include <QLibraryInfo>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <vector>

#include "forms/detail/SessionBus.h"

namespace {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// The entries of a list such as "wayland;xcb" or "/a:/b", empty ones left out.
std::vector<std::string_view> Entries(std::string_view list, char separator) {
    std::vector<std::string_view> entries;
    while (!list.empty()) {
        const std::string_view entry = list.substr(0, list.find(separator));
        list.remove_prefix(std::min(list.size(), entry.size() + 1));
        if (!entry.empty()) entries.push_back(entry);
    }
    return entries;
}

// The platforms the toolkit tries, in order, by name without their options
// ("xcb:option" is "xcb"). Left to choose, it tries Wayland first where the
// session or a Wayland display says so, then X11.
std::vector<std::string> PlatformsTried(const DisplayEnvironment& environment) {
    std::vector<std::string> names;
    if (!environment.platforms.empty()) {
        for (const std::string_view entry : Entries(environment.platforms, ';'))
            names.emplace_back(entry.substr(0, entry.find(':')));
        return names;
    }
    if (!environment.waylandDisplay.empty() || environment.sessionType == "wayland") names.emplace_back("wayland");
    names.emplace_back("xcb");
    return names;
}

bool IsWayland(std::string_view platform) { return platform.starts_with("wayland"); }

// Whether a platform plug-in for Wayland lies where the toolkit looks for
// platforms: its own folder, and those in QT_QPA_PLATFORM_PLUGIN_PATH.
bool WaylandPluginInstalled() {
    std::vector<std::filesystem::path> folders = {
        std::filesystem::path(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString()) / "platforms"};
    const std::string extraFolders = Variable("QT_QPA_PLATFORM_PLUGIN_PATH");
    for (const std::string_view folder : Entries(extraFolders, ':')) folders.emplace_back(folder);
    for (const std::filesystem::path& folder : folders) {
        std::error_code error;
        for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
             entry.increment(error)) {
            if (entry->path().filename().string().starts_with("libqwayland")) return true;
        }
    }
    return false;
}

// A message the toolkit gave while it started, kept to be handed on once it has.
struct HeldMessage {
    QtMsgType type;
    const char* file;  // the toolkit's own static strings, as its logging keeps them
    int line;
    const char* function;
    const char* category;
    QString text;
};

// The toolkit's message handler is a plain function, so what it needs lives
// here, for the life of the process: a message from another of the toolkit's
// threads never finds it gone.
struct StartingToolkit {
    std::mutex mutex;
    std::string failureLine;
    std::vector<HeldMessage> held;
};

StartingToolkit& Starting() {
    static StartingToolkit starting;
    return starting;
}

[[noreturn]] void EndWithoutAWindow(const std::string& line) {
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    // The toolkit may be half started, and none of its destructors is safe then.
    std::_Exit(1);
}

// A start that fails ends in the toolkit's fatal-message path, which would
// abort the process after a page about plug-ins; the program's one line ends
// it instead.
void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    StartingToolkit& starting = Starting();
    const std::lock_guard lock(starting.mutex);
    if (type == QtFatalMsg) EndWithoutAWindow(starting.failureLine);
    starting.held.push_back({type, context.file, context.line, context.function, context.category, text});
}

}  // namespace

DisplayEnvironment DisplayEnvironment::OfThisProcess() {
    return {Variable("QT_QPA_PLATFORM"), Variable("DISPLAY"), Variable("WAYLAND_DISPLAY"), Variable("XDG_SESSION_TYPE"),
            WaylandPluginInstalled()};
}

std::optional<std::string> MissingDisplay(const DisplayEnvironment& environment) {
    const std::vector<std::string> platforms = PlatformsTried(environment);
    if (platforms.empty() || !environment.x11Display.empty()) return std::nullopt;
    // A Wayland platform without WAYLAND_DISPLAY still tries the session's default display.
    const auto mayConnect = [&](const std::string& name) {
        return name != "xcb" && (!IsWayland(name) || environment.waylandPlugin);
    };
    if (std::ranges::any_of(platforms, mayConnect)) return std::nullopt;
    if (std::ranges::any_of(platforms, IsWayland)) {
        return "no Wayland support in the toolkit (qt6-wayland is not installed) and no X display (DISPLAY is not set)";
    }
    if (environment.platforms.empty()) return "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return "no display (DISPLAY is not set)";
}

std::string FailedConnection(const DisplayEnvironment& environment) {
    std::string tried;
    for (const std::string& name : PlatformsTried(environment)) {
        std::string display;
        if (IsWayland(name)) {
            if (!environment.waylandPlugin) continue;
            display = "Wayland display \"" +
                      (environment.waylandDisplay.empty() ? std::string("wayland-0") : environment.waylandDisplay) +
                      "\"";
        } else if (name == "xcb") {
            if (!environment.x11Display.empty()) display = "X display \"" + environment.x11Display + "\"";
        } else {
            display = "platform \"" + name + "\"";
        }
        if (display.empty()) continue;
        tried += (tried.empty() ? "" : " or ") + display;
    }
    return tried.empty() ? "no platform to start" : "cannot connect to " + tried;
}

std::unique_ptr<QApplication> StartToolkit(int& argumentCount, char** arguments) {
    const DisplayEnvironment environment = DisplayEnvironment::OfThisProcess();
    const std::string program = std::filesystem::path(arguments[0]).filename().string();
    const auto failureLine = [&](const std::string& why) { return program + ": cannot open a window: " + why + "\n"; };
    if (const std::optional<std::string> missing = MissingDisplay(environment))
        EndWithoutAWindow(failureLine(*missing));

    StartingToolkit& starting = Starting();
    {
        const std::lock_guard lock(starting.mutex);
        starting.failureLine = failureLine(FailedConnection(environment));
    }
    KeepToTheSessionsOwnBus();
    const QtMessageHandler previous = qInstallMessageHandler(HoldMessage);
    auto application = std::make_unique<QApplication>(argumentCount, arguments);
    qInstallMessageHandler(previous);

    std::vector<HeldMessage> held;
    {
        const std::lock_guard lock(starting.mutex);
        held.swap(starting.held);
    }
    for (const HeldMessage& message : held) {
        qt_message_output(message.type,
                          QMessageLogContext(message.file, message.line, message.function, message.category),
                          message.text);
    }
    return application;
}
