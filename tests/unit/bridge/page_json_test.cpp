#include "bridge/page_json.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string nested(std::size_t depth, std::string_view inner = "1") {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) {
    text += i % 2 ? "{\"k\":" : "[";
  }
  text += inner;
  for (std::size_t i = depth; i-- > 0;) {
    text += i % 2 ? "}" : "]";
  }
  return text;
}

TEST(PageJson, MeasuresNestingOutsideStrings) {
  struct Case {
    std::string text;
    std::size_t limit;
    bool within;
  };
  const Case cases[] = {
      {"1", 0, true},
      {"[]", 0, false},
      {"[]", 1, true},
      {"[[],[],{}]", 2, true},
      {"[[[]]]", 2, false},
      {R"("[[[[")", 0, true},
      {R"(["\"[[[", "\\"])", 1, true},
      {R"(["\\"], [[]])", 1, false},
      {nested(512), 512, true},
      {nested(513), 512, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bridge::json_depth_within(c.text, c.limit), c.within) << c.text;
  }
}

TEST(PageJson, RefusesDeepNestingBeforeBuildingAnything) {
  EXPECT_EQ(bridge::parse_page_json(nested(bridge::kMaxJsonDepth)).value(),
            nlohmann::json::parse(nested(bridge::kMaxJsonDepth)));
  // A million levels: the reader itself copes, but writing such a value out recurses per level.
  for (const std::string& text :
       {nested(bridge::kMaxJsonDepth + 1), nested(1'000'000), std::string(1'000'000, '[')}) {
    auto parsed = bridge::parse_page_json(text);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().message, "JSON nested deeper than 512 levels");
  }
  auto broken = bridge::parse_page_json("[1,");
  ASSERT_FALSE(broken);
  EXPECT_NE(broken.error().message.find("parse error"), std::string::npos);
  // The reader quotes the token it stopped in; a huge one is not sent back whole.
  auto unterminated = bridge::parse_page_json("\"" + std::string(1 << 20, 'a'));
  ASSERT_FALSE(unterminated);
  EXPECT_NE(unterminated.error().message.find("parse error"), std::string::npos);
  EXPECT_LT(unterminated.error().message.size(), 400u);
}

}  // namespace
