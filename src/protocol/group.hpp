#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/command.hpp"
#include "support/error.hpp"

namespace context {
struct Context;
}

namespace protocol {

// A named group of page commands, registered with the host before it runs.
struct CommandGroup {
  std::string name;
  // The command names the group declares. Carried for readers of the registration; admission
  // does not consult it: `handle` answers for the commands the group has.
  std::vector<std::string> commands;
  // Runs an admitted command of this group; false when the group has no such command (the
  // invocation is then left untouched).
  std::function<bool(Invocation&)> handle;
  // Runs when the host starts its groups; a failure stops the run.
  std::function<support::Result<void>(const context::Context&)> start;
  // Runs once when the run ends.
  std::function<void()> exit;
};

// The registered groups of one run, in registration order; names are unique, the first
// registration of a name wins a lookup.
class GroupRegistry {
 public:
  GroupRegistry() = default;
  explicit GroupRegistry(std::vector<CommandGroup> groups) : groups_(std::move(groups)) {}

  void add(CommandGroup group) { groups_.push_back(std::move(group)); }
  const CommandGroup* find(std::string_view name) const;
  std::span<const CommandGroup> all() const { return groups_; }

 private:
  std::vector<CommandGroup> groups_;
};

}  // namespace protocol
