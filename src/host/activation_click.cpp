#include "host/activation_click.hpp"

namespace host {
namespace {

// The input clock counts milliseconds in 32 bits and wraps about every 49 days.
bool not_after(std::uint32_t time, std::uint32_t moment) {
  return static_cast<std::int32_t>(time - moment) <= 0;
}

}  // namespace

void ActivationClick::activated(std::optional<std::uint32_t> at) {
  activated_at_ = at;
}

void ActivationClick::deactivated() {
  activated_at_.reset();
}

bool ActivationClick::press(bool window_active, unsigned button, std::uint32_t time) {
  const bool activating = !window_active || (activated_at_ && not_after(time, *activated_at_));
  // Only the one press that asked for this activation is kept back.
  activated_at_.reset();
  if (accept_first_click_ || !activating) return false;
  held_.insert(button);
  return true;
}

bool ActivationClick::release(unsigned button) {
  return held_.erase(button) != 0;
}

}  // namespace host
