#pragma once

#include <glib.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/backend.hpp"
#include "support/glib_handle.hpp"

namespace host::gtk {

// Reads a text/uri-list: one URI per line, comments and blank lines skipped; only local file
// URIs become paths (percent-decoded).
inline std::vector<std::string> paths_from_uri_list(std::string_view uri_list) {
  std::vector<std::string> paths;
  std::size_t start = 0;
  while (start < uri_list.size()) {
    std::size_t end = uri_list.find('\n', start);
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

// GTK 3's drag protocol made into whole drag steps (DragEvents). GTK reports no enter (the first
// motion is one), hands the dragged list over only when asked and then asynchronously, and sends
// a leave just before every drop. Written without GTK's headers, so the unit tests check it
// without a display; the window carries out its replies.
class DragSession {
 public:
  // What the window does for GTK after a signal.
  struct Reply {
    // Ask the drag source for its text/uri-list, then call data_received.
    bool request_data = false;
    // Tell the source the drop was taken.
    bool finish_drop = false;
  };

  explicit DragSession(DragEvents& events) : events_(events) {}

  Reply motion(events::DragPosition position) {
    leave_pending_ = false;
    position_ = position;
    switch (phase_) {
      case Phase::kNone:
        phase_ = Phase::kAwaitingPaths;
        return Reply{.request_data = true};
      case Phase::kAwaitingPaths:
        return {};
      case Phase::kOver:
        events_.drag_moved(position);
        return {};
    }
    return {};
  }

  // The source's text/uri-list; empty when it offered none.
  Reply data_received(std::string_view uri_list) {
    if (phase_ != Phase::kAwaitingPaths) return {};
    phase_ = Phase::kOver;
    paths_ = paths_from_uri_list(uri_list);
    events_.drag_entered(position_, paths_);
    if (!pending_drop_) return {};
    const events::DragPosition drop = *pending_drop_;
    std::vector<std::string> paths = std::move(paths_);
    reset();
    events_.drag_dropped(drop, std::move(paths));
    return Reply{.finish_drop = true};
  }

  // A leave is only known to be one once no drop followed it: the window calls `leave_settled`
  // from its next idle turn.
  void leave() { leave_pending_ = phase_ != Phase::kNone && !pending_drop_; }

  void leave_settled() {
    if (!leave_pending_) return;
    const bool entered = phase_ == Phase::kOver;
    reset();
    if (entered) events_.drag_left();
  }

  Reply drop(events::DragPosition position) {
    leave_pending_ = false;
    switch (phase_) {
      case Phase::kNone:
        // A drop with no motion before it: the paths are still to be fetched.
        phase_ = Phase::kAwaitingPaths;
        position_ = position;
        pending_drop_ = position;
        return Reply{.request_data = true};
      case Phase::kAwaitingPaths:
        pending_drop_ = position;
        return {};
      case Phase::kOver: {
        std::vector<std::string> paths = std::move(paths_);
        reset();
        events_.drag_dropped(position, std::move(paths));
        return Reply{.finish_drop = true};
      }
    }
    return {};
  }

 private:
  enum class Phase { kNone, kAwaitingPaths, kOver };

  void reset() {
    phase_ = Phase::kNone;
    leave_pending_ = false;
    pending_drop_.reset();
    paths_.clear();
  }

  DragEvents& events_;
  Phase phase_ = Phase::kNone;
  bool leave_pending_ = false;
  std::optional<events::DragPosition> pending_drop_;
  events::DragPosition position_;
  std::vector<std::string> paths_;
};

}  // namespace host::gtk
