#include "bridge/page_json.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "protocol/texts.hpp"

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

// The reader that builds as it goes gives what the library's own parser gives: the same tree,
// and for text that is not JSON the same message, whatever it is asked to build.
TEST(PageJson, ReadsAsTheLibraryParserDoes) {
  const char* const texts[] = {
      "1",
      "-0.5e3",
      "\"\\u00e9\"",
      "[]",
      "{}",
      R"({"a":[1,{"b":null}],"c":true})",
      R"({"a":1,"a":[2]})",
      "[1,2,[3,[4,{}]]]",
      "18446744073709551615",
      "-9223372036854775808",
      "",
      "[1,",
      "{\"a\" 1}",
      "\"\xff\"",
      "1e999",
      "[1]]",
      "nul",
      "{\"a\":1,}",
      "\xEF\xBB\xBF[1]",  // a byte-order mark
      "[18446744073709551616,-9223372036854775809,1e400]",
      "[0.1,1.7976931348623157e308,5e-324,-0.0,12.5e1]",
      R"(["\"\\\/\b\f\n\r\t","\u0000\u00e9\uD83D\uDE00","é😀"])",
      "[\"\\ud800\"]",   // a lone surrogate
      "[\"a\tb\"]",      // a control character
      "[\"\xC0\xAF\"]",  // overlong UTF-8
      R"({"b":{"a":[1]},"a":[{"b":2}],"b":"s"})",
  };
  for (const char* text : texts) {
    std::string expected;
    try {
      expected = nlohmann::json::parse(text).dump();
    } catch (const nlohmann::json::exception& failure) {
      expected = failure.what();
    }
    for (const auto build : {bridge::JsonBuild::kWhole, bridge::JsonBuild::kNothing}) {
      auto read = bridge::read_page_json(text, build);
      const bool whole = build == bridge::JsonBuild::kWhole;
      EXPECT_EQ(read ? (whole ? read->dump() : expected) : read.error().message, expected) << text;
      if (read && !whole) {
        EXPECT_TRUE(read->is_null()) << text;
      }
    }
  }
}

TEST(PageJson, BuildsOnlyTheMembersAskedFor) {
  const std::string text =
      R"({"keep":[1,{"x":[2]}],"shape":{"y":[3]},"n":4,"s":"t","keep":{"z":5},)"
      R"("gone":{"y":[3]},"gone":[4],"gone":"t","gone":5})";
  const bridge::MemberBuilds keep = [](std::string_view member) {
    if (member == "keep") return bridge::MemberBuild::kWhole;
    return member == "gone" ? bridge::MemberBuild::kSkip : bridge::MemberBuild::kShape;
  };
  EXPECT_EQ(bridge::read_page_json(text, bridge::JsonBuild::kMembers, keep).value(),
            nlohmann::json::parse(R"({"keep":{"z":5},"shape":{},"n":4,"s":"t"})"));
  // Without a choice every member is built in its shape.
  EXPECT_EQ(bridge::read_page_json(text, bridge::JsonBuild::kMembers).value(),
            nlohmann::json::parse(R"({"keep":{},"shape":{},"n":4,"s":"t","gone":5})"));
  // Not an object: nothing of it is built.
  EXPECT_EQ(bridge::read_page_json("[1,[2]]", bridge::JsonBuild::kMembers, keep).value(),
            nlohmann::json::array());
  EXPECT_EQ(bridge::read_page_json("\"s\"", bridge::JsonBuild::kMembers, keep).value(), "s");
}

// Empty objects cost a tree node each for three bytes of text: the number of values is bounded,
// whatever is built, and counted before a tree of them is made.
TEST(PageJson, BoundsTheNumberOfValues) {
  const auto empties = [](std::size_t count) {
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i) text += i ? ",{}" : "{}";
    return text + "]";
  };
  const std::string too_many = "JSON holds more than 1048576 values";
  // The array is a value too.
  auto at_limit = bridge::parse_page_json(empties(bridge::kMaxJsonValues - 1));
  ASSERT_TRUE(at_limit) << at_limit.error().message;
  EXPECT_EQ(at_limit->size(), bridge::kMaxJsonValues - 1);
  for (const auto build :
       {bridge::JsonBuild::kWhole, bridge::JsonBuild::kNothing, bridge::JsonBuild::kMembers}) {
    auto over = bridge::read_page_json(empties(bridge::kMaxJsonValues), build);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().message, too_many);
  }
  // Member names are not values; scalars are.
  std::string object = "{";
  for (std::size_t i = 0; i < bridge::kMaxJsonValues; ++i) {
    object += (i ? ",\"" : "\"") + std::to_string(i) + "\":0";
  }
  auto members = bridge::read_page_json(object + "}", bridge::JsonBuild::kNothing);
  ASSERT_FALSE(members);
  EXPECT_EQ(members.error().message, too_many);
  object.erase(object.rfind(','));
  EXPECT_TRUE(bridge::read_page_json(object + "}", bridge::JsonBuild::kNothing));
}

// Building a tree the process has no memory for is a parse failure the page is told of, not a
// fault of the loop. The address space is bounded in a child process; AddressSanitizer reserves
// far more address space than any such bound and reports a failed allocation itself.
#if !defined(__SANITIZE_ADDRESS__)
// Bounds the address space to what is mapped now and 32 MiB more (a tree of a million objects
// needs three times that), reads `text` whole, and exits 0 when the reading failed as out of
// memory.
[[noreturn]] void read_with_little_memory(const std::string& text) {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  statm >> pages;
  const rlim_t bound = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{32} << 20);
  const rlimit limit{bound, bound};
  setrlimit(RLIMIT_AS, &limit);
  auto read = bridge::read_page_json(text, bridge::JsonBuild::kWhole);
  std::exit(!read && read.error().message == protocol::kJsonOutOfMemoryText ? 0 : 1);
}

TEST(PageJsonDeathTest, RunningOutOfMemoryIsAParseFailure) {
  std::string text = "[";
  for (std::size_t i = 0; i + 1 < bridge::kMaxJsonValues; ++i) text += i ? ",{}" : "{}";
  text += "]";
  EXPECT_EXIT(read_with_little_memory(text), ::testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
