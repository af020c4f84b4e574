/*
 * Checks a start-up decision made purely from facts: given what the session bus and the lock have
 * answered so far, which step comes next, and whether the program takes hand-overs from later
 * starts. A start goes round this decision several times: no facts give kRegisterOnBus, a kPrimary
 * claim then gives kTakeLock, and a kTaken lock then gives kRun. One table drives the checks, so
 * no real bus or lock is needed.
 */
#include "host/instance.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace {

using host::instance::BusClaim;
using host::instance::Facts;
using host::instance::LockClaim;
using host::instance::Step;

struct Case {
  const char* what;
  Facts facts;
  Step step;
  bool takes_hand_overs;
  // Whether, running, it asks for the lock again once the session bus has closed.
  bool takes_lock_once_bus_closed = false;
};

// A claim left out of a row has not been made yet. Hand-overs need the name on the bus and a lock
// attempt that has ended without finding it held: kPrimary alone is still false, kPrimary with
// kTaken or kUnavailable is true, with kHeld false.
const Case kCases[] = {
    {"a start asks the bus first", {}, Step::kRegisterOnBus, false},
    {"automation never hands over and takes no lock", {.automation = true}, Step::kRun, false},
    {"automation ignores a running program",
     {.automation = true, .bus = BusClaim::kRemote},
     Step::kRun,
     false},
    {"a running program owns the name: hand over",
     {.bus = BusClaim::kRemote},
     Step::kHandOver,
     false},
    {"the name's new owner takes the lock too",
     {.bus = BusClaim::kPrimary},
     Step::kTakeLock,
     false},
    {"no bus: the lock decides", {.bus = BusClaim::kUnavailable}, Step::kTakeLock, false},
    {"owner of name and lock runs and takes hand-overs",
     {.bus = BusClaim::kPrimary, .lock = LockClaim::kTaken},
     Step::kRun,
     true},
    {"owner of the name, lock held by a program without a bus or whose bus closed",
     {.bus = BusClaim::kPrimary, .lock = LockClaim::kHeld},
     Step::kAlreadyRunning,
     false},
    {"no bus, lock taken: runs alone",
     {.bus = BusClaim::kUnavailable, .lock = LockClaim::kTaken},
     Step::kRun,
     false},
    {"no bus, lock held: already running",
     {.bus = BusClaim::kUnavailable, .lock = LockClaim::kHeld},
     Step::kAlreadyRunning,
     false},
    {"no bus, no lock: runs unguarded",
     {.bus = BusClaim::kUnavailable, .lock = LockClaim::kUnavailable},
     Step::kRun,
     false},
    {"owner of the name without a lock still takes hand-overs, and asks again once the bus "
     "closed",
     {.bus = BusClaim::kPrimary, .lock = LockClaim::kUnavailable},
     Step::kRun,
     true,
     true},
};

TEST(Instance, WhoHandsOverToWhom) {
  for (const Case& c : kCases) {
    // The three answers come from the same facts and must agree, so a new row has to state each of
    // them.
    EXPECT_EQ(host::instance::next_step(c.facts), c.step) << c.what;
    EXPECT_EQ(host::instance::takes_hand_overs(c.facts), c.takes_hand_overs) << c.what;
    EXPECT_EQ(host::instance::takes_lock_once_bus_closed(c.facts), c.takes_lock_once_bus_closed)
        << c.what;
  }
}

TEST(Instance, TheLineNamesTheProduct) {
  EXPECT_EQ(host::instance::already_running_line("Tessaline"), "Tessaline is already running");
}

}  // namespace
