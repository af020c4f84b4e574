#include "host/gtk/main_loop.hpp"

#include <glib.h>

#include <thread>

#include "host/loop_fault.hpp"
#include "support/glib_handle.hpp"

namespace host::gtk {
namespace {

// Static initialisation runs on the thread that enters main().
const std::thread::id kMainThreadId = std::this_thread::get_id();

}  // namespace

bool is_main_thread() {
  return std::this_thread::get_id() == kMainThreadId;
}

namespace {

// Attaching a source to the default context, which the main loop runs, wakes the loop.
void attach_idle(std::function<void()> task, int priority) {
  auto* boxed = new std::function<void()>(std::move(task));
  const support::GSourcePtr source(g_idle_source_new());
  g_source_set_priority(source.get(), priority);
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

}  // namespace

void post_to_main_thread(std::function<void()> task) {
  if (is_main_thread()) {
    task();
    return;
  }
  attach_idle(std::move(task), G_PRIORITY_DEFAULT);
}

void post_to_next_turn(std::function<void()> task) {
  attach_idle(std::move(task), G_PRIORITY_DEFAULT_IDLE);
}

}  // namespace host::gtk
