/*
 * Keeps what decides a key press's route: whether the page answers, the urgent press it took, and
 * the press already carried out on its behalf. A taken Quit or Close Window press waits in held_
 * until later input clears it or a report that the page stopped answering turns it into an item to
 * carry out. Key events are ordered by the input clock, while the age of a held press is measured
 * on Clock.
 */
#include "host/key_routing.hpp"

#include <cstdint>

namespace host {
namespace {

// Whether `time` is after `earlier` on the backend's input clock, which wraps.
bool later(std::uint32_t time, std::uint32_t earlier) {
  // The unsigned difference wraps, so time 5 counts as after 0xFFFFFFFE: the difference is 7.
  // Equal times give 0, which is not later.
  return static_cast<std::int32_t>(time - earlier) > 0;
}

}  // namespace

KeyRouting::KeyRouting(const menu::Menu& menu) {
  for (const menu::Submenu& submenu : menu.submenus) {
    for (const menu::Item& item : submenu.items) {
      const bool urgent =
          item.kind == menu::ItemKind::kQuit || item.kind == menu::ItemKind::kCloseWindow;
      if (urgent && item.shortcut) urgent_.emplace_back(*item.shortcut, item.kind);
    }
  }
}

std::optional<menu::ItemKind> KeyRouting::urgent_item(const menu::Shortcut& keys) const {
  for (const auto& [shortcut, item] : urgent_) {
    if (shortcut == keys) return item;
  }
  return std::nullopt;
}

KeyRoute KeyRouting::press(const KeyStroke& key) {
  // A press equal to the one carried out is taken as the page handing it back; dropping it keeps
  // the item from running twice, and the reset limits this to one press.
  if (carried_out_ && *carried_out_ == key) {
    carried_out_.reset();
    return KeyRoute::kDrop;
  }
  if (held_) {
    // The page handed the held press back, or the user pressed another key since.
    if (held_->key == key || later(key.time, held_->key.time)) held_.reset();
  }
  return responsive_ ? KeyRoute::kPageFirst : KeyRoute::kMenuFirst;
}

void KeyRouting::taken_by_page(const KeyStroke& key, Clock::time_point now) {
  if (const auto item = urgent_item(key.keys))
    held_ = Held{.key = key, .item = *item, .taken = now};
}

void KeyRouting::button_pressed() {
  held_.reset();
}

KeyRouting::Change KeyRouting::responsiveness(bool responsive, Clock::time_point now) {
  if (responsive == responsive_) return {};
  responsive_ = responsive;
  Change change{.changed = true};
  if (!responsive && held_) {
    if (now - held_->taken <= kHeldShortcutLife) {
      change.carry_out = held_->item;
      carried_out_ = held_->key;
    }
    held_.reset();
  }
  return change;
}

void KeyRouting::process_ended() {
  responsive_ = true;
  held_.reset();
}

}  // namespace host
