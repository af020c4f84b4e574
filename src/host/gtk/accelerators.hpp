#pragma once

#include <string>

#include "host/menu.hpp"

namespace host::gtk {

// A menu shortcut in the form GTK's accelerator parser reads ("<Shift><Control>z", "F11").
// Written without GTK's headers, so the unit tests check it without a display.
inline std::string accelerator_text(const menu::Shortcut& shortcut) {
  std::string out;
  if (shortcut.shift) out += "<Shift>";
  if (shortcut.control) out += "<Control>";
  if (shortcut.option) out += "<Alt>";
  if (shortcut.command) out += "<Super>";
  return out + shortcut.key;
}

}  // namespace host::gtk
