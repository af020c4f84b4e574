// Shared by every fuzz target: a GLib critical or warning means a library call was handed
// something it refuses (and usually returned a null the caller then uses), so it is turned
// into an abort that libFuzzer reports as a crash, with the input saved.
#include <glib.h>

#include <cstdint>
#include <cstdlib>

namespace {

void abort_on_warning(const gchar* domain, GLogLevelFlags level, const gchar* message,
                      gpointer data) {
  g_log_default_handler(domain, level, message, data);
  if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_log_set_default_handler(abort_on_warning, nullptr);
  return 0;
}
