/*
 * Runs the version parser over a list of valid and a list of invalid texts, then looks at the
 * separate parts and at the size of the numbers. A valid version must print back as exactly the
 * text it came from. The limit of 64 bits for a number is the parser's own, on top of the grammar.
 */
#include "support/semver.hpp"

#include <gtest/gtest.h>

namespace {

// The examples published with the Semantic Versioning 2.0.0 grammar.
constexpr const char* kValid[] = {
    "0.0.4",
    "1.2.3",
    "10.20.30",
    "1.1.2-prerelease+meta",
    "1.1.2+meta",
    "1.1.2+meta-valid",
    "1.0.0-alpha",
    "1.0.0-beta",
    "1.0.0-alpha.beta",
    "1.0.0-alpha.beta.1",
    "1.0.0-alpha.1",
    "1.0.0-alpha0.valid",
    "1.0.0-alpha.0valid",
    "1.0.0-alpha-a.b-c-somethinglong+build.1-aef.1-its-okay",
    "1.0.0-rc.1+build.1",
    "2.0.0-rc.1+build.123",
    "1.2.3-beta",
    "10.2.3-DEV-SNAPSHOT",
    "1.2.3-SNAPSHOT-123",
    "1.0.0",
    "2.0.0",
    "1.1.7",
    "2.0.0+build.1848",
    "2.0.1-alpha.1227",
    "1.0.0-alpha+beta",
    "1.2.3----RC-SNAPSHOT.12.9.1--.12+788",
    "1.2.3----R-S.12.9.1--.12+meta",
    "1.2.3----RC-SNAPSHOT.12.9.1--.12",
    "1.0.0+0.build.1-rc.10000aaa-kk-0.1",
    "1.0.0-0A.is.legal",
};

// Several of these turn on small rules. A number has no leading zero, in the core or in the
// pre-release: "1.2.3-0123" fails, while "1.0.0-0A.is.legal" above passes because 0A contains a
// letter. Identifiers between dots cannot be empty, and only one plus may appear. The last text
// fails for its trailing space, since nothing may be left over.
constexpr const char* kInvalid[] = {
    "1",
    "1.2",
    "1.2.3-0123",
    "1.2.3-0123.0123",
    "1.1.2+.123",
    "+invalid",
    "-invalid",
    "-invalid+invalid",
    "-invalid.01",
    "alpha",
    "alpha.beta",
    "alpha.beta.1",
    "alpha.1",
    "alpha+beta",
    "alpha_beta",
    "alpha.",
    "alpha..",
    "beta",
    "1.0.0-alpha_beta",
    "-alpha.",
    "1.0.0-alpha..",
    "1.0.0-alpha..1",
    "1.0.0-alpha...1",
    "1.0.0-alpha....1",
    "1.0.0-alpha.....1",
    "1.0.0-alpha......1",
    "1.0.0-alpha.......1",
    "01.1.1",
    "1.01.1",
    "1.1.01",
    "1.2.3.DEV",
    "1.2-SNAPSHOT",
    "1.2.31.2.3----RC-SNAPSHOT.12.09.1--..12+788",
    "1.2-RC-SNAPSHOT",
    "-1.0.3-gamma+b7718",
    "+justmeta",
    "9.8.7+meta+meta",
    "9.8.7-whatever+meta+meta",
    "99999999999999999999999.999999999999999999.99999999999999999----RC-SNAPSHOT.12.09.1--------"
    "------------------------..12",
    "",
    "1.2.3 ",
};

TEST(SemanticVersion, AcceptsEveryValidExampleAndPrintsItBack) {
  for (const char* text : kValid) {
    auto version = support::parse_semantic_version(text);
    // Stops the test at the first text that does not parse, because the next line reads the
    // version.
    ASSERT_TRUE(version.has_value()) << text << ": " << version.error().message;
    // The exact text shows that no identifier was lost or changed. In
    // "1.2.3----RC-SNAPSHOT.12.9.1--.12" the first hyphen is the separator and the other three
    // belong to the first identifier.
    EXPECT_EQ(version->to_string(), text);
  }
}

TEST(SemanticVersion, RefusesEveryInvalidExample) {
  for (const char* text : kInvalid) {
    EXPECT_FALSE(support::parse_semantic_version(text).has_value()) << text;
  }
}

TEST(SemanticVersion, SplitsThePartsOfAVersion) {
  auto version = support::parse_semantic_version("1.0.0-alpha.1+build.5").value();
  EXPECT_EQ(version.major, 1u);
  // Identifiers are kept as text, even the numeric "1", and without the hyphen, dots or plus that
  // set them apart.
  EXPECT_EQ(version.pre_release, (std::vector<std::string>{"alpha", "1"}));
  EXPECT_EQ(version.build_metadata, (std::vector<std::string>{"build", "5"}));
}

TEST(SemanticVersion, HoldsSixtyFourBitNumbersAndNoMore) {
  // 18446744073709551615 is 2^64 - 1, the largest value a part can hold. The major number of the
  // next version has more than its 20 digits and must be refused, not wrapped or cut down to the
  // maximum.
  EXPECT_EQ(support::parse_semantic_version("18446744073709551615.0.0")->major,
            18446744073709551615u);
  // Valid by the grammar, but beyond what a 64-bit part can hold.
  EXPECT_FALSE(support::parse_semantic_version(
                   "99999999999999999999999.999999999999999999.99999999999999999")
                   .has_value());
}

}  // namespace
