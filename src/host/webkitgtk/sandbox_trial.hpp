#pragma once

#include <string>

#include "support/error.hpp"

namespace host::webkitgtk {

// The launcher the engine starts its sandboxed web processes with.
inline constexpr const char* kSandboxLauncher = "/usr/bin/bwrap";

// Starts the launcher once with the namespaces and mounts the engine asks it for and waits for
// it to end: fails, with the launcher's first line on standard error, where it cannot start.
support::Result<void> try_sandbox();

// The user's cache folder as GLib names it, read from the environment without asking GLib, which
// keeps the first answer for the rest of the process.
std::string user_cache_folder_from_environment();

}  // namespace host::webkitgtk
