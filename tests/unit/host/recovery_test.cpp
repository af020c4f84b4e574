#include "host/recovery.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using host::LoadFailure;
using host::LoadRecovery;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Process ends at the given seconds after start, and the delay before each reload.
TEST(LoadRecovery, AReloadWaitsLongerEachTimeTheProcessEndsSoonAfterTheLastOne) {
  struct Case {
    const char* name;
    std::vector<int> ends_at;  // seconds
    std::vector<int> delays;   // seconds
  };
  const Case cases[] = {
      {"one end reloads at once", {10}, {0}},
      {"ends within a minute of the reload double from 1 s", {0, 5, 10, 20, 40}, {0, 1, 2, 4, 8}},
      {"the delay stops at 60 s",
       {0, 1, 3, 7, 15, 31, 63, 127, 188, 249},
       {0, 1, 2, 4, 8, 16, 32, 60, 60, 60}},
      // The minute counts from the reload, which came 1 s after the second end.
      {"a minute without an end resets it", {0, 30, 92, 100}, {0, 1, 0, 1}},
      {"just under a minute after the reload is still soon", {0, 59}, {0, 1}},
  };
  for (const Case& c : cases) {
    LoadRecovery recovery;
    const LoadRecovery::Clock::time_point start{};
    std::vector<int> delays;
    for (const int at : c.ends_at) {
      delays.push_back(static_cast<int>(
          std::chrono::duration_cast<seconds>(recovery.process_ended(start + seconds(at)))
              .count()));
    }
    EXPECT_EQ(delays, c.delays) << c.name;
  }
}

TEST(LoadRecovery, OnlyNetworkFailuresAreTriedAgainUntilADocumentCommits) {
  struct Step {
    const char* what;
    std::optional<LoadFailure> failure;  // none: a document commits
    std::optional<milliseconds> retry;
    bool waits_for_network;
  };
  const Step steps[] = {
      {"a network failure is tried again after 1 s", LoadFailure::kNetwork, milliseconds(1000),
       true},
      {"again after 2 s", LoadFailure::kNetwork, milliseconds(2000), true},
      {"a cancelled load changes nothing", LoadFailure::kCancelled, std::nullopt, true},
      {"again after 4 s", LoadFailure::kNetwork, milliseconds(4000), true},
      {"a commit stops the retries", std::nullopt, std::nullopt, false},
      {"the next network failure starts at 1 s", LoadFailure::kNetwork, milliseconds(1000), true},
      {"a certificate error is never retried", LoadFailure::kCertificate, std::nullopt, false},
      {"a network failure after it starts at 1 s", LoadFailure::kNetwork, milliseconds(1000), true},
      {"a policy decision is not retried", LoadFailure::kPolicy, std::nullopt, false},
  };
  LoadRecovery recovery;
  for (const Step& step : steps) {
    std::optional<milliseconds> retry;
    if (step.failure) {
      retry = recovery.load_failed(*step.failure);
    } else {
      recovery.committed();
    }
    EXPECT_EQ(retry, step.retry) << step.what;
    EXPECT_EQ(recovery.network_available(), step.waits_for_network) << step.what;
  }
}

// Network process ends, each with whether a document of the page's own was shown then.
TEST(LoadRecovery, ANetworkProcessEndReloadsAShownPageWithTheSameBackOff) {
  struct End {
    int at;  // seconds after start
    bool page_shown;
    std::optional<int> delay;  // seconds; none: nothing is loaded
  };
  struct Case {
    const char* name;
    std::vector<End> ends;
  };
  const Case cases[] = {
      {"one end reloads at once", {{10, true, 0}}},
      {"ends within a minute of the reload double from 1 s",
       {{0, true, 0}, {5, true, 1}, {10, true, 2}, {20, true, 4}, {40, true, 8}}},
      {"the delay stops at 60 s",
       {{0, true, 0},
        {1, true, 1},
        {3, true, 2},
        {7, true, 4},
        {15, true, 8},
        {31, true, 16},
        {63, true, 32},
        {127, true, 60},
        {188, true, 60}}},
      {"a minute without an end resets it", {{0, true, 0}, {30, true, 1}, {92, true, 0}}},
      // A load waiting to commit goes through the new process; it leaves the back-off alone.
      {"no page shown: nothing is loaded",
       {{0, false, std::nullopt}, {1, true, 0}, {2, false, std::nullopt}, {3, true, 1}}},
  };
  for (const Case& c : cases) {
    LoadRecovery recovery;
    const LoadRecovery::Clock::time_point start{};
    std::vector<std::optional<int>> delays;
    std::vector<std::optional<int>> expected;
    for (const End& end : c.ends) {
      const auto delay = recovery.network_process_ended(start + seconds(end.at), end.page_shown);
      delays.push_back(delay ? std::optional<int>(static_cast<int>(
                                   std::chrono::duration_cast<seconds>(*delay).count()))
                             : std::nullopt);
      expected.push_back(end.delay);
    }
    EXPECT_EQ(delays, expected) << c.name;
  }
}

// The two processes keep their own back-off: one's ends do not make the other's reload wait.
TEST(LoadRecovery, TheWebAndNetworkProcessesBackOffApart) {
  LoadRecovery recovery;
  const LoadRecovery::Clock::time_point start{};
  EXPECT_EQ(recovery.process_ended(start), milliseconds(0));
  EXPECT_EQ(recovery.process_ended(start + seconds(1)), milliseconds(1000));
  EXPECT_EQ(recovery.network_process_ended(start + seconds(2), true), milliseconds(0));
  EXPECT_EQ(recovery.network_process_ended(start + seconds(3), true), milliseconds(1000));
  EXPECT_EQ(recovery.process_ended(start + seconds(4)), milliseconds(2000));
}

}  // namespace
