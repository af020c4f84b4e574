#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "support/error.hpp"

// Whether the page's web processes start inside the engine's sandbox. They do whenever the
// sandbox can start; where it cannot (no user namespaces, a launcher that fails) every web
// process would die as it starts, so the program ends instead, unless the user set the engine's
// own opt-out.
namespace host::sandbox {

// The engine's own opt-out: set to anything but "0", the engine runs its web processes
// unconfined whatever the program asks.
inline constexpr const char* kOptOutVariable = "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS";

// What a start knows so far.
struct Facts {
  // The opt-out variable's value; none when it is not set.
  std::optional<std::string> opt_out;
  // What starting the sandbox once, as the engine would, found; none before it was tried.
  std::optional<support::Result<void>> trial;
};

enum class Step {
  // Start the sandbox once, as the engine would start it for a web process.
  kTry,
  // Ask the engine to start every web process inside the sandbox.
  kConfine,
  // The user opted out: say so, and run as the engine does then.
  kRunUnconfined,
  // Say why the sandbox cannot start and end the start-up with status 101.
  kCannotStart,
};

// The next step, from what the start knows; kConfine, kRunUnconfined and kCannotStart are final.
Step next_step(const Facts& facts);

// The line on standard error for kRunUnconfined.
std::string unconfined_line();
// The line on standard error for kCannotStart.
std::string cannot_start_line(std::string_view reason);

}  // namespace host::sandbox
