#include "host/appearance_tracker.hpp"

namespace host {

// Each step records its own state before it asks for an action: an action may call back in.

using Kind = AppearanceTracker::Action::Kind;

void AppearanceTracker::bus_available() {
  if (state_ != State::kWaitingForBus) return;
  read(kReadOne, State::kReading);
}

void AppearanceTracker::bus_unavailable() {
  if (state_ != State::kWaitingForBus) return;
  state_ = State::kIdle;
  settle();
}

void AppearanceTracker::read_answered(web_policy::ColorScheme scheme) {
  if (state_ != State::kReading && state_ != State::kReadingLegacy) return;
  state_ = State::kIdle;
  // An answer after the settle time still applies.
  apply(scheme);
  settle();
}

void AppearanceTracker::read_failed(ReadFailure failure) {
  if (state_ != State::kReading && state_ != State::kReadingLegacy) return;
  // A portal older than `ReadOne` has only `Read`; tried once.
  if (state_ == State::kReading && failure == ReadFailure::kUnknownMethod) {
    read(kLegacyRead, State::kReadingLegacy);
    return;
  }
  state_ = State::kIdle;
  settle();  // no portal, or no answer in time
}

void AppearanceTracker::settle_timeout() {
  if (!timer_running_) return;
  timer_running_ = false;
  settle();
}

void AppearanceTracker::portal_changed(web_policy::ColorScheme scheme) {
  // A change before the first read settled is still a change from what the window shows.
  settle();
  apply(scheme);
}

void AppearanceTracker::toolkit_changed() {
  if (settled_) report();
}

void AppearanceTracker::read(std::string_view method, State reading) {
  state_ = reading;
  perform_(Action{.kind = Kind::kRead, .method = method});
  if (!settled_ && !timer_running_) {
    timer_running_ = true;
    perform_(Action{.kind = Kind::kStartSettleTimer});
  }
}

void AppearanceTracker::apply(web_policy::ColorScheme scheme) {
  desktop_ = scheme;
  if (const std::optional<bool> dark = web_policy::prefer_dark_override(desktop_)) {
    overridden_ = true;
    perform_(Action{.kind = Kind::kSetChromeVariant, .dark = *dark});
  } else if (overridden_) {
    overridden_ = false;
    perform_(Action{.kind = Kind::kResetChromeVariant});
  }
  if (settled_) report();
}

void AppearanceTracker::settle() {
  if (timer_running_) {
    timer_running_ = false;
    perform_(Action{.kind = Kind::kStopSettleTimer});
  }
  if (settled_) return;
  settled_ = true;
  report();
}

void AppearanceTracker::report() {
  perform_(Action{.kind = Kind::kReport, .desktop = desktop_});
}

}  // namespace host
