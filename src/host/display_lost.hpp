#pragma once

#include <string>
#include <string_view>

// The display server went away under the running program (it crashed, the session ended). The
// toolkit cannot go on without its display, and Xlib must not get control back once it has
// reported the loss, so the process ends at once: one line on standard error and this status.
// The exit steps do not run: they would run on a toolkit whose display is gone. It is not the
// start-up and loop-fault status either, whose runs end with their exit steps.
namespace host {

inline constexpr int kDisplayLostStatus = 1;

// The line, naming the display as the toolkit opened it (escaped and bounded: it comes from
// the environment).
std::string display_lost_line(std::string_view display_name);

}  // namespace host
