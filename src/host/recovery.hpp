#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "host/backend.hpp"
#include "support/url.hpp"

namespace host {

// The delay a Retry-After value asks for (delta-seconds or an HTTP-date), in whole seconds from
// `now`, a date in the past being 0; none for a value that is neither. Values longer than any
// valid one are refused unread.
std::optional<std::chrono::seconds> retry_after_delay(std::string_view value,
                                                      std::chrono::system_clock::time_point now);

// Whether a main document's HTTP status says the service is down for a while (502, 503, 504):
// such a page is asked for again, while its own document shows.
bool status_is_retried(unsigned status);

// When a window's page is loaded again by itself: after its web process ended, after the
// engine's network process ended, and after a main-frame load of the page location's origin did
// not bring the page back (a network failure, the engine's internal error, a 502, 503 or 504
// answer). Each waits longer each time it happens again soon: 1 s, doubling, at most 60 s.
class LoadRecovery {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kFirstDelay{1000};
  static constexpr std::chrono::milliseconds kLongestDelay{60000};
  // A web process that lives this long after the reload that followed its predecessor's end
  // counts as well again: the next end reloads at once.
  static constexpr std::chrono::milliseconds kCalm{60000};

  // What is loaded again, and after how long.
  struct Retry {
    support::Url address;
    std::chrono::milliseconds delay;
    // The failed load is not asked for again as it was (a form's submission, say): `address` is
    // the page's last document in its place.
    bool in_place_of_failed = false;
  };

  explicit LoadRecovery(support::Url location) : location_(std::move(location)) {}

  // The web process ended at `now`: how long to wait before the reload.
  std::chrono::milliseconds process_ended(Clock::time_point now);
  // A main-frame load failed: what to load again and when; nothing for a failure that is not
  // retried (a certificate, a policy, a cancelled load, another origin's load). `last_page` is
  // the page's last document of its own, loaded in place of a load that must not be sent again.
  std::optional<Retry> load_failed(const FailedLoad& load, const support::Url& last_page);
  // A main-frame document committed at `address`: a retry for the service's 502, 503 or 504
  // answer (after its Retry-After within the back-off's bounds); any other document stops
  // retries. `now` is the time a Retry-After date is counted from.
  std::optional<Retry> document_committed(std::string_view address,
                                          const DocumentResponse& response,
                                          const support::Url& last_page,
                                          std::chrono::system_clock::time_point now);
  // The network became available: true when a load that failed for a network reason waits to
  // be tried again, which then goes at once. A service's answer waits on: the network was there.
  bool network_available() const { return retrying_ && waits_for_network_; }
  // The engine's network process ended at `now`. A document already shown keeps a broken
  // storage (its IndexedDB refuses to open, its localStorage forgets), so it is loaded again:
  // how long to wait first, with the same back-off as a web process's end; nothing when no page
  // document is shown (a load waiting to commit goes through the new process).
  std::optional<std::chrono::milliseconds> network_process_ended(Clock::time_point now,
                                                                 bool page_shown);

 private:
  // The address to load again for a load of `address` with `method`.
  std::optional<Retry> retry(std::string_view address, std::string_view method,
                             const support::Url& last_page,
                             std::optional<std::chrono::seconds> asked_delay);
  void stop();

  // The reloads after a process's ends: at once, then longer while it keeps ending soon after.
  struct ReloadBackOff {
    std::optional<Clock::time_point> last_reload;
    std::chrono::milliseconds delay{0};
    // The process ended at `now`: how long to wait before the reload.
    std::chrono::milliseconds after_end(Clock::time_point now);
  };

  support::Url location_;
  // Each process backs off on its own: one's ends do not make the other's reload wait.
  ReloadBackOff web_process_;
  ReloadBackOff network_process_;
  bool retrying_ = false;
  bool waits_for_network_ = false;
  std::chrono::milliseconds retry_delay_{0};
};

}  // namespace host
