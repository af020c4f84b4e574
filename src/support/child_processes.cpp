/*
 * Finds this process's direct children by name by walking the numeric entries of /proc and parsing
 * each one's stat line. A process that vanishes during the walk gives empty text, which fails to
 * parse and is skipped.
 */
#include "support/child_processes.hpp"

#include <dirent.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <memory>
#include <sstream>

namespace support {

std::optional<ProcessStatus> parse_process_status(std::string_view stat_line) {
  const std::size_t open = stat_line.find('(');
  // Searching from the end copes with names holding parentheses: "42 (a) b) S 7 1" gives the name
  // "a) b", the state 'S' and the parent 7.
  const std::size_t close = stat_line.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
    return std::nullopt;
  }
  // After the name: " <state> <parent> ..."
  std::string_view rest = stat_line.substr(close + 1);
  if (rest.size() < 4 || rest[0] != ' ' || rest[2] != ' ') return std::nullopt;
  ProcessStatus status{.name = std::string(stat_line.substr(open + 1, close - open - 1)),
                       .state = rest[1]};
  rest.remove_prefix(3);
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), status.parent);
  if (error != std::errc{} || end == rest.data()) return std::nullopt;
  return status;
}

std::vector<pid_t> running_children_named(std::string_view name) {
  std::vector<pid_t> found;
  // An unopenable /proc gives the same empty list as having no match.
  const std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
  if (!proc) return found;
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(proc.get())) {
    pid_t pid = 0;
    const std::string_view entry_name(entry->d_name);
    const auto [end, error] =
        std::from_chars(entry_name.data(), entry_name.data() + entry_name.size(), pid);
    // The whole entry name must be a number, which drops "self", "." and the like.
    if (error != std::errc{} || end != entry_name.data() + entry_name.size()) continue;
    std::ifstream file("/proc/" + std::string(entry_name) + "/stat");
    std::stringstream line;
    line << file.rdbuf();
    const std::optional<ProcessStatus> status = parse_process_status(line.str());
    // The kernel cuts names to 15 bytes, so a longer `name` has to be passed in its cut form to
    // match.
    if (status && status->parent == self && status->state != 'Z' && status->name == name) {
      found.push_back(pid);
    }
  }
  return found;
}

}  // namespace support
