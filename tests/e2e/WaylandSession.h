#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AccessibilityBus.h"
#include "WaylandCompositor.h"
#include "support/ChildProcess.h"
#include "support/ScratchFolder.h"

// One run of the viewer on a Wayland compositor of its own: a scratch folder
// the program is started in, the compositor with its headless output, and a
// private accessibility bus through which the test presses buttons, as a
// screen reader does, since a headless output comes without a pointer.
class WaylandSession {
public:
    // Throws std::runtime_error, with the compositor's log, when it does not come up.
    WaylandSession(const CompositorKind& kind, const OutputMode& mode);
    ~WaylandSession();

    // The folder the viewer is started in; put its panorama.bmp here first.
    const std::filesystem::path& StartFolder() const noexcept { return startFolder_; }

    void Start(const std::filesystem::path& program, std::map<std::string, std::string> environment = {},
               std::vector<std::string> arguments = {});
    ChildProcess& Program() { return *program_; }
    std::string ProgramOutput() const;  // what it wrote to stdout and stderr so far

    WaylandCompositor& Compositor() { return *compositor_; }
    AccessibilityBus& Bus() { return *bus_; }
    std::optional<AccessibleNode> Tree() { return bus_->Tree(program_->Pid()); }

private:
    ScratchFolder scratch_;  // first made, last removed
    std::filesystem::path startFolder_;
    std::unique_ptr<WaylandCompositor> compositor_;
    std::unique_ptr<AccessibilityBus> bus_;
    std::unique_ptr<ChildProcess> program_;
};
