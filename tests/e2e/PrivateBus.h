#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "support/ChildProcess.h"

// A D-Bus session bus of a compositor's own (dbus-daemon), apart from the
// caller's and from the programs' accessibility bus, so that the
// compositor's interfaces are reached by the test alone. It ends with this
// object.
class PrivateBus {
public:
    // Its socket and log in `folder`. Throws std::runtime_error when it does not start.
    explicit PrivateBus(const std::filesystem::path& folder);

    // For DBUS_SESSION_BUS_ADDRESS.
    const std::string& Address() const noexcept { return address_; }

private:
    std::string address_;
    std::unique_ptr<ChildProcess> daemon_;
};
