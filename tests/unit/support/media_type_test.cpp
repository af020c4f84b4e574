/*
 * Checks the media type parser twice over: once for the parts it returns, once for which texts it
 * accepts. Parameters come back as a list of name and value pairs in the order written.
 */
#include "support/media_type.hpp"

#include <gtest/gtest.h>

namespace {

TEST(MediaType, ParsesTypeSubtypeAndParameters) {
  const auto media =
      support::parse_media_type(" Application/JSON ; Charset=\"utf-8\";q=1 ").value();
  // Type, subtype and parameter names come out in lower case, and quotes and escapes are gone from
  // the values: "a\"b" in quotes becomes the three characters a"b.
  EXPECT_EQ(media.essence(), "application/json");
  ASSERT_EQ(media.parameters.size(), 2u);
  EXPECT_EQ(media.parameters[0], (std::pair<std::string, std::string>{"charset", "utf-8"}));
  EXPECT_EQ(media.parameters[1], (std::pair<std::string, std::string>{"q", "1"}));
  EXPECT_EQ(support::parse_media_type(R"(text/plain; x="a\"b")").value().parameters[0].second,
            "a\"b");
}

TEST(MediaType, AcceptsAndRefusesByTheHttpGrammar) {
  struct Case {
    const char* text;
    bool valid;
  };
  // Empty parameters are allowed, so a trailing or doubled semicolon passes. A parameter once
  // begun needs a name, an equals sign and a value, and whitespace may surround the semicolon but
  // not split a token.
  for (const Case& c : {
           Case{"application/octet-stream", true},
           Case{"application/json;", true},
           Case{"application/json;;charset=utf-8", true},
           Case{"a/b\t;\tc=d", true},
           Case{"vnd.x+json/y-z", true},
           Case{"", false},
           Case{"application", false},
           Case{"application/", false},
           Case{"/json", false},
           Case{"application/json charset", false},
           Case{"application/json; charset", false},
           Case{"application/json; charset=", false},
           Case{"application/json; charset=\"open", false},
           Case{"app lication/json", false},
           Case{"application/json/x", false},
           Case{"text/plain; a=b c", false},
       }) {
    EXPECT_EQ(support::parse_media_type(c.text).has_value(), c.valid) << '"' << c.text << '"';
  }
}

}  // namespace
