#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.hpp"

namespace context {
struct Context;
}

namespace bridge {
struct Invocation;
}

namespace host {

// A named group of page commands, registered with the host before it runs.
struct CommandGroup {
  std::string name;
  std::vector<std::string> commands;
  // Runs an admitted command of this group; false when the group has no such command (the
  // invocation is then left untouched).
  std::function<bool(bridge::Invocation&)> handle;
  // Runs when the host starts its groups; a failure stops the run.
  std::function<support::Result<void>(const context::Context&)> start;
  // Runs once when the run ends.
  std::function<void()> exit;
};

}  // namespace host
