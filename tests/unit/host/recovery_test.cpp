/*
 * Checks how a page is brought back after its web process or the network process ends, a load
 * fails, or the service answers with an error. LoadRecovery is told of each event and answers with
 * a delay, or with an address and a delay, or with nothing; it keeps its back-off counts between
 * calls, so the order of events matters. Times are passed in as arguments, so minutes of back-off
 * are tested without waiting. retry_after_delay, which reads a Retry-After value against a given
 * time, is tested by itself at the end.
 */
#include "host/recovery.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using host::DocumentResponse;
using host::FailedLoad;
using host::LoadFailure;
using host::LoadRecovery;
using std::chrono::milliseconds;
using std::chrono::seconds;
using namespace std::chrono_literals;

// The location is what each recovery is built with, while the last page is passed along with a
// load's outcome. They differ so that a test can tell which of the two was chosen as the fallback.
constexpr const char* kLocation = "https://tessaline.example/desktop";
constexpr const char* kLastPage = "https://tessaline.example/desktop/inbox";

// The text must parse, because the optional is dereferenced unchecked. Addresses under test, such
// as "not a url", are therefore passed to the recovery as plain text and not through here.
support::Url url(const char* text) {
  return *support::Url::parse(text);
}
support::Url location() {
  return url(kLocation);
}

// A Sunday at noon and a half second, UTC.
const std::chrono::system_clock::time_point kNow =
    std::chrono::sys_days{std::chrono::year{2026} / std::chrono::March / 1} + 12h + 500ms;

