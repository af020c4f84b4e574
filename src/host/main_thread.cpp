#include "host/main_thread.hpp"

#include <glib.h>

#include <thread>

#include "host/loop_fault.hpp"
#include "support/glib_handle.hpp"

namespace host {
namespace {

// Static initialisation runs on the thread that enters main().
const std::thread::id kMainThreadId = std::this_thread::get_id();

}  // namespace

bool is_main_thread() {
  return std::this_thread::get_id() == kMainThreadId;
}

void post_to_main_thread(std::function<void()> task) {
  if (is_main_thread()) {
    task();
    return;
  }
  // The main loop runs the default context; attaching a source to it wakes the loop.
  auto* boxed = new std::function<void()>(std::move(task));
  const support::GSourcePtr source(g_idle_source_new());
  g_source_set_priority(source.get(), G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source.get(),
      [](gpointer data) -> gboolean {
        guarded([data] { (*static_cast<std::function<void()>*>(data))(); });
        return G_SOURCE_REMOVE;
      },
      boxed,
      [](gpointer data) { guarded([data] { delete static_cast<std::function<void()>*>(data); }); });
  g_source_attach(source.get(), nullptr);
}

}  // namespace host
