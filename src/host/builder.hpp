#pragma once

#include <vector>

#include "protocol/group.hpp"

namespace host {

// The application builder: the groups the application registers before start.
class Builder {
 public:
  // No groups yet: the built-in ones are added when the application is created.
  Builder() = default;

  Builder register_group(protocol::CommandGroup group) && {
    groups_.push_back(std::move(group));
    return std::move(*this);
  }

  const std::vector<protocol::CommandGroup>& groups() const { return groups_; }
  std::vector<protocol::CommandGroup> take_groups() && { return std::move(groups_); }

 private:
  std::vector<protocol::CommandGroup> groups_;
};

}  // namespace host
