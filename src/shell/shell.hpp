#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "protocol/group.hpp"
#include "shell/regex.hpp"
#include "support/error.hpp"

namespace shell {

inline constexpr std::string_view kGroupName = "shell";
inline constexpr std::string_view kDefaultOpenPattern =
    R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

// The `open` setting: which locations the open command may open.
struct OpenSetting {
  enum class Kind { kDefault, kDisabled, kCustom };
  Kind kind = Kind::kDefault;
  std::string text;  // kCustom only: the pattern, anchored at both ends when compiled
};

// Reads the group's settings value (absent when the application has no entry for it).
support::Result<OpenSetting> parse_shell_settings(const nlohmann::json* value);

// The Open Pattern for a setting; none when opening is disabled.
support::Result<std::optional<Regex>> compile_open_pattern(const OpenSetting& setting);

// A running child process started by the group.
class ChildProcess {
 public:
  explicit ChildProcess(std::uint32_t pid) : pid_(pid) {}
  std::uint32_t pid() const { return pid_; }
  // Asks the process to end.
  support::Result<void> kill() const;

 private:
  std::uint32_t pid_;
};

// Child processes by process id, shared by the command handlers and the exit step.
class ChildTable {
 public:
  void insert(ChildProcess child);
  std::size_t size() const;
  // Takes every entry out, leaving the table empty.
  std::map<std::uint32_t, ChildProcess> take_all();

 private:
  mutable std::mutex lock_;
  std::map<std::uint32_t, ChildProcess> children_;
};

struct ShellState {
  std::optional<Regex> open_pattern;
  ChildTable children;
};

// The shell group: its state is built by the start step and emptied by the exit step.
class ShellGroup {
 public:
  ShellGroup();

  protocol::CommandGroup registration() const;
  // Present once the start step has run.
  const ShellState* state() const { return state_->get(); }

 private:
  std::shared_ptr<std::unique_ptr<ShellState>> state_;
};

// Takes the whole table and asks each child to end, ignoring failures.
void terminate_children(ChildTable& children);

}  // namespace shell
