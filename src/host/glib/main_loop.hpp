#pragma once

#include <chrono>
#include <functional>

// Posting work to the main thread through GLib's default main context, which the toolkit's loop
// runs. Needs GLib only, not a display.
namespace host::glib {

// Runs `task` on the main thread: at once when called there, otherwise from the main loop,
// which the posting wakes. Tasks posted from one thread run in the order they were posted.
void post_to_main_thread(std::function<void()> task);

// Runs `task` on the main thread in a later turn of the main loop, once pending events have had
// theirs: for work done in slices. Called on the main thread.
void post_to_next_turn(std::function<void()> task);

// Runs `task` on the main thread at the end of this turn of the main loop: at the default
// priority, so the sources already waiting at it (the engine's messages) are handled first and
// idle work (drawing, layout, post_to_next_turn) after. Called on the main thread.
void post_to_turn_end(std::function<void()> task);

// Runs `task` on the main thread once `delay` has passed. Called on the main thread.
void post_after(std::chrono::milliseconds delay, std::function<void()> task);

bool is_main_thread();

}  // namespace host::glib
