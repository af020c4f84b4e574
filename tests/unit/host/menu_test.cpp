/*
 * Checks the menu model as plain data. The tests of whole menus start from program_menu, which
 * feeds the program's own context to default_menu, and for_linux then rewrites that same menu.
 * Submenus are flattened by shown, with shortcut_text for the shortcuts, so that a whole list of
 * items is compared at once, order included. The remaining tests call strip_mnemonics, item_text
 * and about_data directly with small inputs.
 */
#include "host/menu.hpp"

#include <gtest/gtest.h>

namespace {

using host::menu::ItemKind;
using host::menu::Shortcut;

// A menu item reduced to two strings. The defaulted comparison covers both, so a wrong shortcut
// fails a test just as a wrong text does.
struct Shown {
  std::string text;
  std::string shortcut;  // empty: no shortcut
  friend bool operator==(const Shown&, const Shown&) = default;
};

// GoogleTest finds this operator through the namespace of Shown and uses it to print a failed
// comparison, for example "Copy" [Command+c], instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Shown& shown) {
  return out << '"' << shown.text << "\" [" << shown.shortcut << ']';
}

// The model's own terms, modifiers in a fixed order: "Command+Shift+z", "F11".
std::string shortcut_text(const Shortcut& shortcut) {
  std::string out;
  if (shortcut.command) out += "Command+";
  if (shortcut.shift) out += "Shift+";
  if (shortcut.option) out += "Option+";
  // Control is appended last, so Redo on Linux is expected as "Shift+Control+z", not
  // "Control+Shift+z".
  if (shortcut.control) out += "Control+";
  return out + shortcut.key;
}

std::vector<Shown> shown(const host::menu::Submenu& submenu) {
  std::vector<Shown> out;
  for (const auto& item : submenu.items) {
    // A separator is compared as a row of its own, so one that is missing, doubled or misplaced
    // fails the test.
    if (item.kind == ItemKind::kSeparator) {
      out.push_back({"---", ""});
    } else {
      // The shortcut is optional and is dereferenced only when present; an item without one gets
      // the empty string.
      out.push_back({item.text, item.shortcut ? shortcut_text(*item.shortcut) : ""});
    }
  }
  return out;
}

// Only the application name is chosen by the test. Package and bundle settings come from
// build_context, so a change there can change what the tests below see.
host::menu::Menu program_menu(std::string_view application_name) {
  const context::Context context = context::build_context();
  return host::menu::default_menu(context.package, context.settings.bundle, application_name);
}

// Read from the left, "&&" becomes one "&" and a single "&" is dropped. So "&&&" is a pair and a
// leftover marker, giving "&", and "A & B" keeps both spaces around the dropped marker.
TEST(Menu, MnemonicMarkersAreRemoved) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"&Copy", "Copy"},   {"Cu&t", "Cut"},   {"C&lose Window", "Close Window"},
      {"A && B", "A & B"}, {"A & B", "A  B"}, {"&&&", "&"},
      {"end&", "end"},     {"&&&&x", "&&x"},  {"plain", "plain"},
  };
  for (const auto& [marked, expected] : cases) {
    EXPECT_EQ(host::menu::strip_mnemonics(marked), expected) << marked;
  }
}

