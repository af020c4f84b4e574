#pragma once

#include <cstdint>
#include <optional>
#include <set>

namespace host {

// Decides which pointer presses on a window's page only activate the window. A window manager
// usually makes the window active before the press that asked for it arrives, so the press is
// told apart by its time: it happened no later than the moment the window became active. Times
// are on the backend's input clock (host/backend.hpp, WindowEvents): 32-bit milliseconds that
// may wrap, the same clock for presses and activations.
class ActivationClick {
 public:
  // `accept_first_click`: the activating click reaches the page as well.
  explicit ActivationClick(bool accept_first_click) : accept_first_click_(accept_first_click) {}

  // The window became active; `at` is the input clock at that moment, when the backend can read
  // it. With none, only a press on an inactive window activates.
  void activated(std::optional<std::uint32_t> at);
  void deactivated();

  // A button went down over the page: true when the press is kept from the page because it
  // only activates the window.
  bool press(bool window_active, unsigned button, std::uint32_t time);
  // A button came up: true when it ends a press kept from the page.
  bool release(unsigned button);

 private:
  bool accept_first_click_;
  std::optional<std::uint32_t> activated_at_;
  std::set<unsigned> held_;
};

}  // namespace host
