#include "host/sandbox.hpp"

#include "support/diagnostics.hpp"

namespace host::sandbox {

Step next_step(const Facts& facts) {
  // As the engine reads its variable: any value but "0", the empty one too, opts out.
  if (facts.opt_out && *facts.opt_out != "0") return Step::kRunUnconfined;
  if (!facts.trial) return Step::kTry;
  return *facts.trial ? Step::kConfine : Step::kCannotStart;
}

std::string unconfined_line() {
  return support::diagnostic_line(
      std::string(kOptOutVariable) +
      " is set: web pages run outside the sandbox, with all of the user's rights");
}

std::string cannot_start_line(std::string_view reason) {
  return support::diagnostic_line("the web page sandbox cannot start (" + std::string(reason) +
                                  "); set " + kOptOutVariable +
                                  "=1 to run web pages without it, at your own risk");
}

}  // namespace host::sandbox