// Process ends at the given seconds after start, and the delay before each reload.
TEST(LoadRecovery, AReloadWaitsLongerEachTimeTheProcessEndsSoonAfterTheLastOne) {
  struct Case {
    const char* name;
    // Counted from the start, not from the previous end. Whether an end is soon depends on the
    // reload before it, which is the previous end plus its delay.
    std::vector<int> ends_at;  // seconds
    std::vector<int> delays;   // seconds
  };
  // In the row that reaches the limit, the end at 63 s waits 32 s and reloads at 95 s. The end at
  // 127 s comes 32 s after that, so the delay would double to 64 s and is held at 60 s. The reload
  // is then at 187 s, and the end at 188 s is again soon.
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
    // A new recovery for each row, so that no count carries over from the row before.
    LoadRecovery recovery{location()};
    // The clock's epoch serves as the start; only the distances between the times matter to the
    // expected delays.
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

// Network and internal failures share one doubling count. A cancelled load leaves it alone, so the
// delays run 1 s, 2 s and, after the cancelled one, 4 s. A commit, or a failure that is not
// retried, sets it back to 1 s.
TEST(LoadRecovery, OnlyNetworkFailuresAreTriedAgainUntilADocumentCommits) {
  struct Step {
    const char* what;
    std::optional<LoadFailure> failure;  // none: a document commits
    std::optional<milliseconds> retry;
    // What network_available() returns after the step. It stays true across a cancelled load,
    // because the retry before it is still wanted.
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
      {"the engine's internal error is tried again", LoadFailure::kInternal, milliseconds(1000),
       true},
      {"and doubles as a network failure does", LoadFailure::kInternal, milliseconds(2000), true},
      {"any other failure stops the retries", LoadFailure::kOther, std::nullopt, false},
  };
  // One recovery lives through all the steps, so each expectation depends on the steps before it;
  // moving a row changes the delays that follow.
  LoadRecovery recovery{location()};
  for (const Step& step : steps) {
    std::optional<milliseconds> retry;
    if (step.failure) {
      const auto again = recovery.load_failed(
          {.kind = *step.failure, .address = kLocation, .method = "GET"}, url(kLastPage));
      if (again) retry = again->delay;
    } else {
      // A page answered with 200 asks for no further load, so retry stays empty and matches the
      // step's nullopt.
      EXPECT_FALSE(
          recovery
              .document_committed(kLocation, {.method = "GET", .status = 200}, url(kLastPage), kNow)
              .has_value())
          << step.what;
    }
    EXPECT_EQ(retry, step.retry) << step.what;
    // Asking leaves the state as it was: the delays keep doubling from step to step although this
    // is called after each one.
    EXPECT_EQ(recovery.network_available(), step.waits_for_network) << step.what;
  }
}

// Network process ends, each with whether a document of the page's own was shown then.
TEST(LoadRecovery, ANetworkProcessEndReloadsAShownPageWithTheSameBackOff) {
  struct End {
    int at;  // seconds after start
    bool page_shown;
    // No value differs from 0: 0 means reload at once, no value means that this end causes no
    // load.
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
    LoadRecovery recovery{location()};
    const LoadRecovery::Clock::time_point start{};
    std::vector<std::optional<int>> delays;
    std::vector<std::optional<int>> expected;
    for (const End& end : c.ends) {
      // Ends without a shown page are not counted. In the last row the end at 1 s still reloads at
      // once, and the one at 3 s waits 1 s, not 2 s, despite the end at 2 s between them.
      const auto delay = recovery.network_process_ended(start + seconds(end.at), end.page_shown);
      delays.push_back(delay ? std::optional<int>(static_cast<int>(
                                   std::chrono::duration_cast<seconds>(*delay).count()))
                             : std::nullopt);
      // Actual and expected delays are collected and compared after the loop, so a failure prints
      // the whole sequence.
      expected.push_back(end.delay);
    }
    EXPECT_EQ(delays, expected) << c.name;
  }
}

// The two processes keep their own back-off: one's ends do not make the other's reload wait.
TEST(LoadRecovery, TheWebAndNetworkProcessesBackOffApart) {
  LoadRecovery recovery{location()};
  const LoadRecovery::Clock::time_point start{};
  EXPECT_EQ(recovery.process_ended(start), milliseconds(0));
  EXPECT_EQ(recovery.process_ended(start + seconds(1)), milliseconds(1000));
  // This is the first end of the network process, so it reloads at once. With a shared count it
  // would wait 2 s after the two ends above.
  EXPECT_EQ(recovery.network_process_ended(start + seconds(2), true), milliseconds(0));
  EXPECT_EQ(recovery.network_process_ended(start + seconds(3), true), milliseconds(1000));
  // The web process goes on from its own 1 s to 2 s: the two network ends in between neither reset
  // nor advanced its count.
  EXPECT_EQ(recovery.process_ended(start + seconds(4)), milliseconds(2000));
}

// What one load that did not bring the page back leads to, from a recovery that waited for
// nothing: which loads are tried again, at which address, after how long.
TEST(LoadRecovery, ALoadOfThePagesOriginIsTriedAgainWhenItFailedForTheNetworkOrTheService) {
  // Each row is one event given to a new recovery, so 1 s is the back-off's first delay wherever a
  // row expects it. Longer delays come from Retry-After.
  struct Case {
    const char* what;
    std::optional<LoadFailure> failure;  // none: a document committed with `status`
    // Rows with a failure have 0 here, and it is not passed on for them.
    unsigned status;
    const char* address;
    // Only exactly "GET" is repeated at its own address. Anything else, even "get" or an unknown
    // method, might send data twice, so another page is loaded in its place.
    const char* method;
    const char* retry_after;
    // The fallback for a load that must not be repeated, provided it has the origin of the page's
    // location. When it belongs to another site, the location itself is loaded.
    const char* last_page;
    // Expected: nothing, or the address loaded again after `delay`.
    const char* again;
    milliseconds delay;
    // True when the address is loaded instead of the one that failed, false when the failed
    // address itself is tried again.
    bool in_place;
    // True only after a retried network or internal failure. A 503 is retried too, but there the
    // service did answer, so its row has false.
    bool waits_for_network;
  };
  const LoadFailure network = LoadFailure::kNetwork;
  const char* link = "https://tessaline.example/desktop/settings?tab=2";
  const char* foreign = "https://elsewhere.example/desktop";
  // The origin is scheme, host and port together, so port 8443 or plain http on the same host
  // counts as another site. A Retry-After is held between 1 s and 60 s: "0" waits 1 s and "3600"
  // waits 60 s. The date 12:00:20 is 19.5 s after kNow and is rounded up to 20 s.
  const Case cases[] = {
      // Failures of the engine's load.
      {"a link's load is tried again at its own address", network, 0, link, "GET", "", kLastPage,
       link, 1s, false, true},
      {"an internal error too", LoadFailure::kInternal, 0, link, "GET", "", kLastPage, link, 1s,
       false, true},
      {"a form's POST is not sent again: the last page in its place", network, 0, link, "POST", "",
       kLastPage, kLastPage, 1s, true, true},
      {"so is any method but GET", network, 0, link, "PUT", "", kLastPage, kLastPage, 1s, true,
       true},
      {"and a load whose method the engine did not say", LoadFailure::kInternal, 0, link, "", "",
       kLastPage, kLastPage, 1s, true, true},
      {"a method is compared as sent", network, 0, link, "get", "", kLastPage, kLastPage, 1s, true,
       true},
      {"without a page of its own, the location in its place", network, 0, link, "POST", "",
       foreign, kLocation, 1s, true, true},
      {"another site's load is not tried again", network, 0, foreign, "GET", "", kLastPage, nullptr,
       0s, false, false},
      {"another port is another origin", network, 0, "https://tessaline.example:8443/desktop",
       "GET", "", kLastPage, nullptr, 0s, false, false},
      {"another scheme too", network, 0, "http://tessaline.example/desktop", "GET", "", kLastPage,
       nullptr, 0s, false, false},
      {"an address that does not parse is none of the page's", network, 0, "not a url", "GET", "",
       kLastPage, nullptr, 0s, false, false},
      {"a certificate error is not", LoadFailure::kCertificate, 0, link, "GET", "", kLastPage,
       nullptr, 0s, false, false},
      {"a policy decision is not", LoadFailure::kPolicy, 0, link, "GET", "", kLastPage, nullptr, 0s,
       false, false},
      {"a cancelled load is not", LoadFailure::kCancelled, 0, link, "GET", "", kLastPage, nullptr,
       0s, false, false},
      {"any other failure is not", LoadFailure::kOther, 0, link, "GET", "", kLastPage, nullptr, 0s,
       false, false},
      // Documents the service answered.
      {"503 is asked for again", std::nullopt, 503, link, "GET", "", kLastPage, link, 1s, false,
       false},
      {"502 too", std::nullopt, 502, link, "GET", "", kLastPage, link, 1s, false, false},
      {"504 too", std::nullopt, 504, link, "GET", "", kLastPage, link, 1s, false, false},
      {"500 is the page's own error", std::nullopt, 500, link, "GET", "", kLastPage, nullptr, 0s,
       false, false},
      {"501 too", std::nullopt, 501, link, "GET", "", kLastPage, nullptr, 0s, false, false},
      {"505 too", std::nullopt, 505, link, "GET", "", kLastPage, nullptr, 0s, false, false},
      {"a 4xx is never asked for again", std::nullopt, 404, link, "GET", "", kLastPage, nullptr, 0s,
       false, false},
      {"not even 429 with a Retry-After", std::nullopt, 429, link, "GET", "5", kLastPage, nullptr,
       0s, false, false},
      {"200 is the page", std::nullopt, 200, link, "GET", "", kLastPage, nullptr, 0s, false, false},
      {"Retry-After in seconds is waited", std::nullopt, 503, link, "GET", "5", kLastPage, link, 5s,
       false, false},
      {"a Retry-After date too", std::nullopt, 503, link, "GET", "Sun, 01 Mar 2026 12:00:20 GMT",
       kLastPage, link, 20s, false, false},
      {"Retry-After 0 waits the shortest delay", std::nullopt, 503, link, "GET", "0", kLastPage,
       link, 1s, false, false},
      {"a past date too", std::nullopt, 503, link, "GET", "Sat, 28 Feb 2026 12:00:00 GMT",
       kLastPage, link, 1s, false, false},
      {"a longer Retry-After waits the longest delay", std::nullopt, 503, link, "GET", "3600",
       kLastPage, link, 60s, false, false},
      {"a bad Retry-After is the back-off's delay", std::nullopt, 503, link, "GET", "soon",
       kLastPage, link, 1s, false, false},
      {"a POST answered 503 is not sent again", std::nullopt, 503, link, "POST", "2", kLastPage,
       kLastPage, 2s, true, false},
      {"another site's 503 is its own", std::nullopt, 503, foreign, "GET", "", kLastPage, nullptr,
       0s, false, false},
  };
  for (const Case& c : cases) {
    LoadRecovery recovery{location()};
    // The row's failure decides which of the two events is reported. kNow goes only to
    // document_committed, where a Retry-After date has to be measured against the current time.
    const auto again =
        c.failure
            ? recovery.load_failed({.kind = *c.failure, .address = c.address, .method = c.method},
                                   url(c.last_page))
            : recovery.document_committed(
                  c.address, {.method = c.method, .status = c.status, .retry_after = c.retry_after},
                  url(c.last_page), kNow);
    if (c.again == nullptr) {
      EXPECT_FALSE(again.has_value()) << c.what;
    } else if (!again) {
      // Reported without dereferencing the empty optional, and without ending the test, so the
      // remaining rows still run.
      ADD_FAILURE() << c.what << ": not tried again";
    } else {
      EXPECT_EQ(again->address.text(), c.again) << c.what;
      EXPECT_EQ(again->delay, c.delay) << c.what;
      EXPECT_EQ(again->in_place_of_failed, c.in_place) << c.what;
    }
    EXPECT_EQ(recovery.network_available(), c.waits_for_network) << c.what;
  }
}

// The back-off counts attempts whatever failed; a Retry-After replaces only its own attempt's
// delay; what stops the retries starts the count again.
TEST(LoadRecovery, TheBackOffCountsEveryAttemptUntilSomethingStopsIt) {
  // Unlike the rows of the test above, these are steps in the life of one recovery, and each
  // continues from the state the last one left.
  struct Step {
    const char* what;
    std::optional<LoadFailure> failure;  // none: a document committed with `status`
    unsigned status;
    const char* address;
    const char* retry_after;
    // The 10 s asked for by the second 503 takes the place of the 4 s that attempt would have
    // waited, yet the attempt is counted. The next failure therefore waits 8 s, and the internal
    // error after the cancelled load 16 s.
    std::optional<milliseconds> delay;
    // This follows the latest event that counts: the 503 after the network failure turns it off
    // again, although the retries go on.
    bool waits_for_network;
  };
  const char* foreign = "https://elsewhere.example/";
  // The retries stop in three ways here: another site's failure, a 404 of the page's own, and
  // another site's page with status 200. After each of them the next retry waits 1 s again.
  const Step steps[] = {
      {"503", std::nullopt, 503, kLocation, "", 1s, false},
      {"the retry fails for the network", LoadFailure::kNetwork, 0, kLocation, "", 2s, true},
      {"503 asking for 10 s", std::nullopt, 503, kLocation, "10", 10s, false},
      {"the back-off went on counting", LoadFailure::kNetwork, 0, kLocation, "", 8s, true},
      {"a cancelled load changes nothing", LoadFailure::kCancelled, 0, kLocation, "", std::nullopt,
       true},
      {"an internal error", LoadFailure::kInternal, 0, kLocation, "", 16s, true},
      {"another site's failure stops the retries", LoadFailure::kNetwork, 0, foreign, "",
       std::nullopt, false},
      {"they start again at 1 s", LoadFailure::kNetwork, 0, kLocation, "", 1s, true},
      {"a 404 stops them", std::nullopt, 404, kLocation, "", std::nullopt, false},
      {"502 starts at 1 s", std::nullopt, 502, kLocation, "", 1s, false},
      {"another site's page stops them", std::nullopt, 200, foreign, "", std::nullopt, false},
      {"504 starts at 1 s", std::nullopt, 504, kLocation, "", 1s, false},
  };
  LoadRecovery recovery{location()};
  for (const Step& step : steps) {
    // Both calls give an optional load; only its delay is compared below, as the addresses were
    // covered by the test before.
    const auto again =
        step.failure
            ? recovery.load_failed(
                  {.kind = *step.failure, .address = step.address, .method = "GET"}, url(kLastPage))
            : recovery.document_committed(
                  step.address,
                  {.method = "GET", .status = step.status, .retry_after = step.retry_after},
                  url(kLastPage), kNow);
    EXPECT_EQ(again ? std::optional(again->delay) : std::nullopt, step.delay) << step.what;
    EXPECT_EQ(recovery.network_available(), step.waits_for_network) << step.what;
  }
  // The last step, the 504, already used the 1 s delay, so these failures continue at 2 s. After
  // 32 s the doubling would give 64 s, which is held at 60 s from then on.
  std::vector<milliseconds> delays;
  for (int i = 0; i < 9; ++i) {
    // The result can be dereferenced directly because a GET of the page's own location that fails
    // for the network is tried again each time.
    delays.push_back(
        recovery
            .load_failed({.kind = LoadFailure::kNetwork, .address = kLocation, .method = "GET"},
                         url(kLastPage))
            ->delay);
  }
  EXPECT_EQ(delays, (std::vector<milliseconds>{2s, 4s, 8s, 16s, 32s, 60s, 60s, 60s, 60s}))
      << "the delay stops at a minute";
}

TEST(RetryAfter, DeltaSecondsAndTheThreeDateFormsAreRead) {
  struct Case {
    // A std::string, not a C string, so that the value with an embedded null character keeps its
    // length of 2 and is seen to be refused.
    std::string value;
    // Zero and no value are different answers. A date already past is readable and gives 0 s; text
    // in no accepted form gives nullopt, for which document_committed falls back on its own
    // back-off.
    std::optional<seconds> delay;
  };
  // Used by the four-digit and the two-digit form of the same date. kNow lies half a second past
  // noon, so the difference is not whole and the rows round it up with ceil, as the function is
  // expected to do.
  const std::chrono::sys_seconds in_2076 =
      std::chrono::sys_days{std::chrono::year{2076} / std::chrono::March / 1} + 12h;
  // The length limit is 64 characters with blanks included: 63 spaces and "7" are read, 64 spaces
  // and "7" are not. A number too large is held at 1,000,000,000 s, but a date is not: the one in
  // 4398 gives its full distance, about 75 thousand million seconds. In the two-digit form, 76 is
  // exactly 50 years ahead and stays 2076, while 77 would be 51 and becomes 1977, which is past
  // and gives 0 s.
  const Case cases[] = {
      {"0", 0s},
      {"120", 120s},
      {"007", 7s},
      {" \t7\t ", 7s},
      {"99999999999999999999999999999999", seconds{1'000'000'000}},
      {std::string(64, '9'), seconds{1'000'000'000}},
      {std::string(65, '9'), std::nullopt},
      {std::string(63, ' ') + "7", 7s},
      {std::string(64, ' ') + "7", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"-1", std::nullopt},
      {"+3", std::nullopt},
      {"1.5", std::nullopt},
      {"3 s", std::nullopt},
      {"0x10", std::nullopt},
      {"7 7", std::nullopt},
      {std::string("7\0", 2), std::nullopt},
      // The preferred form; the day name is not checked against the date.
      {"Sun, 01 Mar 2026 12:00:10 GMT", 10s},  // counted from half a second past noon: 9.5 s
      {"Mon, 01 Mar 2026 12:00:10 GMT", 10s},
      {"Sun, 01 Mar 2026 12:00:00 GMT", 0s},
      {"Sat, 28 Feb 2026 23:59:59 GMT", 0s},
      {"Sun, 01 Mar 2026 13:00:00 GMT", 3600s},
      {"Tue, 01 Mar 2076 12:00:00 GMT", std::chrono::ceil<seconds>(in_2076 - kNow)},
      {"Sun, 01 Mar 2026 12:00:60 GMT", 60s},  // a leap second
      // Past the system clock's range in its own unit (2262): counted in seconds.
      {"Sun, 01 Mar 4398 12:00:00 GMT",
       std::chrono::sys_days{std::chrono::year{4398} / std::chrono::March / 1} + 12h -
           std::chrono::sys_days{std::chrono::year{2026} / std::chrono::March / 1} - 12h},
      {"Sun, 30 Feb 2026 12:00:00 GMT", std::nullopt},
      {"Sun, 01 Mar 2026 24:00:00 GMT", std::nullopt},
      {"Sun, 01 Mar 2026 12:60:00 GMT", std::nullopt},
      {"Sun, 01 mar 2026 12:00:10 GMT", std::nullopt},
      {"sun, 01 Mar 2026 12:00:10 GMT", std::nullopt},
      {"Sun, 1 Mar 2026 12:00:10 GMT", std::nullopt},
      {"Sun, 01 Mar 2026 12:00:10 UTC", std::nullopt},
      {"Sun, 01 Mar 2026 12:00:10 GMT+1", std::nullopt},
      {"Sun, 01 Mar 26 12:00:10 GMT", std::nullopt},
      {"Sun 01 Mar 2026 12:00:10 GMT", std::nullopt},
      {"Sunday, 01 Mar 2026 12:00:10 GMT", std::nullopt},
      // The two-digit year form: a year more than 50 years ahead is in the past century.
      {"Sunday, 01-Mar-26 12:01:00 GMT", 60s},
      {"Wednesday, 01-Mar-76 12:00:00 GMT", std::chrono::ceil<seconds>(in_2076 - kNow)},
      {"Monday, 01-Mar-77 12:00:00 GMT", 0s},
      {"Sunday, 06-Nov-94 08:49:37 GMT", 0s},
      {"Sun, 01-Mar-26 12:01:00 GMT", std::nullopt},
      {"Sunday, 01-Mar-2026 12:01:00 GMT", std::nullopt},
      // The C library's form.
      {"Sun Mar  1 12:00:30 2026", 30s},
      {"Sun Mar 01 12:00:30 2026", 30s},
      {"Sun Mar 1 12:00:30 2026", std::nullopt},
      {"Sun Mar  1 12:00:30 2026 GMT", std::nullopt},
      {"Sun Feb 29 12:00:30 2026", std::nullopt},
  };
  for (const Case& c : cases) {
    // The value is printed in quotes so that blanks at its ends, or a value of nothing but blanks,
    // can be seen in a failure.
    EXPECT_EQ(host::retry_after_delay(c.value, kNow), c.delay) << '"' << c.value << '"';
  }
}

}  // namespace
