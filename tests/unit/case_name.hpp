#pragma once

#include <string>
#include <string_view>

namespace unit {

// A parameterised case's name for the test runner, made from the sentence that says what the
// case is: its words capitalised and run together, everything but ASCII letters and digits left
// out ("a held Quit, once" gives "AHeldQuitOnce"), so a failure names its case and one case can
// be picked with --gtest_filter. The runner refuses a suite whose names repeat.
inline std::string case_name(std::string_view what) {
  std::string name;
  bool word_start = true;
  for (const char c : what) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit) {
      // An apostrophe is inside a word ("menu's" gives "Menus").
      if (c != '\'') word_start = true;
      continue;
    }
    name += word_start && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    word_start = false;
  }
  return name;
}

}  // namespace unit
