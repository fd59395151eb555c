#pragma once

#include <QApplication>
#include <memory>
#include <optional>
#include <string>

// What the environment tells of the window system that the toolkit will connect to.
struct DisplayEnvironment {
    std::string platforms;       // QT_QPA_PLATFORM, ";"-separated; empty: the toolkit chooses
    std::string x11Display;      // DISPLAY
    std::string waylandDisplay;  // WAYLAND_DISPLAY
    std::string sessionType;     // XDG_SESSION_TYPE
    bool waylandPlugin = true;   // the toolkit's Wayland platform is installed (Debian's qt6-wayland)

    static DisplayEnvironment OfThisProcess();
};

// Why no window can be opened, where the environment alone tells: every
// platform the toolkit would try needs a display that is not named. Nothing
// where a connection may succeed; only trying tells whether it does.
std::optional<std::string> MissingDisplay(const DisplayEnvironment& environment);

// Why no window could be opened once the toolkit failed to connect: the displays it tried.
std::string FailedConnection(const DisplayEnvironment& environment);

// Starts the toolkit's application. Where no window can be opened, it writes
// "<program>: cannot open a window: <why>" to standard error, and nothing of
// the toolkit's own, and ends the process with status 1.
std::unique_ptr<QApplication> StartToolkit(int& argumentCount, char** arguments);
