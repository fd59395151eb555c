/*
 * Builds what a run of the viewer needs from the bottom up: scratch folder, X display, a Desktop
 * on that display, and in Start the program itself. Window searches and clicks go through the
 * Desktop, while the program's output gathers in a log in the scratch folder.
 */
#include "ViewerSession.h"

#include "Poll.h"
#include "support/ChildProcess.h"

ViewerSession::ViewerSession(int screenWidth, int screenHeight) : startFolder_(scratch_.Path() / "start") {
    std::filesystem::create_directories(startFolder_);
    display_ = std::make_unique<VirtualDisplay>(screenWidth, screenHeight, scratch_.Path());
    desktop_ = std::make_unique<Desktop>(display_->Name());
}

// The program and the Desktop go before the display they use.
ViewerSession::~ViewerSession() {
    program_.reset();
    desktop_.reset();
    display_.reset();
}

void ViewerSession::Start(const std::filesystem::path& program, std::map<std::string, std::string> environment) {
    // Both settings replace entries of the same name from the caller.
    environment["DISPLAY"] = display_->Name();
    environment["QT_QPA_PLATFORM"] = "xcb";  // the tests' environment chooses offscreen
    program_ = std::make_unique<ChildProcess>(Launch{.command = {program.string()},
                                                     .folder = startFolder_,
                                                     .environment = std::move(environment),
                                                     .output = scratch_.Path() / "program.log",
                                                     .inheritedFd = -1});
}

std::string ViewerSession::ProgramOutput() const { return FileText(scratch_.Path() / "program.log"); }

void ViewerSession::PressButton(WindowId window, int index, int scale) {
    const ScreenArea client = desktop_->ClientArea(window);
    // Button 1 at scale 2 is clicked (80 + 37) * 2 = 234 pixels right of the client area's corner
    // and 212 * 2 = 424 below it.
    desktop_->Click(client.x + (80 * index + 37) * scale, client.y + (200 + 12) * scale);
}

std::optional<WindowId> ViewerSession::WaitForWindow(const std::string& title, std::chrono::milliseconds timeout) {
    return PollFor(timeout, [&] { return desktop_->FindWindow(title); });
}
