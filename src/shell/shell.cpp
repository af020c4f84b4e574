/*
 * Turns the shell group's settings into a compiled open pattern and keeps track of the child
 * processes to end at exit. The start step finds the group's JSON entry, parses it to an
 * OpenSetting, compiles that, and only then creates the ShellState; an error on the way leaves the
 * state as it was. The exit step empties the child table and kills what it held. Both steps reach
 * the state through a pointer shared with ShellGroup.
 */
#include "shell/shell.hpp"

#include <signal.h>

#include <cerrno>
#include <cstring>

#include "records/context.hpp"

namespace shell {

support::Result<OpenSetting> parse_shell_settings(const nlohmann::json* value) {
  // No entry and a JSON null mean the same: the default pattern applies.
  if (value == nullptr || value->is_null()) {
    return OpenSetting{};
  }
  if (!value->is_object()) {
    return support::fail("invalid shell settings: expected an object, found " +
                         std::string(value->type_name()));
  }
  OpenSetting setting;
  for (const auto& [key, member] : value->items()) {
    // An unknown key is an error, so a misspelt `open` fails the start step instead of silently
    // leaving the default in force.
    if (key != "open") {
      return support::fail("invalid shell settings: unknown field `" + key + "`, expected `open`");
    }
    if (member.is_null() || (member.is_boolean() && member.get<bool>())) {
      setting = OpenSetting{};
    } else if (member.is_boolean()) {
      setting = OpenSetting{OpenSetting::Kind::kDisabled, {}};
    } else if (member.is_string()) {
      setting = OpenSetting{OpenSetting::Kind::kCustom, member.get<std::string>()};
    } else {
      return support::fail("invalid shell settings: `open` must be a boolean or a string, found " +
                           std::string(member.type_name()));
    }
  }
  return setting;
}

support::Result<std::optional<Regex>> compile_open_pattern(const OpenSetting& setting) {
  std::string pattern;
  switch (setting.kind) {
    case OpenSetting::Kind::kDisabled:
      // An empty optional is a success meaning "opening is disabled", distinct from the error
      // returned for a bad pattern.
      return std::optional<Regex>{};
    case OpenSetting::Kind::kDefault:
      // A deferred pattern reports no compile error here, while custom text is compiled at once so
      // that a mistake in it surfaces at start.
      return std::optional<Regex>(Regex::deferred(std::string(kDefaultOpenPattern)));
    case OpenSetting::Kind::kCustom:
      pattern = "^" + setting.text + "$";
      break;
  }
  auto compiled = Regex::compile(pattern);
  if (!compiled) {
    return support::fail("invalid regex " + pattern + ": " + compiled.error().message);
  }
  return std::optional<Regex>(std::move(*compiled));
}

support::Result<void> ChildProcess::kill() const {
  // SIGKILL cannot be caught, so the child gets no chance to clean up.
  if (::kill(static_cast<pid_t>(pid_), SIGKILL) != 0) {
    return support::fail(std::strerror(errno));
  }
  return {};
}

void ChildTable::insert(ChildProcess child) {
  std::lock_guard guard(lock_);
  // A pid already in the table has its entry replaced, since the system may reuse the number of an
  // ended process.
  children_.insert_or_assign(child.pid(), child);
}

std::size_t ChildTable::size() const {
  std::lock_guard guard(lock_);
  return children_.size();
}

std::map<std::uint32_t, ChildProcess> ChildTable::take_all() {
  std::lock_guard guard(lock_);
  // Swapping in an empty map under the lock means two callers can never receive the same entry.
  return std::exchange(children_, {});
}

void terminate_children(ChildTable& children) {
  // Signal outside the lock: the table is ours once taken.
  for (const auto& [pid, child] : children.take_all()) {
    (void)child.kill();
  }
}

ShellGroup::ShellGroup() : state_(std::make_shared<std::unique_ptr<ShellState>>()) {}

protocol::CommandGroup ShellGroup::registration() const {
  // The callbacks hold their own copy of the shared pointer rather than `this`, so they stay valid
  // if the ShellGroup goes first.
  auto state = state_;
  return protocol::CommandGroup{
      .name = std::string(kGroupName),
      .commands = {"open", "execute", "spawn", "stdin_write", "kill"},
      .start = [state](const context::Context& context) -> support::Result<void> {
        const auto& group_settings = context.settings.group_settings;
        const auto entry = group_settings.find(std::string(kGroupName));
        auto setting =
            parse_shell_settings(entry == group_settings.end() ? nullptr : &entry->second);
        if (!setting) {
          return std::unexpected(setting.error());
        }
        auto pattern = compile_open_pattern(*setting);
        if (!pattern) {
          return std::unexpected(pattern.error());
        }
        *state = std::make_unique<ShellState>();
        (*state)->open_pattern = std::move(*pattern);
        return {};
      },
      .exit =
          [state] {
            // The inner pointer is still null when no start step has succeeded.
            if (*state) {
              terminate_children((*state)->children);
            }
          },
  };
}

}  // namespace shell
