#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/events.hpp"

namespace host {

// Turns the toolkit's drag signals over a web view into the host's drag events. The toolkit
// reports no enter (the first motion is one), hands the dragged paths over asynchronously, and
// reports a leave just before every drop; this keeps those apart.
class DragTracker {
 public:
  explicit DragTracker(std::string label) : label_(std::move(label)) {}

  struct Step {
    std::vector<events::HostEvent> events;
    // The backend asks the drag source for its file list.
    bool request_data = false;
    // The backend tells the source the drop was taken.
    bool finish_drop = false;
  };

  Step motion(events::DragPosition position);
  Step data_received(std::vector<std::string> paths);
  // A leave is only known to be one once no drop followed it: the backend calls
  // `leave_settled` from its next idle turn.
  void leave();
  Step leave_settled();
  Step drop(events::DragPosition position);

 private:
  enum class Phase { kNone, kAwaitingPaths, kOver };

  void reset();

  std::string label_;
  Phase phase_ = Phase::kNone;
  bool leave_pending_ = false;
  std::optional<events::DragPosition> pending_drop_;
  events::DragPosition position_;
  std::vector<std::string> paths_;
};

// Reads a text/uri-list: one URI per line, comments and blank lines skipped; only local
// file URIs become paths.
std::vector<std::string> paths_from_uri_list(std::string_view uri_list);

}  // namespace host
