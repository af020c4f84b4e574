#pragma once

#include <string>
#include <string_view>

namespace protocol {

// A command name split into group and command ("plugin:<group>|<command>[|...]").
struct CommandName {
  bool is_group = false;
  std::string group;
  std::string command;
};
CommandName split_command_name(std::string_view name);

}  // namespace protocol
