/*
 * Checks the start-up decision about the web page sandbox: a table pairs the facts known so far
 * with the step next_step must pick, from a first trial to confining, giving up or running
 * unconfined. A second test holds the two messages for the user to their exact wording.
 */
#include "host/sandbox.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using host::sandbox::Facts;
using host::sandbox::Step;

// A default-built Result<void> holds success, so this stands for a trial that worked. Facts
// without a trial mean none has run yet, which leads to kTry.
const support::Result<void> kStarted{};
const support::Result<void> kRefused =
    support::fail("bwrap: No permissions to create new namespace");

struct Case {
  const char* what;
  Facts facts;
  Step step;
};

// Rows with both fields fix the precedence: with the same refused trial, opt_out "1" gives
// kRunUnconfined but "0" gives kCannotStart.
const Case kCases[] = {
    {"a start tries the sandbox first", {}, Step::kTry},
    {"a sandbox that started confines the web processes", {.trial = kStarted}, Step::kConfine},
    {"a sandbox that cannot start ends the start-up", {.trial = kRefused}, Step::kCannotStart},
    {"the opt-out runs unconfined without trying", {.opt_out = "1"}, Step::kRunUnconfined},
    {"any value opts out, as the engine reads it", {.opt_out = "yes"}, Step::kRunUnconfined},
    {"an empty value opts out too", {.opt_out = ""}, Step::kRunUnconfined},
    {"the opt-out wins over a sandbox that cannot start",
     {.opt_out = "1", .trial = kRefused},
     Step::kRunUnconfined},
    {"\"0\" is no opt-out", {.opt_out = "0"}, Step::kTry},
    {"\"0\" with a sandbox that cannot start still ends",
     {.opt_out = "0", .trial = kRefused},
     Step::kCannotStart},
    {"\"0\" with a sandbox that started confines",
     {.opt_out = "0", .trial = kStarted},
     Step::kConfine},
};

TEST(Sandbox, NextStepFollowsWhatTheStartKnows) {
  for (const Case& c : kCases) {
    EXPECT_EQ(host::sandbox::next_step(c.facts), c.step) << c.what;
  }
}

TEST(Sandbox, LinesNameTheReasonAndTheOptOut) {
  EXPECT_EQ(host::sandbox::cannot_start_line("bwrap exited with status 1"),
            "Tessaline: the web page sandbox cannot start (bwrap exited with status 1); set "
            "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 to run web pages without it, at your own "
            "risk");
  EXPECT_EQ(host::sandbox::unconfined_line(),
            "Tessaline: WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS is set: web pages run outside "
            "the sandbox, with all of the user's rights");
}

}  // namespace
