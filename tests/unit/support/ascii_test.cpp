/*
 * Checks the ASCII text helpers by table: lowering, comparing without case, trimming and
 * recognizing token characters. In lowering, comparing and the token checks, bytes past 0x7F count
 * neither as letters nor as token characters, whatever the locale or encoding.
 */
#include "support/ascii.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using namespace std::string_literals;
namespace ascii = support::ascii;

TEST(Ascii, LowersOnlyAsciiLetters) {
  struct Case {
    std::string text;
    std::string lower;
  };
  // The characters @ [ ` { sit just outside the two letter ranges and must stay as they are. The
  // last case needs its s suffix: without it the text would end at the zero byte, and the "B"
  // behind it would go untested.
  for (const Case& c : {
           Case{"", ""},
           Case{"Content-Type", "content-type"},
           Case{"AZaz09@[`{", "azaz09@[`{"},
           // UTF-8 and Latin-1 capitals are bytes past ASCII: left alone.
           Case{"\xC3\x89T\xC9", "\xC3\x89t\xC9"},
           Case{"A\0B"s, "a\0b"s},
       }) {
    EXPECT_EQ(ascii::to_lower(c.text), c.lower) << c.text;
  }
}

TEST(Ascii, ComparesIgnoringAsciiCase) {
  struct Case {
    std::string_view a;
    std::string_view b;
    bool equal;
  };
  for (const Case& c : {
           Case{"", "", true},
           Case{"Attachment", "attachment", true},
           Case{"HOST-INVOKE-KEY", "host-invoke-key", true},
           Case{"attachment", "attachments", false},
           Case{"attachments", "attachment", false},
           Case{"@", "`", false},  // one past 'Z' and one before 'a' are not letters
           Case{"\xC9", "\xE9", false},
       }) {
    // Both orders are tried, so a comparison that stops at the end of one particular argument
    // cannot pass.
    EXPECT_EQ(ascii::equals_ignoring_case(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(ascii::equals_ignoring_case(c.b, c.a), c.equal) << c.b << " / " << c.a;
  }
}

TEST(Ascii, TrimsItsOwnSetOfWhitespace) {
  struct Case {
    std::string_view text;
    std::string_view trimmed;       // all ASCII whitespace
    std::string_view http_trimmed;  // space and tab only
  };
  // The HTTP trim stops at the first byte that is neither space nor tab: "\t\nvalue\n\t" loses its
  // outer tabs but keeps the line breaks.
  for (const Case& c : {
           Case{"", "", ""},
           Case{" \t ", "", ""},
           Case{" \t a b \t ", "a b", "a b"},
           Case{"\r\n\f\vx y\v\f\n\r", "x y", "\r\n\f\vx y\v\f\n\r"},
           Case{"\t\nvalue\n\t", "value", "\nvalue\n"},
           Case{"x", "x", "x"},
       }) {
    EXPECT_EQ(ascii::trim(c.text), c.trimmed) << '"' << c.text << '"';
    EXPECT_EQ(ascii::trim_http_whitespace(c.text), c.http_trimmed) << '"' << c.text << '"';
  }
}

TEST(Ascii, TokensHoldOnlyTokenCharacters) {
  const std::string_view kTokenChars =
      "!#$%&'*+-.^_`|~0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  // Goes through all 256 byte values, including those that are negative where char is signed. Byte
  // 0 is expected to fail, since the view leaves out the literal's terminating zero.
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    EXPECT_EQ(ascii::is_token_char(c), kTokenChars.find(c) != std::string_view::npos) << byte;
  }
  struct Case {
    std::string_view text;
    bool token;
  };
  // The empty text holds no bad character, yet it is not a token.
  for (const Case& c : {
           Case{"Host-Channel-Id", true},
           Case{"x!#$%&'*+.^_`|~9", true},
           Case{"", false},
           Case{"a b", false},
           Case{"a:b", false},
           Case{"a\"b", false},
           Case{"(a)", false},
           Case{"\xC3\xA9", false},
       }) {
    EXPECT_EQ(ascii::is_token(c.text), c.token) << '"' << c.text << '"';
  }
}

}  // namespace
