#include "forms/detail/SessionBus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

// The user's bus as the library looks for it: at $XDG_RUNTIME_DIR/bus, a
// socket of this user's itself, not a symbolic link to one.
bool UserBusRuns() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') return false;
    struct stat bus = {};
    return lstat((std::string(runtime) + "/bus").c_str(), &bus) == 0 && S_ISSOCK(bus.st_mode) && bus.st_uid == getuid();
}

}  // namespace

void KeepToTheSessionsOwnBus() {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr || UserBusRuns()) return;
    // "disabled:" is the address that programs are given to mean "no session bus".
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
}
