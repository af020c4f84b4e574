/*
 * Runs posted tasks on a real GLib loop: at once from the main thread, queued from another thread,
 * ordered between a turn's end and the next turn, and stopping the loop when one throws. Where a
 * test starts a thread, it joins it before releasing the loop that the tasks use.
 */
#include "host/glib/main_loop.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "host/loop_fault.hpp"

namespace {

// Runs the loop until it is quit, or for ten seconds at most: a lost wake-up fails the test
// with `failure` instead of hanging it.
void run_bounded(GMainLoop* loop, const char* failure) {
  struct Guard {
    // GLib's callback is a plain function pointer and cannot capture, so both values travel
    // through its data pointer. They can live on the stack because the loop runs inside this call.
    GMainLoop* loop;
    const char* failure;
  } guard_data{loop, failure};
  const guint guard = g_timeout_add_seconds(
      10,
      [](gpointer data) -> gboolean {
        const auto* guarded = static_cast<Guard*>(data);
        // Records the failure without leaving the test, so the caller still joins its thread and
        // releases the loop.
        ADD_FAILURE() << guarded->failure;
        g_main_loop_quit(guarded->loop);
        return G_SOURCE_REMOVE;
      },
      &guard_data);
  g_main_loop_run(loop);
  g_source_remove(guard);
}

TEST(MainLoop, APostFromTheMainThreadRunsAtOnce) {
  ASSERT_TRUE(host::glib::is_main_thread());
  bool ran = false;
  host::glib::post_to_main_thread([&ran] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST(MainLoop, PostsFromOtherThreadsWakeTheLoopAndRunInOrderOnTheMainThread) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  std::vector<int> order;
  bool all_on_main = true;
  std::thread poster([&] {
    EXPECT_FALSE(host::glib::is_main_thread());
    for (int i = 0; i < 100; ++i) {
      // `i` is copied because the loop variable moves on before the task runs. The rest is shared
      // by reference without a lock, as the tasks are expected on the main thread.
      host::glib::post_to_main_thread([&, i] {
        all_on_main = all_on_main && host::glib::is_main_thread();
        order.push_back(i);
        // The quit comes from inside the last task, which the loop itself runs, so it cannot be
        // lost by coming before the loop starts.
        if (i == 99) g_main_loop_quit(loop);
      });
    }
  });
  run_bounded(loop, "posted tasks did not run");
  poster.join();
  g_main_loop_unref(loop);
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
  EXPECT_TRUE(all_on_main);
}

// The turn's end comes before idle work: a task for it runs ahead of a later turn's task posted
// before it.
TEST(MainLoop, ATaskForTheTurnsEndRunsBeforeTheNextTurnsWork) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  std::vector<std::string> order;
  host::glib::post_to_next_turn([&] {
    order.emplace_back("next turn");
    // The task expected last does the quitting; if it ran first, "turn end" would be absent from
    // the list.
    g_main_loop_quit(loop);
  });
  host::glib::post_to_turn_end([&] { order.emplace_back("turn end"); });
  EXPECT_TRUE(order.empty());  // posted, not run at once
  run_bounded(loop, "the posted tasks did not run");
  g_main_loop_unref(loop);
  EXPECT_EQ(order, (std::vector<std::string>{"turn end", "next turn"}));
}

TEST(MainLoop, APostedTaskThatThrowsStopsTheLoopAsAFault) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  host::clear_loop_fault();
  host::set_loop_fault_handler([loop] { g_main_loop_quit(loop); });
  testing::internal::CaptureStderr();
  // Posted from another thread so that the loop runs the task; on the main thread it would throw
  // inside the post call.
  std::thread poster(
      [] { host::glib::post_to_main_thread([] { throw std::runtime_error("posted fault"); }); });
  run_bounded(loop, "the fault did not stop the loop");
  poster.join();
  g_main_loop_unref(loop);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Tessaline: a fault in the event loop: posted fault\n");
  EXPECT_EQ(host::loop_fault_message(), "posted fault");
  // The handler captured a loop that is now released, and it would otherwise stay set for later
  // tests.
  host::set_loop_fault_handler(nullptr);
  host::clear_loop_fault();
}

}  // namespace
