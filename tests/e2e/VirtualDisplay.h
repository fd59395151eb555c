#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "support/ChildProcess.h"

// A private X server (Xvfb, 24-bit colour) on a free display number, with the
// openbox window manager running on it, or none (Absent). Both end with this object.
class VirtualDisplay {
public:
    enum class WindowManager { Openbox, Absent };

    // Throws std::runtime_error when the server or the window manager does not come up.
    VirtualDisplay(int width, int height, const std::filesystem::path& scratchFolder,
                   WindowManager manager = WindowManager::Openbox);
    ~VirtualDisplay();

    const std::string& Name() const noexcept { return name_; }  // e.g. ":3", for DISPLAY
    pid_t ServerPid() const noexcept { return server_->Pid(); }

private:
    std::string name_;
    std::unique_ptr<ChildProcess> server_;
    std::unique_ptr<ChildProcess> windowManager_;
};
