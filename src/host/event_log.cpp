/*
 * Makes an observer that appends each host event to a file and flushes it at once, so a failed
 * write surfaces at that event.
 */
#include "host/event_log.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "records/settings.hpp"

namespace host {

std::optional<WindowRegistry::Observer> event_log_at(const std::string& path) {
  // Copies of the lambda share this one stream, which closes when the last of them is gone.
  auto file = std::make_shared<std::ofstream>(path, std::ios::app);
  if (!*file) return std::nullopt;
  return [file, path](const events::HostEvent& event) {
    // Cleared so that a value left by an earlier call is not reported as the cause; zero leaves
    // the reason out.
    errno = 0;
    *file << events::to_log_line(event) << '\n';
    file->flush();
    if (!*file) {
      const int error = errno;
      throw std::runtime_error("the event log " + path + " could not be written" +
                               (error != 0 ? std::string(": ") + std::strerror(error) : ""));
    }
  };
}

std::optional<WindowRegistry::Observer> event_log_from_environment() {
  if (!settings::is_development_build()) return std::nullopt;
  const char* path = std::getenv("TESSALINE_EVENT_LOG");
  if (!path || !*path) return std::nullopt;
  return event_log_at(path);
}

}  // namespace host