// The verb, one space and the name are joined before trimming. An empty name therefore leaves
// "About" with no trailing space, while "  Tessaline  " loses its trailing spaces but keeps three
// inside: the joining one and its own two.
TEST(Menu, TheApplicationNameIsJoinedTrimmedAndStripped) {
  struct Case {
    std::string name;
    std::string about, hide, quit;
  };
  const std::vector<Case> cases = {
      {"Tessaline", "About Tessaline", "Hide Tessaline", "Quit Tessaline"},
      {"", "About", "Hide", "Quit"},
      {"  Tessaline  ", "About   Tessaline", "Hide   Tessaline", "Quit   Tessaline"},
      {"Salt && Pepper", "About Salt & Pepper", "Hide Salt & Pepper", "Quit Salt & Pepper"},
      {"R&D", "About RD", "Hide RD", "Quit RD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::menu::item_text(ItemKind::kAbout, c.name), c.about) << c.name;
    EXPECT_EQ(host::menu::item_text(ItemKind::kHide, c.name), c.hide) << c.name;
    EXPECT_EQ(host::menu::item_text(ItemKind::kQuit, c.name), c.quit) << c.name;
  }
}

TEST(Menu, TheDefaultMenuHasEverySubmenuAndItemInOrder) {
  const auto menu = program_menu("Tessaline");
  std::vector<std::string> titles;
  for (const auto& submenu : menu.submenus) titles.push_back(submenu.title);
  // This order also fixes the indices used below: 0 is the application's submenu, 2 Edit, 3 View
  // and 4 Window.
  EXPECT_EQ(titles,
            (std::vector<std::string>{"Tessaline", "File", "Edit", "View", "Window", "Help"}));
  EXPECT_EQ(shown(menu.submenus[0]), (std::vector<Shown>{{"About Tessaline", ""},
                                                         {"---", ""},
                                                         {"Services", ""},
                                                         {"---", ""},
                                                         {"Hide Tessaline", "Command+h"},
                                                         {"Hide Others", "Command+Option+h"},
                                                         {"---", ""},
                                                         {"Quit Tessaline", "Command+q"}}));
  EXPECT_EQ(shown(menu.submenus[2]), (std::vector<Shown>{{"Undo", "Command+z"},
                                                         {"Redo", "Command+Shift+z"},
                                                         {"---", ""},
                                                         {"Cut", "Command+x"},
                                                         {"Copy", "Command+c"},
                                                         {"Paste", "Command+v"},
                                                         {"Select All", "Command+a"}}));
  EXPECT_EQ(shown(menu.submenus[3]),
            (std::vector<Shown>{{"Toggle Full Screen", "Command+Control+f"}}));
  EXPECT_EQ(
      shown(menu.submenus[4]),
      (std::vector<Shown>{
          {"Minimize", "Command+m"}, {"Zoom", ""}, {"---", ""}, {"Close Window", "Command+w"}}));
  // The ids are lower case and separate from the titles "Window" and "Help". Help is kept here
  // although it has no items.
  EXPECT_EQ(menu.submenus[4].id, "window");
  EXPECT_EQ(menu.submenus[5].id, "help");
  EXPECT_TRUE(menu.submenus[5].items.empty());
}

TEST(Menu, OnLinuxControlReplacesCommandAndItemsWithoutMeaningGo) {
  const auto menu = host::menu::for_linux(program_menu("Tessaline"));
  std::vector<std::string> titles;
  for (const auto& submenu : menu.submenus) titles.push_back(submenu.title);
  // Help, empty in the default menu, is gone; the other submenus keep their order and indices.
  EXPECT_EQ(titles, (std::vector<std::string>{"Tessaline", "File", "Edit", "View", "Window"}));
  // Services and both Hide items go, and the three separators that stood between the items come
  // down to one.
  EXPECT_EQ(
      shown(menu.submenus[0]),
      (std::vector<Shown>{{"About Tessaline", ""}, {"---", ""}, {"Quit Tessaline", "Control+q"}}));
  EXPECT_EQ(shown(menu.submenus[1]), (std::vector<Shown>{{"Close Window", "Control+w"}}));
  EXPECT_EQ(shown(menu.submenus[2]), (std::vector<Shown>{{"Undo", "Control+z"},
                                                         {"Redo", "Shift+Control+z"},
                                                         {"---", ""},
                                                         {"Cut", "Control+x"},
                                                         {"Copy", "Control+c"},
                                                         {"Paste", "Control+v"},
                                                         {"Select All", "Control+a"}}));
  // Replacing Command by Control in Command+Control+f would leave just Control+f; this item gets a
  // different key instead, with no modifier.
  EXPECT_EQ(shown(menu.submenus[3]), (std::vector<Shown>{{"Toggle Full Screen", "F11"}}));
  EXPECT_EQ(
      shown(menu.submenus[4]),
      (std::vector<Shown>{
          {"Minimize", "Control+m"}, {"Zoom", ""}, {"---", ""}, {"Close Window", "Control+w"}}));
}

TEST(Menu, AboutDataComesFromThePackage) {
  const auto menu = program_menu("Tessaline");
  EXPECT_EQ(menu.about.name, "Tessaline");
  EXPECT_EQ(menu.about.version, "0.1.0");
  EXPECT_EQ(menu.about.copyright, std::nullopt);
  EXPECT_TRUE(menu.about.authors.empty());

  // A second context is built so that its bundle settings can be changed before about_data reads
  // them. The publisher then becomes the single author.
  context::Context context = context::build_context();
  context.settings.bundle.copyright = "Copyright holder";
  context.settings.bundle.publisher = "Publisher";
  const auto about = host::menu::about_data(context.package, context.settings.bundle);
  EXPECT_EQ(about.copyright, "Copyright holder");
  EXPECT_EQ(about.authors, std::vector<std::string>{"Publisher"});
}

}  // namespace
