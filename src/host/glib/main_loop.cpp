/*
 * Runs closures on the main thread by wrapping each in a one-shot GLib source on the default
 * context. The posting functions differ in source type and priority, and only post_to_main_thread
 * may run its task before returning.
 */
#include "host/glib/main_loop.hpp"

#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <thread>

#include "host/loop_fault.hpp"
#include "support/glib_handle.hpp"

namespace host::glib {
namespace {

// Static initialisation runs on the thread that enters main().
const std::thread::id kMainThreadId = std::this_thread::get_id();

}  // namespace

bool is_main_thread() {
  return std::this_thread::get_id() == kMainThreadId;
}

namespace {

// Attaching a source to the default context, which the main loop runs, wakes the loop.
void attach(GSource* made, std::function<void()> task, int priority) {
  // GLib carries the closure as a bare pointer; the destroy notify below deletes it when the
  // source goes, whether or not it ran.
  auto* boxed = new std::function<void()>(std::move(task));
  const support::GSourcePtr source(made);
  g_source_set_priority(source.get(), priority);
  g_source_set_callback(
      source.get(),
      [](gpointer data) -> gboolean {
        guarded([data] { (*static_cast<std::function<void()>*>(data))(); });
        return G_SOURCE_REMOVE;
      },
      boxed,
      [](gpointer data) { guarded([data] { delete static_cast<std::function<void()>*>(data); }); });
  // The context takes its own reference here, so the source outlives the local handle.
  g_source_attach(source.get(), nullptr);
}

}  // namespace

void post_to_main_thread(std::function<void()> task) {
  if (is_main_thread()) {
    task();
    return;
  }
  attach(g_idle_source_new(), std::move(task), G_PRIORITY_DEFAULT);
}

void post_to_next_turn(std::function<void()> task) {
  attach(g_idle_source_new(), std::move(task), G_PRIORITY_DEFAULT_IDLE);
}

void post_to_turn_end(std::function<void()> task) {
  attach(g_idle_source_new(), std::move(task), G_PRIORITY_DEFAULT);
}

void post_after(std::chrono::milliseconds delay, std::function<void()> task) {
  // A negative delay becomes 0; cast straight to the unsigned guint, -1 would become a wait of
  // about 49 days.
  attach(g_timeout_source_new(static_cast<guint>(std::max<std::int64_t>(delay.count(), 0))),
         std::move(task), G_PRIORITY_DEFAULT);
}

}  // namespace host::glib
