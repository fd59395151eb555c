#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Desktop.h"
#include "VirtualDisplay.h"
#include "support/ChildProcess.h"
#include "support/ScratchFolder.h"

// One run of the viewer as a user has it: a fresh X display with a window
// manager, a scratch folder the program is started in, and the program.
class ViewerSession {
public:
    ViewerSession(int screenWidth, int screenHeight);
    ~ViewerSession();

    // The folder the viewer is started in; put its panorama.bmp here first.
    const std::filesystem::path& StartFolder() const noexcept { return startFolder_; }
    const std::filesystem::path& Scratch() const noexcept { return scratch_.Path(); }
    const std::string& DisplayName() const noexcept { return display_->Name(); }  // e.g. ":3"

    void Start(const std::filesystem::path& program, std::map<std::string, std::string> environment = {});
    ChildProcess& Program() { return *program_; }
    Desktop& Screen() { return *desktop_; }
    pid_t DisplayServerPid() const noexcept { return display_->ServerPid(); }
    std::string ProgramOutput() const;  // what it wrote to stdout and stderr so far

    // Clicks the middle of the viewer's button `index` (0 "Лева!", 1 "Стоп",
    // 2 "Права!"), placed by the form description in a row at the client
    // area's top-left, 80 pixels apart, each of them `scale` screen pixels.
    void PressButton(WindowId window, int index, int scale = 1);

    // Polls for the managed window titled `title`; nothing after `timeout`.
    std::optional<WindowId> WaitForWindow(const std::string& title, std::chrono::milliseconds timeout);

private:
    ScratchFolder scratch_;  // first made, last removed
    std::filesystem::path startFolder_;
    std::unique_ptr<VirtualDisplay> display_;
    std::unique_ptr<Desktop> desktop_;
    std::unique_ptr<ChildProcess> program_;
};
