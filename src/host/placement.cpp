/*
 * Turns a window's settings into a size and place request, and does the arithmetic between logical
 * units and physical pixels. The request carries the clamped size; a centred one gets no corner
 * here, as centred_position needs a monitor for that. The functions share no state and can be
 * called in any order.
 */
#include "host/placement.hpp"

#include <algorithm>
#include <cmath>

namespace host {

int to_physical(double logical, double scale_factor) {
  return static_cast<int>(std::lround(logical * scale_factor));
}

Position position_from_main_monitor(Position frame, Position main_monitor, double scale_factor) {
  // Subtracting before scaling rounds once: 2020 against 1920 at 1.25 gives 125.
  return Position{to_physical(frame.x - main_monitor.x, scale_factor),
                  to_physical(frame.y - main_monitor.y, scale_factor)};
}

Size clamped_content_size(const settings::WindowConfig& window) {
  auto clamp = [](double value, std::optional<double> low, std::optional<double> high) {
    // The minimum is applied last, so it wins over a smaller maximum: 500 with limits 800 and 600
    // gives 800.
    if (high) value = std::min(value, *high);
    if (low) value = std::max(value, *low);
    return value;
  };
  return Size{clamp(window.width, window.min_width, window.max_width),
              clamp(window.height, window.min_height, window.max_height)};
}

WindowPlacement window_placement(const settings::WindowConfig& window) {
  WindowPlacement placement{.content = clamped_content_size(window),
                            .minimum = {window.min_width, window.min_height},
                            .maximum = {window.max_width, window.max_height}};
  // A position is only ever given whole: one coordinate alone is none.
  if (window.x && window.y) {
    placement.point = Position{static_cast<int>(*window.x), static_cast<int>(*window.y)};
  }
  // Centring wins over a given point, which stays set to pick the monitor.
  if (window.center) {
    placement.where = WindowPlacement::Where::kCentred;
  } else if (placement.point) {
    placement.where = WindowPlacement::Where::kAt;
  }
  return placement;
}

Position centred_position(Size size, const Monitor& monitor) {
  const double scale = monitor.scale_factor;
  const int window_width = to_physical(size.width, scale);
  const int window_height = to_physical(size.height, scale);
  const int area_left = to_physical(monitor.work_area.x, scale);
  const int area_top = to_physical(monitor.work_area.y, scale);
  const int area_width = to_physical(monitor.work_area.width, scale);
  const int area_height = to_physical(monitor.work_area.height, scale);
  const int left = area_left + (area_width - window_width) / 2;
  const int top = area_top + (area_height - window_height) / 2;
  // Floor, unlike a bare cast, also rounds negative coordinates down. An 801 wide window on a 1280
  // wide area at 0, scale 1.5: (1920 - 1202) / 2 = 359, then 239.
  return Position{static_cast<int>(std::floor(left / scale)),
                  static_cast<int>(std::floor(top / scale))};
}

}  // namespace host
