#pragma once

#include <vector>

#include "host/command_group.hpp"

namespace host {

// The window host's application builder: the groups the application registers before start.
class Builder {
 public:
  static Builder with_defaults() { return Builder{}; }

  Builder register_group(CommandGroup group) && {
    groups_.push_back(std::move(group));
    return std::move(*this);
  }

  const std::vector<CommandGroup>& groups() const { return groups_; }
  std::vector<CommandGroup> take_groups() && { return std::move(groups_); }

 private:
  Builder() = default;
  std::vector<CommandGroup> groups_;
};

}  // namespace host
