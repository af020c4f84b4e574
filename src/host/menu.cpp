/*
 * Builds the default menu from one table of predefined items and adapts it for Linux. default_menu
 * lists each submenu by item kind, and the table supplies the text and shortcut for every kind,
 * with the application name joined in where needed. for_linux then works on the finished menu: it
 * filters the items, remaps their shortcuts, tidies the separators and drops submenus left empty,
 * in that order, because each step depends on what the one before it left.
 */
#include "host/menu.hpp"

#include <algorithm>

#include "support/ascii.hpp"

namespace host::menu {
namespace {

struct KindInfo {
  ItemKind kind;
  std::string_view text;
  std::optional<Shortcut> shortcut;
};

// The command modifier is always set, so callers name only the extra ones.
Shortcut command_key(std::string key, bool shift = false, bool option = false,
                     bool control = false) {
  return Shortcut{std::move(key), true, shift, option, control};
}

// Built on first use and kept for the rest of the program, so references into it stay valid. Each
// ItemKind needs a row here, since info() looks kinds up without checking for a miss.
const std::vector<KindInfo>& kinds() {
  static const std::vector<KindInfo> table = {
      {ItemKind::kSeparator, "", std::nullopt},
      {ItemKind::kCopy, "&Copy", command_key("c")},
      {ItemKind::kCut, "Cu&t", command_key("x")},
      {ItemKind::kPaste, "&Paste", command_key("v")},
      {ItemKind::kSelectAll, "Select &All", command_key("a")},
      {ItemKind::kUndo, "Undo", command_key("z")},
      {ItemKind::kRedo, "Redo", command_key("z", true)},
      {ItemKind::kMinimize, "&Minimize", command_key("m")},
      {ItemKind::kMaximize, "Zoom", std::nullopt},
      {ItemKind::kFullScreen, "Toggle Full Screen", command_key("f", false, false, true)},
      {ItemKind::kHide, "Hide ", command_key("h")},
      {ItemKind::kHideOthers, "Hide Others", command_key("h", false, true)},
      {ItemKind::kShowAll, "Show All", std::nullopt},
      {ItemKind::kCloseWindow, "C&lose Window", command_key("w")},
      {ItemKind::kQuit, "Quit ", command_key("q")},
      {ItemKind::kAbout, "About ", std::nullopt},
      {ItemKind::kServices, "Services", std::nullopt},
      {ItemKind::kBringAllToFront, "Bring All to Front", std::nullopt},
  };
  return table;
}

const KindInfo& info(ItemKind kind) {
  // The result of find is dereferenced unchecked: a kind with no row would read past the end of
  // the table.
  return *std::ranges::find(kinds(), kind, &KindInfo::kind);
}

// These are the kinds whose table text ends in a space, ready for the name to follow; the two
// lists have to change together.
bool takes_application_name(ItemKind kind) {
  return kind == ItemKind::kHide || kind == ItemKind::kQuit || kind == ItemKind::kAbout;
}

Item item(ItemKind kind, std::string_view application_name) {
  return Item{kind, item_text(kind, application_name), default_shortcut(kind)};
}

// Items a Linux desktop has no use for: they hide applications or belong to the system.
bool has_linux_meaning(ItemKind kind) {
  return kind != ItemKind::kServices && kind != ItemKind::kHide && kind != ItemKind::kHideOthers &&
         kind != ItemKind::kShowAll;
}

std::optional<Shortcut> linux_shortcut(ItemKind kind, const std::optional<Shortcut>& shortcut) {
  if (!shortcut) return std::nullopt;
  // Full screen has both command and control by default, which the mapping below would merge into
  // plain Control+F, so it gets its own key.
  if (kind == ItemKind::kFullScreen) return Shortcut{.key = "F11"};
  Shortcut mapped = *shortcut;
  // Command becomes Control and the other modifiers stay: Redo goes from Command+Shift+Z to
  // Control+Shift+Z.
  mapped.control = shortcut->control || shortcut->command;
  mapped.command = false;
  return mapped;
}

// Separators only between items: none at either end, never two in a row.
std::vector<Item> tidy_separators(std::vector<Item> items) {
  std::vector<Item> out;
  for (Item& current : items) {
    const bool separator = current.kind == ItemKind::kSeparator;
    // Dropping a separator at the start or after another one collapses runs. The application
    // submenu without its system items is About, three separators, Quit, and comes out as About,
    // one separator, Quit.
    if (separator && (out.empty() || out.back().kind == ItemKind::kSeparator)) continue;
    out.push_back(std::move(current));
  }
  // One pop is enough, since the loop never leaves two separators in a row.
  if (!out.empty() && out.back().kind == ItemKind::kSeparator) out.pop_back();
  return out;
}

}  // namespace

std::string strip_mnemonics(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == '&') {
      out += '&';
      // Skips the second half of the pair, so it is not read as a marker itself: "&&&A" gives
      // "&A". A lone "&" at the end of the text is dropped.
      ++i;
    }
  }
  return out;
}

std::string item_text(ItemKind kind, std::string_view application_name) {
  std::string text(info(kind).text);
  if (takes_application_name(kind)) {
    // With an empty application name the trim removes the trailing space, so "Quit " is shown as
    // "Quit".
    text = support::ascii::trim(text + std::string(application_name));
  }
  return strip_mnemonics(text);
}

std::optional<Shortcut> default_shortcut(ItemKind kind) {
  return info(kind).shortcut;
}

AboutData about_data(const context::PackageInfo& package, const settings::Bundle& bundle) {
  AboutData about;
  about.name = package.name;
  about.version = package.version.to_string();
  about.copyright = bundle.copyright;
  // The publisher becomes the only author; without one the list stays empty.
  if (bundle.publisher) about.authors.push_back(*bundle.publisher);
  return about;
}

Menu default_menu(const context::PackageInfo& package, const settings::Bundle& bundle,
                  std::string_view application_name) {
  const auto items = [application_name](std::initializer_list<ItemKind> list) {
    std::vector<Item> out;
    for (ItemKind kind : list) out.push_back(item(kind, application_name));
    return out;
  };
  using enum ItemKind;
  Menu menu;
  menu.about = about_data(package, bundle);
  menu.submenus = {
      Submenu{.title = package.name,
              .items = items({kAbout, kSeparator, kServices, kSeparator, kHide, kHideOthers,
                              kSeparator, kQuit})},
      Submenu{.title = "File", .items = items({kCloseWindow})},
      Submenu{.title = "Edit",
              .items = items({kUndo, kRedo, kSeparator, kCut, kCopy, kPaste, kSelectAll})},
      Submenu{.title = "View", .items = items({kFullScreen})},
      Submenu{.title = "Window",
              .id = "window",
              .items = items({kMinimize, kMaximize, kSeparator, kCloseWindow})},
      Submenu{.title = "Help", .id = "help"},
  };
  return menu;
}

Menu for_linux(Menu menu) {
  std::vector<Submenu> kept;
  for (Submenu& submenu : menu.submenus) {
    std::vector<Item> items;
    for (Item& entry : submenu.items) {
      // Filtered before the separators are tidied, because removing items is what leaves
      // separators side by side.
      if (!has_linux_meaning(entry.kind)) continue;
      entry.shortcut = linux_shortcut(entry.kind, entry.shortcut);
      items.push_back(std::move(entry));
    }
    submenu.items = tidy_separators(std::move(items));
    // Help has no items in the default menu, so it is dropped here.
    if (!submenu.items.empty()) kept.push_back(std::move(submenu));
  }
  menu.submenus = std::move(kept);
  return menu;
}

}  // namespace host::menu
