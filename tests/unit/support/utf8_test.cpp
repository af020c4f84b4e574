#include "support/utf8.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Utf8, ReplacesEachMaximalInvalidSubpart) {
  struct Case {
    std::string bytes;
    std::string lossy;
  };
  const std::string r = "\xEF\xBF\xBD";
  for (const Case& c : {
           Case{"plain", "plain"},
           Case{"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
           Case{"a\xFF"
                "b",
                "a" + r + "b"},
           Case{"\xC0\xAF", r + r},                  // overlong lead bytes
           Case{"\xE2\x82", r},                      // truncated at the end
           Case{"\xE2\x82z", r + "z"},               // truncated before ASCII
           Case{"\xED\xA0\x80", r + r + r},          // a surrogate
           Case{"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
           Case{"\xF0\x9F\x98", r},                  // one subpart, one replacement
           Case{"\x80\x80", r + r},
           // Around and across the eight-byte runs of ASCII.
           Case{"0123456789abcdef\xFF", "0123456789abcdef" + r},
           Case{"abcdefg\xE2\x82\xACxyz12345", "abcdefg\xE2\x82\xACxyz12345"},
           Case{"abcdefgh\xE2\x82", "abcdefgh" + r},
           Case{"\x80"
                "abcdefghijklmnop",
                r + "abcdefghijklmnop"},
       }) {
    EXPECT_EQ(support::utf8_lossy(c.bytes), c.lossy);
    EXPECT_EQ(support::is_valid_utf8(c.bytes), c.bytes == c.lossy);
  }
}

}  // namespace

namespace {

// The count a port message's copy is checked against: the engine's UTF-8 form of a text with an
// unpaired surrogate stops before it, so it stands for fewer units than the text has.
TEST(Utf8, CountsTheUtf16UnitsItStandsFor) {
  struct Case {
    std::string utf8;
    std::size_t units;
  };
  for (const Case& c : {
           Case{"", 0},
           Case{"plain ascii text, longer than one word", 38},
           Case{"\xC3\xA9", 1},          // U+00E9
           Case{"\xE2\x82\xAC", 1},      // U+20AC
           Case{"\xEF\xBF\xBF", 1},      // U+FFFF
           Case{"\xF0\x9F\x98\x80", 2},  // U+1F600, a surrogate pair
           Case{"\xF4\x8F\xBF\xBF", 2},  // U+10FFFF
           Case{"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z", 6},
       }) {
    EXPECT_EQ(support::utf16_length_of(c.utf8), c.units) << c.utf8;
  }
}

}  // namespace
