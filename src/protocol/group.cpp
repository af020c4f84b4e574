/*
 * Finds a group by scanning in registration order.
 */
#include "protocol/group.hpp"

#include <algorithm>

namespace protocol {

const CommandGroup* GroupRegistry::find(std::string_view name) const {
  const auto found = std::ranges::find(groups_, name, &CommandGroup::name);
  // Points into the registry's vector, so a later `add` may invalidate it.
  return found == groups_.end() ? nullptr : &*found;
}

}  // namespace protocol
