/*
 * Starts a dbus-daemon on a socket in the given folder and holds the constructor until the
 * daemon's log shows that address, or throws with the log's text.
 */
#include "PrivateBus.h"

#include <stdexcept>

#include "Poll.h"

PrivateBus::PrivateBus(const std::filesystem::path& folder)
    : address_("unix:path=" + (folder / "session-bus").string()) {
    const std::filesystem::path log = folder / "session-bus.log";
    daemon_ = std::make_unique<ChildProcess>(Launch{.command = {"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                                                "--print-address=1", "--address=" + address_},
                                                    .folder = {},
                                                    .environment = {},
                                                    .output = log});
    // The address is printed once the daemon accepts on its socket.
    const bool listening = PollFor(
        kServerStartLimit, [&] { return FileText(log).find(address_) != std::string::npos || !daemon_->Running(); });
    // The poll also ends when the daemon exits, so a true result alone doesn't mean a bus:
    // Running() is asked again.
    if (!listening || !daemon_->Running()) throw std::runtime_error("no D-Bus session (dbus-daemon): " + FileText(log));
}
