#pragma once

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include "host/backend.hpp"
#include "host/menu.hpp"

namespace host {

// Decides, per window, who sees a key press first: the page, while its web process answers,
// so that a page may keep a shortcut to itself; the menu's shortcuts, while the engine reports
// that it does not, since the engine hands a key back only once the page has answered. A Quit
// or Close Window press the page took and still holds when that report comes is carried out
// then, if it was the user's last input and is recent: a user who pressed it once and waits
// sees it happen, and a shortcut the page consumed long ago is not.
class KeyRouting {
 public:
  using Clock = std::chrono::steady_clock;
  // The engine reports a page that has not answered for about three seconds.
  static constexpr std::chrono::seconds kHeldShortcutLife{10};

  // Quit and Close Window are looked up in `menu`, the menu the window shows.
  explicit KeyRouting(const menu::Menu& menu);

  // A key press reached the window.
  KeyRoute press(const KeyStroke& key);
  // The page took a press sent to it; the engine holds it until the page answers.
  void taken_by_page(const KeyStroke& key, Clock::time_point now);
  // A pointer button went down over the page: a shortcut held before is not the last input.
  void button_pressed();

  // What a responsiveness report changes.
  struct Change {
    // The report differs from the state known before.
    bool changed = false;
    // The menu item to carry out now: the held Quit or Close Window.
    std::optional<menu::ItemKind> carry_out;
  };
  Change responsiveness(bool responsive, Clock::time_point now);
  // The web process ended; the next one starts out answering, and holds no key.
  void process_ended();

  bool page_responsive() const { return responsive_; }

 private:
  struct Held {
    KeyStroke key;
    menu::ItemKind item;
    Clock::time_point taken;
  };

  std::optional<menu::ItemKind> urgent_item(const menu::Shortcut& keys) const;

  // The shortcuts of the items carried out from a hung page.
  std::vector<std::pair<menu::Shortcut, menu::ItemKind>> urgent_;
  bool responsive_ = true;
  std::optional<Held> held_;
  // Carried out while the page held it: the page may still hand it back.
  std::optional<KeyStroke> carried_out_;
};

}  // namespace host
