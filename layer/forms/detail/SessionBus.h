#pragma once

// Run before the toolkit starts. Where the session has no D-Bus session bus,
// the toolkit's D-Bus library would start one of its own through dbus-launch,
// which runs on after the program has ended and writes ~/.dbus/; this tells
// the library that there is none instead. A session's own bus, named by
// DBUS_SESSION_BUS_ADDRESS or at $XDG_RUNTIME_DIR/bus, is left to it, and with
// it the accessibility bus that screen readers reach the program through.
void KeepToTheSessionsOwnBus();
