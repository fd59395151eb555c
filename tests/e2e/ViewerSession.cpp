#include "ViewerSession.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "Poll.h"

namespace {

std::filesystem::path MakeScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "panorama-e2e-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a scratch folder");
    }
    return pattern;
}

}  // namespace

ViewerSession::ViewerSession(int screenWidth, int screenHeight)
    : scratch_(MakeScratchFolder()), startFolder_(scratch_ / "start") {
    std::filesystem::create_directories(startFolder_);
    try {
        display_ = std::make_unique<VirtualDisplay>(screenWidth, screenHeight, scratch_);
        desktop_ = std::make_unique<Desktop>(display_->Name());
    } catch (...) {
        desktop_.reset();
        display_.reset();
        std::filesystem::remove_all(scratch_);
        throw;
    }
}

ViewerSession::~ViewerSession() {
    program_.reset();
    desktop_.reset();
    display_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(scratch_, ignored);
}

void ViewerSession::Start(const std::filesystem::path& program, std::map<std::string, std::string> environment) {
    environment["DISPLAY"] = display_->Name();
    environment["QT_QPA_PLATFORM"] = "xcb";  // the tests' environment chooses offscreen
    program_ = std::make_unique<ChildProcess>(Launch{.command = {program.string()},
                                                     .folder = startFolder_,
                                                     .environment = std::move(environment),
                                                     .output = scratch_ / "program.log",
                                                     .inheritedFd = -1});
}

std::string ViewerSession::ProgramOutput() const {
    std::ifstream log(scratch_ / "program.log");
    std::ostringstream text;
    text << log.rdbuf();
    return text.str();
}

std::optional<WindowId> ViewerSession::WaitForWindow(const std::string& title, std::chrono::milliseconds timeout) {
    return PollFor(timeout, [&] { return desktop_->FindWindow(title); });
}
