#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/backend.hpp"
#include "host/drag_tracker.hpp"

namespace host_test {

// A window's drag as the runtime sees it: each step a drag session reports goes through the
// runtime's tracker, and the host events it raises are kept in order.
class TrackedDrag final : public host::DragEvents {
 public:
  void drag_entered(host::events::DragPosition position, std::vector<std::string> paths) override {
    keep(tracker_.entered(position, paths));
  }
  void drag_moved(host::events::DragPosition position) override { keep(tracker_.moved(position)); }
  void drag_dropped(host::events::DragPosition position, std::vector<std::string> paths) override {
    keep(tracker_.dropped(position, paths));
  }
  void drag_left() override { keep(tracker_.left()); }

  std::vector<host::events::HostEvent> events;

 private:
  void keep(std::vector<host::events::HostEvent> raised) {
    for (host::events::HostEvent& event : raised) events.push_back(std::move(event));
  }
  host::DragTracker tracker_{"main"};
};

}  // namespace host_test
