#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>

#include "host/builder.hpp"
#include "records/context.hpp"
#include "support/named_thread.hpp"

namespace entry {

inline constexpr std::string_view kContextThreadName = "generated host context creation";
inline constexpr std::size_t kContextThreadStackSize = 8 * 1024 * 1024;
inline constexpr int kFailureStatus = 101;
inline constexpr std::string_view kAutomationArgument = "--automation";

// The start-up steps the entry point strings together; tests replace them.
struct Hooks {
  std::function<host::Builder()> make_builder;
  std::function<context::Context()> build_context;
  std::function<support::Result<int>(host::Builder, context::Context)> run;
  support::ThreadStarter start_thread = support::run_named_thread;
};

// The program's real builder and context build; `run` is left for the caller to choose the
// platform.
Hooks default_hooks();

// Whether a command line (`argv`, the program's name first) asks for a run an automation
// client drives. Any other argument is ignored, as a launcher may add its own.
bool automation_requested(std::span<char* const> arguments);

// Builds the context on its own thread, then runs the host; gives the process exit status.
int run_entry(const Hooks& hooks);

}  // namespace entry
