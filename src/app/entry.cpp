/*
 * Takes the process from start to exit status. `run_entry` sets the product name and the terminate
 * handler, makes the builder, builds the context on a named thread, then hands both to
 * `hooks.run`. A failure at any of these last steps ends in kFailureStatus.
 */
#include "app/entry.hpp"

#include <algorithm>
#include <string>

#include "host/loop_fault.hpp"
#include "records/settings.hpp"
#include "shell/shell.hpp"
#include "support/diagnostics.hpp"

namespace entry {
namespace {

// `run_entry` returns kFailureStatus for a loop fault, so the host's own status for one has to be
// the same number, 101.
static_assert(host::kLoopFaultStatus == kFailureStatus);

int fatal(const std::string& message) {
  support::write_line("thread 'main' panicked:\n" + message);
  return kFailureStatus;
}

}  // namespace

Hooks default_hooks() {
  return Hooks{
      .make_builder =
          [] { return host::Builder().register_group(shell::ShellGroup().registration()); },
      .build_context = context::build_context,
  };
}

bool automation_requested(std::span<char* const> arguments) {
  // `subspan(1)` needs at least one element, so an empty command line is answered first.
  if (arguments.empty()) return false;
  return std::ranges::any_of(arguments.subspan(1), [](const char* argument) {
    return argument != nullptr && argument == kAutomationArgument;
  });
}

int run_entry(const Hooks& hooks) {
  support::set_product_name(settings::product_name());
  host::install_terminate_handler();
  host::Builder builder = hooks.make_builder();

  auto outcome = support::run_on_named_thread<context::Context>(
      std::string(kContextThreadName), kContextThreadStackSize, hooks.build_context,
      hooks.start_thread);
  // Two layers: the outer result says whether the thread started, the inner optional whether a
  // context came out of it.
  if (!outcome) {
    return fatal("unable to create thread with 8MiB stack: " + outcome.error().message);
  }
  if (!outcome->has_value()) {
    support::write_line("the generated Host `Context` panicked during creation");
    return kFailureStatus;
  }

  auto status = hooks.run(std::move(builder), std::move(**outcome));
  if (status) {
    return *status;
  }
  switch (status.error().kind) {
    case support::Error::Kind::kLoopFault:
    case support::Error::Kind::kReported:
      return kFailureStatus;  // its line was written when it happened
    case support::Error::Kind::kSetup:
      return fatal(status.error().message);
    // Gets the prefix below, unlike kSetup, whose message is printed as it stands.
    case support::Error::Kind::kFailure:
      break;
  }
  return fatal("error while running host application: " + status.error().message);
}

}  // namespace entry
