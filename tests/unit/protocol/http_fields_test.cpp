/*
 * Pins three parts of header handling: reading a decimal number that must fit in 32 bits, checking
 * names, values and visible text character by character, and finding a header whatever its case.
 * Refused inputs are as much part of the contract as accepted ones.
 */
#include "protocol/http_fields.hpp"

#include <gtest/gtest.h>

namespace {

TEST(DecimalU32, TakesDigitsWithAnOptionalPlus) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> value;
  };
  // The whole text must be digits after at most one plus. 4294967295 is the largest value held;
  // 4294967296 gives nullopt instead of wrapping to 0.
  for (const Case& c : {
           Case{"0", 0u},
           Case{"17", 17u},
           Case{"+17", 17u},
           Case{"007", 7u},
           Case{"4294967295", 4294967295u},
           Case{"4294967296", std::nullopt},
           Case{"99999999999999999999", std::nullopt},
           Case{"-1", std::nullopt},
           Case{"17 ", std::nullopt},
           Case{" 17", std::nullopt},
           Case{"", std::nullopt},
           Case{"+", std::nullopt},
           Case{"++1", std::nullopt},
           Case{"1e3", std::nullopt},
           Case{"0x10", std::nullopt},
       }) {
    EXPECT_EQ(protocol::parse_decimal_u32(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST(HeaderFields, ChecksNamesValuesAndVisibleText) {
  EXPECT_TRUE(protocol::is_header_name("Host-Channel-Id"));
  EXPECT_TRUE(protocol::is_header_name("x!#$%&'*+.^_`|~9"));
  for (const char* name : {"", "a b", "a:b", "a\"b", "é", "a\nb"}) {
    EXPECT_FALSE(protocol::is_header_name(name)) << name;
  }
  EXPECT_TRUE(protocol::is_header_value("a b\tc é"));
  EXPECT_TRUE(protocol::is_header_value(""));
  // A tab passes inside a value, but a line break must not: it would end the header and start
  // another.
  for (const char* value : {"a\nb", "a\rb", "a\x7f", "\x01"}) {
    EXPECT_FALSE(protocol::is_header_value(value));
  }
  EXPECT_TRUE(protocol::is_visible_ascii("~ !\t"));
  EXPECT_FALSE(protocol::is_visible_ascii("é"));
  EXPECT_FALSE(protocol::is_visible_ascii("\x7f"));
}

TEST(HeaderMap, FindsTheFirstValueWhateverTheCase) {
  protocol::HeaderMap headers;
  headers.add("Content-Type", "a/b");
  // Both entries stay, in order and with their own spelling; get returns the earlier one.
  headers.add("content-type", "c/d");
  EXPECT_EQ(headers.get("CONTENT-TYPE"), "a/b");
  EXPECT_EQ(headers.get("Origin"), std::nullopt);
  EXPECT_EQ(headers.entries().size(), 2u);
  EXPECT_EQ(headers.entries()[1].first, "content-type");
}

}  // namespace
