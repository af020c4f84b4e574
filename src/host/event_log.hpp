#pragma once

#include <optional>
#include <string>

#include "host/window_registry.hpp"

namespace host {

// Appends every host event to the file at `path` as one JSON line; none when it cannot be
// opened. A line that cannot be written throws: a log with holes would mislead whoever reads
// it, so the running loop takes it as a fault.
std::optional<WindowRegistry::Observer> event_log_at(const std::string& path);

// Development builds only: when TESSALINE_EVENT_LOG names a file, the event log writes there,
// so tests outside the process can follow the events.
std::optional<WindowRegistry::Observer> event_log_from_environment();

}  // namespace host
