// Whether a window can be opened, decided from the environment before the
// toolkit starts, and what the program says when its connection fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "forms/detail/WindowSystem.h"

namespace {

// One row of the table both tests below run through, so a new environment needs both answers: what
// is said before connecting and what is said once the connection fails.
struct Case {
    const char* what;
    // Rows that leave out the last value, whether the Wayland platform is installed, take its
    // default.
    DisplayEnvironment environment;
    // Null does not promise that a platform can start: the row for ";" has null here and still
    // fails with "no platform to start".
    const char* missing;  // nullptr: left to the connection
    // Checked for every row, also where `missing` already names a reason.
    const char* failed;
};

// Platforms, DISPLAY, WAYLAND_DISPLAY, XDG_SESSION_TYPE and whether the Wayland platform is installed.
const Case kCases[] = {
    {"nothing set",
     {"", "", "", ""},
     "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)",
     "no platform to start"},
    {"an X display", {"", ":0", "", ""}, nullptr, "cannot connect to X display \":0\""},
    {"a Wayland-only session", {"", "", "wayland-1", ""}, nullptr, "cannot connect to Wayland display \"wayland-1\""},
    {"Wayland and XWayland",
     {"", ":0", "wayland-1", "wayland"},
     nullptr,
     "cannot connect to Wayland display \"wayland-1\" or X display \":0\""},
    {"a Wayland session without WAYLAND_DISPLAY",
     {"", "", "", "wayland"},
     nullptr,
     "cannot connect to Wayland display \"wayland-0\""},
    {"an X11 session without DISPLAY",
     {"", "", "", "x11"},
     "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)",
     "no platform to start"},
    {"X11 asked for without DISPLAY",
     {"xcb", "", "wayland-1", ""},
     "no display (DISPLAY is not set)",
     "no platform to start"},
    {"X11 asked for with an option", {"xcb:nograb", ":1", "", ""}, nullptr, "cannot connect to X display \":1\""},
    {"Wayland asked for", {"wayland", "", "", ""}, nullptr, "cannot connect to Wayland display \"wayland-0\""},
    {"a list of platforms",
     {"wayland;xcb", ":2", "w", ""},
     nullptr,
     "cannot connect to Wayland display \"w\" or X display \":2\""},
    {"a platform that needs no display",
     {"offscreen", "", "", ""},
     nullptr,
     "cannot connect to platform \"offscreen\""},
    {"an empty list", {";", "", "", ""}, nullptr, "no platform to start"},
    {"Wayland only, without the toolkit's Wayland platform",
     {"", "", "wayland-1", "", false},
     "no Wayland support in the toolkit (qt6-wayland is not installed) and no X display (DISPLAY is not set)",
     "no platform to start"},
    {"Wayland and XWayland, without the toolkit's Wayland platform",
     {"", ":0", "wayland-1", "", false},
     nullptr,
     "cannot connect to X display \":0\""},
};

// The platforms asked for decide which variables count: with WAYLAND_DISPLAY at wayland-1 and
// DISPLAY unset, "xcb" misses its display, while no platform asked for leaves the attempt to the
// connection.
TEST(WindowSystem, MissingDisplayIsToldOnlyWhereEveryPlatformTriedNeedsAnUnsetDisplay) {
    for (const Case& c : kCases) {
        const std::optional<std::string> missing = MissingDisplay(c.environment);
        if (c.missing == nullptr) {
            // The message is evaluated only when the check fails, that is when `missing` holds a
            // value, so the dereference never meets an empty optional.
            EXPECT_FALSE(missing) << c.what << ": " << *missing;
        } else {
            EXPECT_EQ(missing.value_or("(left to the connection)"), c.missing) << c.what;
        }
    }
}

// Where both are tried, Wayland is named before X; a Wayland attempt without WAYLAND_DISPLAY is
// named wayland-0, and an option after the platform, as in "xcb:nograb", does not change the
// message.
TEST(WindowSystem, FailedConnectionNamesTheDisplaysTried) {
    for (const Case& c : kCases) EXPECT_EQ(FailedConnection(c.environment), c.failed) << c.what;
}

// The variables that name a window system set as given while it lives, and as they were after.
class SetVariables {
public:
    explicit SetVariables(const std::map<std::string, std::string>& values) {
        for (const auto& [name, value] : values) {
            const char* before = std::getenv(name.c_str());
            // Copied before setenv, which may invalidate the text getenv points to. An empty
            // optional keeps "was not set" apart from "was set to nothing".
            before_.emplace_back(name, before == nullptr ? std::nullopt : std::optional<std::string>(before));
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    ~SetVariables() {
        // A map holds each name once, so each variable has one saved value and the order of
        // restoring does not matter.
        for (const auto& [name, value] : before_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }
    // A copy would restore the variables a second time at its own end, over whatever was set
    // since.
    SetVariables(const SetVariables&) = delete;
    SetVariables& operator=(const SetVariables&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> before_;
};

// A variable set to nothing, as DISPLAY= leaves it, names no display.
TEST(WindowSystem, VariablesSetToNothingNameNoDisplay) {
    struct EnvironmentCase {
        const char* what;
        // Both cases give all four variables, so no value of theirs inherited from the test run
        // reaches the answer.
        std::map<std::string, std::string> variables;
        const char* missing;
    };
    const EnvironmentCase cases[] = {
        {"every one empty",
         {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}, {"XDG_SESSION_TYPE", ""}},
         "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)"},
        {"X11 asked for, DISPLAY empty",
         {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", "xcb"}, {"XDG_SESSION_TYPE", ""}},
         "no display (DISPLAY is not set)"},
    };
    for (const EnvironmentCase& c : cases) {
        // Named so that it lives to the end of the iteration: a temporary would put the old values
        // back before the next statement reads the environment.
        const SetVariables set(c.variables);
        EXPECT_EQ(MissingDisplay(DisplayEnvironment::OfThisProcess()).value_or("(left to the connection)"), c.missing)
            << c.what;
    }
}

}  // namespace
