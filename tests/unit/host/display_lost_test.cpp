/*
 * Checks that the message about a lost display stays on one line of limited length, with ordinary
 * names, a name holding a line break and a very long one.
 */
#include "host/display_lost.hpp"

#include <gtest/gtest.h>

#include <string>

#include "host/loop_fault.hpp"

namespace {

TEST(DisplayLost, TheLineNamesTheDisplayOnOneBoundedLine) {
  struct Case {
    const char* what;
    std::string display;
    std::string line;
  };
  const std::string prefix = "Tessaline: lost the connection to the display ";
  const Case cases[] = {
      {"a local display", ":99", prefix + ":99; ending"},
      {"a screen on another host", "desk.example:1.0", prefix + "desk.example:1.0; ending"},
      {"a line break cannot start a line of its own", ":1\nTessaline: forged",
       prefix + ":1\\nTessaline: forged; ending"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::display_lost_line(c.display), c.line) << c.what;
  }
  const std::string line = host::display_lost_line(std::string(100000, 'x'));
  // The 64 is slack for what follows the shortened name, such as the eight characters of ";
  // ending".
  EXPECT_LE(line.size(), prefix.size() + host::kShownFaultBytes + 64) << "a long name is cut";
  // The ending must survive, so the name is cut, not the finished line.
  EXPECT_TRUE(line.ends_with("; ending"));
}

}  // namespace
