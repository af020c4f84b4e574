/*
 * Checks the text made from menu shortcuts: whichever modifiers are set, they come out as Shift,
 * Control, Alt, Super, followed by the key as given.
 */
#include "host/gtk/accelerators.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using host::menu::Shortcut;

TEST(Accelerators, ModifiersAreWrittenInTheParsersTermsAndInAFixedOrder) {
  struct Case {
    Shortcut shortcut;
    std::string expected;
  };
  // Command is written as Super and option as Alt. The last row sets all four in another order to
  // show that the output order is fixed.
  const std::vector<Case> cases = {
      {{.key = "q"}, "q"},
      {{.key = "F11"}, "F11"},
      {{.key = "w", .control = true}, "<Control>w"},
      {{.key = "z", .shift = true, .control = true}, "<Shift><Control>z"},
      {{.key = "h", .command = true}, "<Super>h"},
      {{.key = "h", .command = true, .option = true}, "<Alt><Super>h"},
      {{.key = "f", .command = true, .control = true}, "<Control><Super>f"},
      {{.key = "x", .command = true, .shift = true, .option = true, .control = true},
       "<Shift><Control><Alt><Super>x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::gtk::accelerator_text(c.shortcut), c.expected) << c.expected;
  }
}

}  // namespace
