#include "host/recovery.hpp"

#include <algorithm>

namespace host {
namespace {

std::chrono::milliseconds next_delay(std::chrono::milliseconds delay) {
  return delay.count() == 0 ? LoadRecovery::kFirstDelay
                            : std::min(delay * 2, LoadRecovery::kLongestDelay);
}

}  // namespace

std::chrono::milliseconds LoadRecovery::process_ended(Clock::time_point now) {
  const bool again_soon = last_reload_ && now - *last_reload_ < kCalm;
  reload_delay_ = again_soon ? next_delay(reload_delay_) : std::chrono::milliseconds{0};
  last_reload_ = now + reload_delay_;
  return reload_delay_;
}

std::optional<std::chrono::milliseconds> LoadRecovery::load_failed(LoadFailure kind) {
  switch (kind) {
    case LoadFailure::kNetwork:
      retry_delay_ = retrying_ ? next_delay(retry_delay_) : kFirstDelay;
      retrying_ = true;
      return retry_delay_;
    case LoadFailure::kCancelled:
      // Another load took its place: what waits, waits on.
      return std::nullopt;
    case LoadFailure::kCertificate:
    case LoadFailure::kPolicy:
    case LoadFailure::kOther:
      break;
  }
  retrying_ = false;
  retry_delay_ = std::chrono::milliseconds{0};
  return std::nullopt;
}

std::optional<std::chrono::milliseconds> LoadRecovery::network_process_ended(Clock::time_point now,
                                                                             bool page_shown) {
  if (!page_shown) return std::nullopt;
  const bool again_soon = last_network_reload_ && now - *last_network_reload_ < kCalm;
  network_reload_delay_ =
      again_soon ? next_delay(network_reload_delay_) : std::chrono::milliseconds{0};
  last_network_reload_ = now + network_reload_delay_;
  return network_reload_delay_;
}

void LoadRecovery::committed() {
  retrying_ = false;
  retry_delay_ = std::chrono::milliseconds{0};
}

}  // namespace host
