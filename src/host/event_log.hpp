#pragma once

#include <optional>

#include "host/window_host.hpp"

namespace host {

// Development builds only: when TESSALINE_EVENT_LOG names a file, every host event is
// appended to it as one JSON line, so tests outside the process can follow the events.
std::optional<WindowHost::Observer> event_log_from_environment();

}  // namespace host
