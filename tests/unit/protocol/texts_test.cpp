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

TEST(Texts, WaitingLimitTextsStateTheLimit) {
  EXPECT_EQ(protocol::too_many_requests_text(4096),
            "too many requests waiting: the limit is 4096 requests");
  EXPECT_EQ(protocol::too_many_messages_text(4096, std::size_t{64} << 20),
            "too many messages waiting: the limit is 4096 messages and 67108864 UTF-16 units");
}

}  // namespace
