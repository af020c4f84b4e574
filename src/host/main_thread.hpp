#pragma once

#include <functional>

namespace host {

// Runs `task` on the main thread: at once when called there, otherwise from the main loop,
// which the posting wakes. Tasks posted from one thread run in the order they were posted.
void post_to_main_thread(std::function<void()> task);

bool is_main_thread();

}  // namespace host
