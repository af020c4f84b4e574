/*
 * Works as a state machine: each call takes one toolkit signal and returns the events to publish
 * and the replies owed to the drag source. A first motion asks for the paths, their arrival
 * announces the drag, and later motions report positions. A drop or a settled leave resets the
 * tracker for the next drag.
 */
#include "host/drag_tracker.hpp"

#include <glib.h>

#include "support/glib_handle.hpp"

namespace host {

DragTracker::Step DragTracker::motion(events::DragPosition position) {
  // Motion after a leave means the drag is still here, so a later leave_settled does nothing.
  leave_pending_ = false;
  position_ = position;
  switch (phase_) {
    case Phase::kNone:
      phase_ = Phase::kAwaitingPaths;
      return Step{.request_data = true};
    case Phase::kAwaitingPaths:
      return {};
    case Phase::kOver:
      return Step{.events = {events::drag_over(label_, position)}};
  }
  return {};
}

DragTracker::Step DragTracker::data_received(std::vector<std::string> paths) {
  // Paths that arrive after a reset, or a second time, are ignored.
  if (phase_ != Phase::kAwaitingPaths) {
    return {};
  }
  phase_ = Phase::kOver;
  paths_ = std::move(paths);
  Step step{.events = {events::drag_entered(label_, paths_, position_)}};
  // The drop came before the paths: entered and dropped go out together, in that order. The step
  // must be filled before reset() clears the paths and the drop position.
  if (pending_drop_) {
    step.events.push_back(events::drag_dropped(label_, paths_, *pending_drop_));
    step.finish_drop = true;
    reset();
  }
  return step;
}

void DragTracker::leave() {
  // Once a drop waits for its paths, a leave must not cancel it.
  leave_pending_ = phase_ != Phase::kNone && !pending_drop_;
}

DragTracker::Step DragTracker::leave_settled() {
  if (!leave_pending_) {
    return {};
  }
  // Read before reset() clears the phase. A drag that left before its paths came was never
  // announced, so it reports no leave.
  const bool entered = phase_ == Phase::kOver;
  reset();
  if (!entered) {
    return {};
  }
  return Step{.events = {events::drag_left(label_)}};
}

DragTracker::Step DragTracker::drop(events::DragPosition position) {
  leave_pending_ = false;
  switch (phase_) {
    case Phase::kNone:
      // A drop with no motion before it: the paths are still to be fetched.
      phase_ = Phase::kAwaitingPaths;
      position_ = position;
      pending_drop_ = position;
      return Step{.request_data = true};
    case Phase::kAwaitingPaths:
      pending_drop_ = position;
      return {};
    case Phase::kOver: {
      Step step{.events = {events::drag_dropped(label_, paths_, position)}, .finish_drop = true};
      reset();
      return step;
    }
  }
  return {};
}

void DragTracker::reset() {
  phase_ = Phase::kNone;
  leave_pending_ = false;
  pending_drop_.reset();
  paths_.clear();
}

std::vector<std::string> paths_from_uri_list(std::string_view uri_list) {
  std::vector<std::string> paths;
  std::size_t start = 0;
  while (start < uri_list.size()) {
    std::size_t end = uri_list.find('\n', start);
    // A last line without a newline ends at the text's end; start then passes the size and the
    // loop stops.
    if (end == std::string_view::npos) end = uri_list.size();
    std::string line(uri_list.substr(start, end - start));
    start = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    if (const support::GCharPtr path{g_filename_from_uri(line.c_str(), nullptr, nullptr)}) {
      paths.emplace_back(path.get());
    }
  }
  return paths;
}

}  // namespace host
