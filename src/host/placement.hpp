#pragma once

#include <optional>

#include "records/settings.hpp"

namespace host {

// A rectangle in logical units, as the windowing system reports monitors.
struct LogicalRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct Monitor {
  LogicalRect work_area;
  double scale_factor = 1;
};

struct Size {
  double width = 0;
  double height = 0;
};

struct Position {
  int x = 0;
  int y = 0;
};

// Logical to physical pixels: multiplied by the scale factor and rounded.
int to_physical(double logical, double scale_factor);

// Where a window frame's top-left corner is, as the move event tells it: measured from the
// main monitor's top-left corner, in physical pixels. The windowing system gives both corners
// in logical units from the screen's origin, which is not the main monitor's when that monitor
// sits to the right of or below another.
Position position_from_main_monitor(Position frame, Position main_monitor, double scale_factor);

// The window's content size within its limits, in logical units.
Size clamped_content_size(const settings::WindowConfig& window);

// Limits of a size, in logical units; none: no limit that way.
struct SizeLimits {
  std::optional<double> width;
  std::optional<double> height;
};

// What the runtime asks of a window's size and place. Each part is a request: the backend
// carries it out as far as its toolkit and display server let it, and may decline any (a Wayland
// compositor places every window itself). Nothing relies on it being honoured; where the window
// ends up comes back through the window's size and move reports, if its toolkit can tell.
struct WindowPlacement {
  enum class Where {
    kAnywhere,  // where the toolkit or the window manager puts it
    kAt,        // the frame's top-left corner at `point`
    kCentred,   // centred on the work area of the monitor at `point`, the main one when none
  };

  // The content's size (the page; a menu bar the backend adds comes on top), within the limits.
  Size content;
  SizeLimits minimum;
  SizeLimits maximum;
  Where where = Where::kAnywhere;
  // In logical units of the desktop's space.
  std::optional<Position> point;
};

WindowPlacement window_placement(const settings::WindowConfig& window);

// The top-left corner, in logical units, that centres a content of `size` on the monitor's work
// area; the arithmetic is done in whole physical pixels.
Position centred_position(Size size, const Monitor& monitor);

}  // namespace host
