#pragma once

#include <optional>
#include <string>
#include <string_view>

// One program per user session: who hands over to whom. A start registers the program on the
// session bus, where a program already running takes the hand-over; a start that runs also takes
// a lock in the user's runtime folder, which stands for a program started without a bus.
namespace host::instance {

// What registering the program's name on the desktop's session bus found.
enum class BusClaim {
  kPrimary,      // this process now owns the name: later starts hand over to it
  kRemote,       // another process owns it
  kUnavailable,  // no session bus, or it refused the registration
};

// What taking the per-user lock found.
enum class LockClaim {
  kTaken,
  kHeld,         // another process holds it
  kUnavailable,  // the lock file could not be opened or locked
};

// What a start knows so far.
struct Facts {
  // An automation client drives this run: it needs a program of its own.
  bool automation = false;
  std::optional<BusClaim> bus;
  std::optional<LockClaim> lock;
};

enum class Step {
  kRegisterOnBus,
  kTakeLock,
  kRun,
  // Ask the program that owns the name to present its window, then end with status 0.
  kHandOver,
  // Another program holds the lock and cannot be reached: say so, end with status 0.
  kAlreadyRunning,
};

// The next step of a start, from what it knows; kRun, kHandOver and kAlreadyRunning are final.
Step next_step(const Facts& facts);

// Whether a start that runs presents its window when a later start hands over to it.
bool takes_hand_overs(const Facts& facts);

// Whether a running program that owned the name takes the lock once its session bus has closed
// (the daemon ended, the session restarted). Nothing reaches it through the bus then, and a
// start on a new bus would own the name there: from then on only the lock keeps the session at
// one program, so one that did not get the lock at its start asks for it again.
bool takes_lock_once_bus_closed(const Facts& facts);

// The line a start that cannot hand over writes to standard error.
std::string already_running_line(std::string_view product_name);

// The line a running program writes to standard error when its session bus has closed.
std::string bus_closed_line(std::string_view product_name);

}  // namespace host::instance
