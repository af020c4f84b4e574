/*
 * Runs the sandbox launcher once, synchronously, with a command that does nothing, and turns its
 * outcome into a success or a one-line reason. A separate helper works out the user's cache folder
 * from the environment on each call.
 */
#include "host/webkitgtk/sandbox_trial.hpp"

#include <glib.h>
#include <sys/wait.h>

#include <string_view>

#include "support/glib_handle.hpp"

namespace host::webkitgtk {
namespace {

// Enough of a line to say why; the launcher's messages are short.
constexpr std::size_t kReasonBytes = 200;

// Null gives an empty string, and text without a newline is taken whole, up to the byte limit.
std::string first_line(const char* text) {
  std::string_view line = text != nullptr ? text : "";
  line = line.substr(0, line.find('\n'));
  if (line.size() > kReasonBytes) line = line.substr(0, kReasonBytes);
  return std::string(line);
}

}  // namespace

support::Result<void> try_sandbox() {
  // The engine's own choice of namespaces for a web process, the system seen read-only, and a
  // command that only ends.
  const char* argv[] = {kSandboxLauncher,
                        "--die-with-parent",
                        "--unshare-uts",
                        "--unshare-pid",
                        "--unshare-net",
                        "--ro-bind",
                        "/",
                        "/",
                        "--proc",
                        "/proc",
                        "--dev",
                        "/dev",
                        "--",
                        "true",
                        nullptr};
  gchar* errors = nullptr;
  gint status = 0;
  GError* error = nullptr;
  // No search flag is passed, so the launcher is run from its absolute path, not looked up on
  // PATH. The call blocks until the launcher has ended.
  const bool ran =
      g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr,
                   nullptr, nullptr, &errors, &status, &error);
  const support::GCharPtr owned_errors(errors);
  // This covers a launcher that could not be started at all; one that started and then failed is
  // handled below through its status.
  if (!ran) {
    const support::GErrorPtr owned(error);
    return support::fail(std::string(kSandboxLauncher) + " could not be run: " + owned->message);
  }
  if (g_spawn_check_wait_status(status, nullptr)) return {};
  std::string reason = first_line(errors);
  if (reason.empty()) {
    // An exit code of 1 arrives as wait status 256 and is reported as 1. After death by a signal
    // there is no exit code, so the raw status is given.
    reason = std::string(kSandboxLauncher) + " ended with status " +
             std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : status);
  }
  return support::fail(reason);
}

std::string user_cache_folder_from_environment() {
  const char* set = g_getenv("XDG_CACHE_HOME");
  // A variable that is set but empty counts as unset.
  if (set != nullptr && *set != '\0') return set;
  const support::GCharPtr folder(g_build_filename(g_get_home_dir(), ".cache", nullptr));
  return folder.get();
}

}  // namespace host::webkitgtk
