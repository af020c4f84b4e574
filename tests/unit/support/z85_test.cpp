/*
 * Checks Z85 coding, where four bytes become five characters, in both directions and at the limits
 * of a group. The invoke key test then relies on the decoder to measure a generated key.
 */
#include "support/z85.hpp"

#include <gtest/gtest.h>

#include "bridge/invoke_key.hpp"

namespace {

TEST(Z85, EncodesAndDecodesTheReferenceVector) {
  const std::vector<std::uint8_t> bytes = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(support::z85::encode(bytes).value(), "HelloWorld");
  EXPECT_EQ(support::z85::decode("HelloWorld").value(), bytes);
}

TEST(Z85, EncodesTheExtremeGroups) {
  const std::vector<std::uint8_t> zeros(4, 0x00);
  const std::vector<std::uint8_t> ones(4, 0xFF);
  EXPECT_EQ(support::z85::encode(zeros).value(), "00000");
  // 2^32 - 1 has the base-85 digits 82, 23, 54, 12, 0, which map to these characters.
  EXPECT_EQ(support::z85::encode(ones).value(), "%nSc0");
  EXPECT_EQ(support::z85::decode("%nSc0").value(), ones);
}

TEST(Z85, RefusesMalformedInput) {
  const std::vector<std::uint8_t> three(3, 1);
  EXPECT_FALSE(support::z85::encode(three).has_value());
  EXPECT_FALSE(support::z85::decode("Hello World").has_value());  // length
  EXPECT_FALSE(support::z85::decode("Hell\"").has_value());       // not in the alphabet
  // One more than the largest group, so the value no longer fits four bytes.
  EXPECT_FALSE(support::z85::decode("%nSc1").has_value());        // above 2^32 - 1
}

TEST(InvokeKey, IsTwentyZ85CharactersAndFreshEachTime) {
  const std::string first = bridge::make_invoke_key().value();
  const std::string second = bridge::make_invoke_key().value();
  EXPECT_EQ(first.size(), 20u);
  EXPECT_NE(first, second);
  // Twenty characters are four groups of five, hence 4 * 4 = 16 bytes.
  EXPECT_EQ(support::z85::decode(first).value().size(), 16u);
}

}  // namespace
