#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/ChildProcess.h"

// One object of a program as a screen reader is told of it.
struct AccessibleNode {
    std::string role;  // AT-SPI's role, named after its constant: "frame", "push button", "alert", "label"…
    std::string name;
    std::set<std::string> states;  // "focused", "active"…
    std::vector<AccessibleNode> children;

    // The first object at or below this one with the role, depth-first; nullptr if none.
    const AccessibleNode* Find(std::string_view role) const;
};

// What a screen reader has: a private D-Bus session with at-spi2-core's
// accessibility bus on it, started by its bus launcher, and a reader of the
// programs on it (atspi_tree.py, with Debian's python3-pyatspi). Both buses
// end with this object; nothing of the caller's own session is touched.
class AccessibilityBus {
public:
    // Throws std::runtime_error, naming what is missing, when the buses do not come up.
    explicit AccessibilityBus(const std::filesystem::path& scratchFolder);
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    // For a program to be read: the session, and the toolkit's bridge switched on.
    std::map<std::string, std::string> ProgramEnvironment() const;

    // The tree of the program with process id `pid`, from its application
    // object down; nothing while the program is not on the bus.
    std::optional<AccessibleNode> Tree(pid_t pid);

    // Presses the push button captioned `name` of the program with process id
    // `pid` through its Press action, as a screen reader's user does; false
    // while the program or its button is not on the bus, or it refuses.
    bool Press(pid_t pid, const std::string& name);

private:
    // Runs the reader with `argument`: its wait status, its output in `output`.
    std::optional<int> Read(const std::string& argument, std::string& output);

    std::filesystem::path scratch_;
    std::string address_;
    std::unique_ptr<ChildProcess> sessionBus_;
    std::unique_ptr<ChildProcess> busLauncher_;
};
