#pragma once

namespace host::glib {

// Whether the desktop has a session bus to ask. Without an address GLib would start a bus daemon
// of its own for the X display (autolaunch): a process that outlives the program, started only to
// ask whether another start runs, which the lock answers without it. So only an address, or the
// user bus at its standard place in the runtime folder, counts.
bool session_bus_reachable();

}  // namespace host::glib
