#pragma once

#include <string>
#include <vector>

#include "host/events.hpp"

namespace host {

// Turns a window's file drag, as its backend reports it (host/backend.hpp, DragEvents), into
// the host's drag events. A drag is over the page from its enter (or a drop with no enter, which
// is taken as both) until its drop or leave; a move or a leave outside one raises nothing.
class DragTracker {
 public:
  explicit DragTracker(std::string label) : label_(std::move(label)) {}

  std::vector<events::HostEvent> entered(events::DragPosition position,
                                         const std::vector<std::string>& paths);
  std::vector<events::HostEvent> moved(events::DragPosition position);
  std::vector<events::HostEvent> dropped(events::DragPosition position,
                                         const std::vector<std::string>& paths);
  std::vector<events::HostEvent> left();

 private:
  std::string label_;
  bool over_ = false;
};

}  // namespace host
