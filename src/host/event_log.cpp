#include "host/event_log.hpp"

#include <cstdlib>
#include <fstream>
#include <memory>

#include "settings.hpp"

namespace host {

std::optional<WindowHost::Observer> event_log_from_environment() {
  if (!settings::is_development_build()) return std::nullopt;
  const char* path = std::getenv("TESSALINE_EVENT_LOG");
  if (!path || !*path) return std::nullopt;
  auto file = std::make_shared<std::ofstream>(path, std::ios::app);
  if (!*file) return std::nullopt;
  return [file](const events::HostEvent& event) {
    *file << events::to_log_line(event) << '\n';
    file->flush();
  };
}

}  // namespace host
