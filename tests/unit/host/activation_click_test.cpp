/*
 * Checks which mouse presses are kept from the page because they activated the window, and which
 * releases go with them. Each table row gets a new object, one press and one release; the later
 * tests run longer sequences on one object. Times are 32-bit millisecond counts that wrap, so a
 * smaller number is not always the earlier one.
 */
#include "host/activation_click.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>

#include "../case_name.hpp"

namespace {

constexpr unsigned kPrimary = 1;

struct PressCase {
  const char* what;
  bool accept_first_click;
  // Only when this is true is activated_at passed on; an empty time then means an activation at an
  // unknown moment.
  bool became_active;
  std::optional<std::uint32_t> activated_at;
  bool active_at_press;
  std::uint32_t press_time;
  bool kept_back;

  friend void PrintTo(const PressCase& c, std::ostream* out) { *out << c.what; }
};

class ActivationClickPress : public testing::TestWithParam<PressCase> {};

TEST_P(ActivationClickPress, KeepsBackOnlyThePressThatActivates) {
  const PressCase& c = GetParam();
  host::ActivationClick click(c.accept_first_click);
  if (c.became_active) click.activated(c.activated_at);
  EXPECT_EQ(click.press(c.active_at_press, kPrimary, c.press_time), c.kept_back) << c.what;
  // Its release goes the same way as the press.
  EXPECT_EQ(click.release(kPrimary), c.kept_back) << c.what;
}

// 0xFFFFFFF0 lies 16 ms before the wrap and 5 lies 5 ms after it, so that press came 21 ms before
// the activation despite its larger number. The next row swaps the two: the press is 21 ms late
// and reaches the page.
INSTANTIATE_TEST_SUITE_P(
    Cases, ActivationClickPress,
    testing::Values(
        PressCase{"press on an inactive window", false, false, std::nullopt, false, 500, true},
        PressCase{"press the activation came from", false, true, 1000, true, 990, true},
        PressCase{"press in the activation's millisecond", false, true, 1000, true, 1000, true},
        PressCase{"press after activation from elsewhere", false, true, 1000, true, 1001, false},
        PressCase{"press across the clock's wrap", false, true, 5, true, 0xFFFFFFF0u, true},
        PressCase{"press after the wrap", false, true, 0xFFFFFFF0u, true, 5, false},
        PressCase{"activation with no known time", false, true, std::nullopt, true, 990, false},
        PressCase{"first click accepted, inactive", true, false, std::nullopt, false, 500, false},
        PressCase{"first click accepted, activating", true, true, 1000, true, 990, false}),
    [](const auto& info) { return unit::case_name(info.param.what); });

TEST(ActivationClick, OnlyTheFirstPressAfterActivationIsKeptBack) {
  host::ActivationClick click(false);
  click.activated(1000);
  EXPECT_TRUE(click.press(true, kPrimary, 990));
  // A second press from the same moment (a click queued behind the first) reaches the page.
  EXPECT_FALSE(click.press(true, kPrimary, 995));
  // The kept press still claims one release although another press passed in between; the next
  // release finds no claim left.
  EXPECT_TRUE(click.release(kPrimary));
  EXPECT_FALSE(click.release(kPrimary));
}

TEST(ActivationClick, LosingActivationForgetsItsMoment) {
  host::ActivationClick click(false);
  click.activated(1000);
  // Without this call the press at 990 would be kept back, as in the test above.
  click.deactivated();
  EXPECT_FALSE(click.press(true, kPrimary, 990));
}

TEST(ActivationClick, ReleasesOfOtherButtonsAreThePages) {
  host::ActivationClick click(false);
  EXPECT_TRUE(click.press(false, kPrimary, 10));
  // Another button's release must leave the primary button's claim in place.
  EXPECT_FALSE(click.release(3));
  EXPECT_TRUE(click.release(kPrimary));
}

}  // namespace
