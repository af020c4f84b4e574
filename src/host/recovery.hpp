#pragma once

#include <chrono>
#include <optional>

#include "host/backend.hpp"

namespace host {

// When a window's page is loaded again by itself: after its web process ended, after the
// engine's network process ended, and after a load the runtime started failed for a network
// reason. Each waits longer each time it happens again soon: 1 s, doubling, at most 60 s.
class LoadRecovery {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kFirstDelay{1000};
  static constexpr std::chrono::milliseconds kLongestDelay{60000};
  // A web process that lives this long after the reload that followed its predecessor's end
  // counts as well again: the next end reloads at once.
  static constexpr std::chrono::milliseconds kCalm{60000};

  // The web process ended at `now`: how long to wait before the reload.
  std::chrono::milliseconds process_ended(Clock::time_point now);
  // The load the runtime started failed: how long to wait before trying it again; nothing for a
  // failure that is not retried (a certificate, a policy, a cancelled load).
  std::optional<std::chrono::milliseconds> load_failed(LoadFailure kind);
  // The network became available: true when a failed load waits to be tried again, which then
  // goes at once.
  bool network_available() const { return retrying_; }
  // A document committed: failed loads are no longer tried again.
  void committed();
  // The engine's network process ended at `now`. A document already shown keeps a broken
  // storage (its IndexedDB refuses to open, its localStorage forgets), so it is loaded again:
  // how long to wait first, with the same back-off as a web process's end; nothing when no page
  // document is shown (a load waiting to commit goes through the new process).
  std::optional<std::chrono::milliseconds> network_process_ended(Clock::time_point now,
                                                                 bool page_shown);

 private:
  std::optional<Clock::time_point> last_reload_;
  std::chrono::milliseconds reload_delay_{0};
  bool retrying_ = false;
  std::chrono::milliseconds retry_delay_{0};
  std::optional<Clock::time_point> last_network_reload_;
  std::chrono::milliseconds network_reload_delay_{0};
};

}  // namespace host
