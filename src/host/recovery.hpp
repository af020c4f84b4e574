#pragma once

#include <chrono>
#include <optional>

#include "host/backend.hpp"

namespace host {

// When a window's page is loaded again by itself: after its web process ended, and after a load
// the runtime started failed for a network reason. Both wait longer each time it happens again
// soon: 1 s, doubling, at most 60 s.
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

 private:
  std::optional<Clock::time_point> last_reload_;
  std::chrono::milliseconds reload_delay_{0};
  bool retrying_ = false;
  std::chrono::milliseconds retry_delay_{0};
};

}  // namespace host
