#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace support {

// What a process's /proc/<pid>/stat line says of it.
struct ProcessStatus {
  std::string name;  // the kernel's short name (comm), at most 15 bytes
  char state = '?';  // 'Z' for a process that ended and waits to be reaped
  pid_t parent = 0;
};

// Reads a /proc/<pid>/stat line; nothing when it is not one. The name may itself hold spaces
// and parentheses, so it runs to the last ')'.
std::optional<ProcessStatus> parse_process_status(std::string_view stat_line);

// The processes this process started that still run (not ended and waiting to be reaped) and
// whose short name is `name`.
std::vector<pid_t> running_children_named(std::string_view name);

}  // namespace support
