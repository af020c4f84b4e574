/*
 * Checks compile-time number formatting and string joining, from zero through the largest 64-bit
 * value to empty pieces.
 */
#include "support/static_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr std::string_view kOpen = "[";
constexpr std::string_view kEmpty;
constexpr std::string_view kClose = "]";

TEST(StaticText, WritesDecimalsAndJoinsPieces) {
  EXPECT_EQ(support::decimal_text<0>, "0");
  EXPECT_EQ(support::decimal_text<9>, "9");
  EXPECT_EQ(support::decimal_text<10>, "10");
  EXPECT_EQ(support::decimal_text<33554432>, "33554432");
  EXPECT_EQ(support::decimal_text<UINT64_MAX>, "18446744073709551615");
  // The extra parentheses stop the macro from splitting the template argument list at its commas.
  EXPECT_EQ((support::joined_text<kOpen, support::decimal_text<407>, kEmpty, kClose>), "[407]");
  EXPECT_EQ(support::joined_text<kEmpty>, "");
}

}  // namespace
