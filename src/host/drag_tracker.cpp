/*
 * Turns a window's drag reports into lists of host events. over_ carries the state between calls:
 * entered sets it, dropped and left clear it, and moved and left return an empty list while it is
 * false.
 */
#include "host/drag_tracker.hpp"

namespace host {

std::vector<events::HostEvent> DragTracker::entered(events::DragPosition position,
                                                    const std::vector<std::string>& paths) {
  over_ = true;
  return {events::drag_entered(label_, paths, position)};
}

std::vector<events::HostEvent> DragTracker::moved(events::DragPosition position) {
  if (!over_) return {};
  return {events::drag_over(label_, position)};
}

std::vector<events::HostEvent> DragTracker::dropped(events::DragPosition position,
                                                    const std::vector<std::string>& paths) {
  std::vector<events::HostEvent> raised;
  // Without an earlier enter the list holds two events, enter then drop, so listeners see the drag
  // begin first.
  if (!over_) raised.push_back(events::drag_entered(label_, paths, position));
  raised.push_back(events::drag_dropped(label_, paths, position));
  over_ = false;
  return raised;
}

std::vector<events::HostEvent> DragTracker::left() {
  if (!over_) return {};
  over_ = false;
  return {events::drag_left(label_)};
}

}  // namespace host
