/*
 * Pins the two size-limit messages word for word, with a compile-time check that the limit they
 * quote is still 32 << 20 = 33554432 bytes.
 */
#include "protocol/texts.hpp"

#include <gtest/gtest.h>

namespace {

// Pages and the end-to-end scenarios compare these texts whole.
TEST(Texts, SizeLimitTextsStateTheLimit) {
  static_assert(protocol::kMaxCommandBytes == std::size_t{32} << 20,
                "the expected texts below are for a limit of 32 MiB");
  EXPECT_EQ(protocol::kBodyTooLargeText,
            "request body too large: the limit is 33554432 bytes (32 MiB)");
  EXPECT_EQ(protocol::kMessageTooLargeText,
            "message too large: the limit is 33554432 bytes (32 MiB)");
}

}  // namespace
