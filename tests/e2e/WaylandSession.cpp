/*
 * Starts the compositor and then the bus in the constructor, and Start joins what both of them ask
 * of a client into the program's environment.
 */
#include "WaylandSession.h"

WaylandSession::WaylandSession(const CompositorKind& kind, const OutputMode& mode)
    : startFolder_(scratch_.Path() / "start") {
    std::filesystem::create_directories(startFolder_);
    compositor_ = kind.start(scratch_.Path(), mode);
    bus_ = std::make_unique<AccessibilityBus>(scratch_.Path());
}

WaylandSession::~WaylandSession() {
    // The program uses both the bus and the compositor, so it ends before either.
    program_.reset();
    bus_.reset();
    compositor_.reset();
}

void WaylandSession::Start(const std::filesystem::path& program, std::map<std::string, std::string> environment,
                           std::vector<std::string> arguments) {
    // merge leaves existing keys alone: the caller's values win over the compositor's, and those
    // over the bus's.
    environment.merge(compositor_->ClientEnvironment());
    environment.merge(bus_->ProgramEnvironment());
    // The command's first entry is the program itself, so the caller passes only what follows it.
    arguments.insert(arguments.begin(), program.string());
    program_ = std::make_unique<ChildProcess>(Launch{.command = std::move(arguments),
                                                     .folder = startFolder_,
                                                     .environment = std::move(environment),
                                                     .output = scratch_.Path() / "program.log",
                                                     .inheritedFd = -1});
}

std::string WaylandSession::ProgramOutput() const { return FileText(scratch_.Path() / "program.log"); }
