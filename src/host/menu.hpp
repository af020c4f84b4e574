#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/context.hpp"
#include "records/settings.hpp"

// The default application menu as a neutral model that each backend turns into native menus.
namespace host::menu {

// The predefined items; each performs a system action.
enum class ItemKind {
  kSeparator,
  kCopy,
  kCut,
  kPaste,
  kSelectAll,
  kUndo,
  kRedo,
  kMinimize,
  kMaximize,
  kFullScreen,
  kHide,
  kHideOthers,
  kShowAll,
  kCloseWindow,
  kQuit,
  kAbout,
  kServices,
  kBringAllToFront,
};

// A key equivalent: the lower-case key (or a key name such as "F11") with its modifiers.
// `command` is the platform's primary modifier.
struct Shortcut {
  std::string key;
  bool command = false;
  bool shift = false;
  bool option = false;
  bool control = false;

  friend bool operator==(const Shortcut&, const Shortcut&) = default;
};

struct Item {
  ItemKind kind = ItemKind::kSeparator;
  // The shown text: mnemonic markers already removed.
  std::string text;
  std::optional<Shortcut> shortcut;
};

struct Submenu {
  std::string title;
  // Set for the submenus the system is told about ("window", "help").
  std::optional<std::string> id;
  bool enabled = true;
  std::vector<Item> items;
};

struct AboutData {
  std::optional<std::string> name;
  std::optional<std::string> version;
  std::optional<std::string> copyright;
  std::vector<std::string> authors;
};

struct Menu {
  std::vector<Submenu> submenus;
  AboutData about;
};

// Removes mnemonic markers: "&&" shows as "&", any other "&" is dropped.
std::string strip_mnemonics(std::string_view text);

// The shown text of a predefined item; `application_name` is joined into About, Hide and Quit.
std::string item_text(ItemKind kind, std::string_view application_name);

std::optional<Shortcut> default_shortcut(ItemKind kind);

AboutData about_data(const context::PackageInfo& package, const settings::Bundle& bundle);

// The full default menu, item for item, as the desktop with an application menu has it.
Menu default_menu(const context::PackageInfo& package, const settings::Bundle& bundle,
                  std::string_view application_name);

// The same menu as a Linux desktop shows it: the primary modifier is Control, full screen is
// F11, items with no meaning there are left out, and so are empty submenus.
Menu for_linux(Menu menu);

}  // namespace host::menu
