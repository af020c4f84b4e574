#include "bridge/page_json.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bridge/quick_json.hpp"
#include "page_json_support.hpp"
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

// Writes down every event a reader gives, floats by their bits.
class EventLog final : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::vector<std::string> events;
  bool null() override { return note("null"); }
  bool boolean(bool value) override { return note(value ? "true" : "false"); }
  bool number_integer(number_integer_t value) override { return note("i" + std::to_string(value)); }
  bool number_unsigned(number_unsigned_t value) override {
    return note("u" + std::to_string(value));
  }
  bool number_float(number_float_t value, const string_t&) override {
    return note("f" + std::to_string(std::bit_cast<std::uint64_t>(value)));
  }
  bool string(string_t& value) override { return note("s" + value); }
  bool binary(binary_t&) override { return note("binary"); }
  bool start_object(std::size_t size) override { return note("{" + std::to_string(size)); }
  bool key(string_t& name) override { return note("k" + name); }
  bool end_object() override { return note("}"); }
  bool start_array(std::size_t size) override { return note("[" + std::to_string(size)); }
  bool end_array() override { return note("]"); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return note("error");
  }

 private:
  bool note(std::string event) {
    events.push_back(std::move(event));
    return true;
  }
};

// The quick reader takes text without faults and gives the library reader's events, values and
// all; at anything else it leaves the text to the library's reader, and reading the page's JSON
// still gives the library's tree or message.
TEST(PageJson, ReadsQuicklyWhatHasNoFaults) {
  struct Case {
    std::string text;
    bool quick;
  };
  const Case cases[] = {
      {R"({"cmd":"plugin:app|name","callback":1,"error":2,"payload":{},"__HOST_INVOKE_KEY__":"k"})",
       true},
      {" \t\r\n[ 1 , -2 , 3.5 , -0 , 0 , -0.0 , 1E+2 , 2e-3 , 12.5e1 ] \n", true},
      {"[18446744073709551615,18446744073709551616,-9223372036854775808,-9223372036854775809]",
       true},
      {"[0.1,1.7976931348623157e308,5e-324,4.9406564584124654e-324,123456789012345678901234567890]",
       true},
      {R"(["\"\\\/\b\f\n\r\t","\u0000\u00e9\u20ac\uD83D\uDE00\ud83d\ude00","é€😀"])", true},
      {R"({"a":{"b":[[],{},[{}]],"c":null,"d":true,"e":false},"":""})", true},
      {R"({"b":{"a":[1]},"a":[{"b":2}],"b":"s","c":[3],"b":[4]})", true},
      {"\xEF\xBB\xBF[1]", false},  // a byte-order mark
      {"[1e400]", false},          // out of range
      {"[-1e400]", false},
      {"[01]", false},
      {"[1.]", false},
      {"[.5]", false},
      {"[+1]", false},
      {"[1e]", false},
      {"[\"\\ud800\"]", false},  // a lone surrogate
      {"[\"\\udc00\\ud800\"]", false},
      {"[\"\\ud800\\u0041\"]", false},
      {"[\"\\x\"]", false},
      {"[\"\\u12g4\"]", false},
      {"[\"a\tb\"]", false},          // a control character
      {"[\"\xC0\xAF\"]", false},      // overlong UTF-8
      {"[\"\xED\xA0\x80\"]", false},  // a surrogate in UTF-8
      {"[\"\xF4\x90\x80\x80\"]", false},
      {"[\"\xE2\x82\"]", false},
      {"[\xC3\xA9]", false},
      {"[1,]", false},
      {"{\"a\":1,}", false},
      {"{\"a\" 1}", false},
      {"{1:2}", false},
      {"[1] x", false},
      {"", false},
      {"   ", false},
      {"[true,fals]", false},
      {"nul", false},
      {std::string("[1,\0]", 5), false},
      {nested(bridge::kMaxJsonDepth), true},
      {nested(bridge::kMaxJsonDepth + 1), false},
      {nested(bridge::kMaxJsonDepth, "[]"), false},
  };
  for (const Case& c : cases) {
    EventLog quick;
    const bridge::QuickRead read = bridge::read_json_quickly(c.text, quick, bridge::kMaxJsonDepth);
    EXPECT_EQ(read == bridge::QuickRead::kRead, c.quick) << c.text;
    EXPECT_EQ(bridge::accepts_json(c.text), nlohmann::json::accept(c.text)) << c.text;
    if (read == bridge::QuickRead::kRead) {
      EventLog library;
      ASSERT_TRUE(nlohmann::json::sax_parse(c.text, &library)) << c.text;
      EXPECT_EQ(quick.events, library.events) << c.text;
    }
    const bridge::MemberBuilds keep = [](std::string_view member) {
      if (member == "a") return bridge::MemberBuild::kWhole;
      return member == "b" ? bridge::MemberBuild::kSkip : bridge::MemberBuild::kShape;
    };
    for (const auto build :
         {bridge::JsonBuild::kWhole, bridge::JsonBuild::kNothing, bridge::JsonBuild::kMembers}) {
      auto ours = bridge::read_page_json(c.text, build, keep);
      auto library = bridge::read_page_json_with_library(c.text, build, keep);
      ASSERT_EQ(ours.has_value(), library.has_value()) << c.text;
      if (ours) {
        EXPECT_EQ(*ours, *library) << c.text;
      } else {
        EXPECT_EQ(ours.error().message, library.error().message) << c.text;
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
