/*
 * Splits a command name by its prefix and bars; a name without the prefix gives an empty,
 * non-group result.
 */
#include "protocol/command_name.hpp"

#include "protocol/names.hpp"

namespace protocol {

CommandName split_command_name(std::string_view name) {
  if (!name.starts_with(kGroupPrefix)) {
    return CommandName{};
  }
  std::string_view rest = name.substr(kGroupPrefix.size());
  const std::size_t bar = rest.find('|');
  if (bar == std::string_view::npos) {
    // Still a group name, but with an empty command.
    return CommandName{true, std::string(rest), {}};
  }
  std::string_view command = rest.substr(bar + 1);
  // Anything after a second bar is dropped: "plugin:a|b|c" gives group "a", command "b".
  command = command.substr(0, command.find('|'));
  return CommandName{true, std::string(rest.substr(0, bar)), std::string(command)};
}

}  // namespace protocol
