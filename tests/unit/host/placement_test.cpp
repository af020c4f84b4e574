/*
 * Checks the arithmetic that turns window settings and monitor geometry into sizes and positions.
 * A configured size first goes through clamped_content_size, and the result is what
 * centred_position places in a monitor's work area. window_placement gathers the same clamped
 * size, the limits and the kind of place into one request. The last tests cover the rounding to
 * physical pixels and the positions measured from the main monitor.
 */
#include "host/placement.hpp"

#include <gtest/gtest.h>

namespace {

// Each window gets a minimum of 800x600 and no maximum set here; tests that need one add it.
settings::WindowConfig window(double width, double height) {
  settings::WindowConfig config;
  config.width = width;
  config.height = height;
  config.min_width = 800;
  config.min_height = 600;
  return config;
}

// The monitor is given as its work area (x, y, width, height) and its scale. Both the work area
// and the expected position are in logical units.
struct CentreCase {
  const char* what;
  settings::WindowConfig config;
  host::Monitor monitor;
  host::Position expected;
};

// For the odd work area at scale 2, the width is 2730 physical pixels less 2400 for the window.
// Half of the remaining 330 is 165, or 82.5 logical, taken down to 82. Vertically 1534 - 1600 =
// -66, half is -33, and -16.5 also goes down, to -17.
TEST(Placement, CentresInWholePhysicalPixels) {
  const std::vector<CentreCase> cases = {
      {"full HD at scale 1", window(1200, 800), {{0, 0, 1920, 1080}, 1}, {360, 140}},
      {"the same screen at scale 2 uses 2400x1600 of 3840x2160",
       window(1200, 800),
       {{0, 0, 1920, 1080}, 2},
       {360, 140}},
      {"an odd work area at scale 2: 165 physical pixels become 82 logical",
       window(1200, 800),
       {{0, 0, 1365, 767}, 2},
       {82, -17}},
      {"the work area's offset is kept", window(1200, 800), {{100, 32, 1820, 1048}, 1}, {410, 156}},
      {"a second monitor to the left at scale 2",
       window(1200, 800),
       {{-1280, 0, 1280, 1024}, 2},
       {-1240, 112}},
      {"a size under the minimum is raised to it",
       window(300, 200),
       {{0, 0, 1920, 1080}, 1},
       {560, 240}},
      {"a smaller screen than the window gives a negative offset",
       window(1200, 800),
       {{0, 0, 1024, 768}, 1},
       {-88, -16}},
  };
  for (const CentreCase& c : cases) {
    // Clamping comes first, so the 300x200 window is centred as 800x600: (1920 - 800) / 2 = 560
    // and (1080 - 600) / 2 = 240.
    const host::Position got =
        host::centred_position(host::clamped_content_size(c.config), c.monitor);
    EXPECT_EQ(got.x, c.expected.x) << c.what;
    EXPECT_EQ(got.y, c.expected.y) << c.what;
  }
}

TEST(Placement, ClampsTheContentSizeToItsLimits) {
  // One side breaks each limit: the width is cut to the maximum set below, the height raised to
  // the minimum from window().
  settings::WindowConfig config = window(5000, 100);
  config.max_width = 1600;
  const host::Size size = host::clamped_content_size(config);
  EXPECT_EQ(size.width, 1600);
  EXPECT_EQ(size.height, 600);
}

TEST(Placement, TheSettingsBecomeARequestForSizeLimitsAndPlace) {
  using Where = host::WindowPlacement::Where;
  struct PlaceCase {
    const char* what;
    std::optional<double> x;
    std::optional<double> y;
    bool center;
    Where where;
    // With kAt this is the position itself, its fraction dropped (40.7 becomes 40). With kCentred
    // it only says which monitor to centre on, and it is empty unless both coordinates were set.
    std::optional<host::Position> point;
  };
  const std::vector<PlaceCase> cases = {
      {"no position: the window manager's choice", {}, {}, false, Where::kAnywhere, {}},
      {"a position", 40.7, 30, false, Where::kAt, host::Position{40, 30}},
      {"one coordinate alone is no position", 40, {}, false, Where::kAnywhere, {}},
      {"centred on the main monitor", {}, {}, true, Where::kCentred, {}},
      {"centring wins over a position, on its monitor", 2000, 10, true, Where::kCentred,
       host::Position{2000, 10}},
      {"centred, one coordinate alone: the main monitor", {}, 10, true, Where::kCentred, {}},
  };
  for (const PlaceCase& c : cases) {
    // The same oversized width and undersized height in each row show that the clamping does not
    // depend on how the window is placed.
    settings::WindowConfig config = window(5000, 100);
    config.max_width = 1600;
    config.x = c.x;
    config.y = c.y;
    config.center = c.center;
    const host::WindowPlacement placement = host::window_placement(config);
    EXPECT_EQ(placement.where, c.where) << c.what;
    EXPECT_EQ(placement.point.has_value(), c.point.has_value()) << c.what;
    // A mismatch in presence was already reported above; this guard keeps an empty optional from
    // being dereferenced.
    if (placement.point && c.point) {
      EXPECT_EQ(placement.point->x, c.point->x) << c.what;
      EXPECT_EQ(placement.point->y, c.point->y) << c.what;
    }
    EXPECT_EQ(placement.content.width, 1600) << c.what;
    EXPECT_EQ(placement.content.height, 600) << c.what;
    EXPECT_EQ(placement.minimum.width, 800) << c.what;
    EXPECT_EQ(placement.minimum.height, 600) << c.what;
    EXPECT_EQ(placement.maximum.width, 1600) << c.what;
    // A limit that was not set stays nullopt instead of becoming a number.
    EXPECT_EQ(placement.maximum.height, std::nullopt) << c.what;
  }
}

TEST(Placement, PhysicalPixelsAreRounded) {
  EXPECT_EQ(host::to_physical(1200, 2), 2400);
  EXPECT_EQ(host::to_physical(333, 1.5), 500);  // 499.5 rounds away from zero
  // The product is -8.75, whose nearest whole number is -9; cutting off the fraction would give
  // -8.
  EXPECT_EQ(host::to_physical(-7, 1.25), -9);
}

// The main monitor's origin is subtracted first, then the distance is scaled and rounded once. At
// scale 1.5, (334 - 1) * 1.5 = 499.5 gives 500, whereas rounding the corners apart would give 501
// - 2 = 499.
TEST(Placement, MovePositionsAreMeasuredFromTheMainMonitor) {
  struct MoveCase {
    const char* what;
    host::Position frame;
    host::Position main_monitor;
    double scale;
    host::Position expected;
  };
  const std::vector<MoveCase> cases = {
      {"main monitor at the screen's origin", {360, 140}, {0, 0}, 1, {360, 140}},
      {"main monitor right of another", {1080, 140}, {960, 0}, 1, {120, 140}},
      {"main monitor below another", {50, 900}, {0, 768}, 1, {50, 132}},
      {"a window on the monitor left of the main one", {100, 20}, {1920, 0}, 1, {-1820, 20}},
      {"scale 2 doubles the logical distance", {1080, 140}, {960, 0}, 2, {240, 280}},
      {"fractional scale rounds the distance, not each corner", {334, 7}, {1, 0}, 1.5, {500, 11}},
      {"negative distances round away from zero", {-7, 0}, {0, 0}, 1.25, {-9, 0}},
  };
  for (const MoveCase& c : cases) {
    const host::Position got = host::position_from_main_monitor(c.frame, c.main_monitor, c.scale);
    EXPECT_EQ(got.x, c.expected.x) << c.what;
    EXPECT_EQ(got.y, c.expected.y) << c.what;
  }
}

}  // namespace
