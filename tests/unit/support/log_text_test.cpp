#include "support/log_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using support::LogEscape;

struct Case {
  LogEscape style;
  std::string text;
  std::size_t max_bytes;
  std::string shown;
  std::size_t shown_bytes;
};

TEST(EscapeForLog, EscapesEachStyleAndCutsOnlyBetweenWholeEscapes) {
  constexpr std::size_t kAll = std::string::npos;
  const std::string r = "\xEF\xBF\xBD";
  const std::vector<Case> cases = {
      // Bytes: printable ASCII stays, quote and backslash take a backslash, the rest is \xNN.
      {LogEscape::kBytes, "a \"q\" \\ ~", kAll, "a \\\"q\\\" \\\\ ~", 9},
      {LogEscape::kBytes, std::string("\n\r\t\0\x1b\x7f", 6), kAll,
       "\\x0a\\x0d\\x09\\x00\\x1b\\x7f", 6},
      {LogEscape::kBytes, "\xC3\xA9\xFF", kAll, "\\xc3\\xa9\\xff", 3},
      {LogEscape::kBytes, "ab\n", 5, "ab", 2},
      {LogEscape::kBytes, "ab\n", 6, "ab\\x0a", 3},
      {LogEscape::kBytes, "\"x", 1, "", 0},
      // Characters: controls named or escaped, quotes stay, UTF-8 kept or replaced.
      {LogEscape::kCharacters, "a\tb\nc\rd\\e\"f", kAll, "a\\tb\\nc\\rd\\\\e\"f", 11},
      {LogEscape::kCharacters, std::string("\0\x1b\x7f", 3), kAll, "\\x00\\x1b\\x7f", 3},
      {LogEscape::kCharacters, "\xC2\x80\xC2\x9B\xC2\xA0\xC3\xA9", kAll,
       "\\u0080\\u009b\xC2\xA0\xC3\xA9", 8},
      {LogEscape::kCharacters, "caf\xE9!", kAll, "caf" + r + "!", 5},
      {LogEscape::kCharacters, "\xF0\x9F\x98", kAll, r, 3},  // one subpart, one replacement
      {LogEscape::kCharacters, "a\xC3\xA9", 2, "a", 1},      // not inside a character
      {LogEscape::kCharacters, "\n\n", 3, "\\n", 1},         // not inside an escape
      {LogEscape::kCharacters, "\xFF", 2, "", 0},            // the replacement counts whole
      {LogEscape::kCharacters, "\xF0\x9F\x98\x80z", 4, "\xF0\x9F\x98\x80", 4},
      {LogEscape::kCharacters, "", 0, "", 0},
  };
  for (const Case& c : cases) {
    const support::EscapedText escaped = support::escape_for_log(c.text, c.style, c.max_bytes);
    EXPECT_EQ(escaped.text, c.shown) << c.text;
    EXPECT_EQ(escaped.shown_bytes, c.shown_bytes) << c.text;
  }
}

}  // namespace
