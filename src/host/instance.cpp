#include "host/instance.hpp"

namespace host::instance {

Step next_step(const Facts& facts) {
  if (facts.automation) return Step::kRun;
  if (!facts.bus) return Step::kRegisterOnBus;
  if (*facts.bus == BusClaim::kRemote) return Step::kHandOver;
  // A program started without a bus, or one whose bus has closed since, is found only by the
  // lock: the bus's owner takes it too.
  if (!facts.lock) return Step::kTakeLock;
  if (*facts.lock == LockClaim::kHeld) return Step::kAlreadyRunning;
  // A lock that cannot be taken guards nothing; refusing to start would lock the user out.
  return Step::kRun;
}

bool takes_hand_overs(const Facts& facts) {
  return next_step(facts) == Step::kRun && facts.bus == BusClaim::kPrimary;
}

bool takes_lock_once_bus_closed(const Facts& facts) {
  return takes_hand_overs(facts) && facts.lock != LockClaim::kTaken;
}

std::string already_running_line(std::string_view product_name) {
  return std::string(product_name) + " is already running";
}

std::string bus_closed_line(std::string_view product_name) {
  return std::string(product_name) +
         ": the session bus closed; running on without it, later starts find this program by its "
         "lock file";
}

}  // namespace host::instance
