/*
 * Decides from the environment and at most one stat call, without connecting: a non-empty address
 * is enough, else `bus` in the runtime folder must be a socket.
 */
#include "host/glib/session_bus.hpp"

#include <glib.h>
#include <sys/stat.h>

#include "support/glib_handle.hpp"

namespace host::glib {

bool session_bus_reachable() {
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return true;
  const support::GCharPtr user_bus(g_build_filename(g_get_user_runtime_dir(), "bus", nullptr));
  struct stat info {};
  return ::stat(user_bus.get(), &info) == 0 && S_ISSOCK(info.st_mode);
}

}  // namespace host::glib
