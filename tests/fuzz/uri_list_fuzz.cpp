// Feeds the drag code a dragged URI list as any drag source could hand it over: the paths read
// from it, then the drag as the window's drag session reports it and the host tracks it, entered
// and dropped, up to the event log line. The first byte picks the order of the drag's steps
// (bit 0: the drop comes before the list); the rest is the list.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "../unit/host/tracked_drag.hpp"
#include "host/drag_tracker.hpp"
#include "host/events.hpp"
#include "host/gtk/drag_session.hpp"

namespace {

using Json = nlohmann::json;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "drag check failed: %s\n", what);
    std::abort();
  }
}

std::string with_crlf(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

void check_paths(std::string_view list, const std::vector<std::string>& paths) {
  const auto lines = static_cast<std::size_t>(std::count(list.begin(), list.end(), '\n')) + 1;
  check(paths.size() <= lines, "more paths than lines");
  for (const std::string& path : paths) {
    check(path.starts_with('/'), "a path that is not absolute");
    check(path.find('\0') == std::string::npos, "a path holding a NUL");
  }
  // Lines are read one by one, whichever line end the source uses, comments skipped.
  check(host::gtk::paths_from_uri_list(with_crlf(list)) == paths, "CRLF lines read otherwise");
  check(host::gtk::paths_from_uri_list(std::string(list) + "\n#file:///comment\n") == paths,
        "a comment line read as a path");
  const std::size_t half = list.size() / 2;
  std::vector<std::string> joined = host::gtk::paths_from_uri_list(list.substr(0, half));
  const std::vector<std::string> second = host::gtk::paths_from_uri_list(list.substr(half));
  joined.insert(joined.end(), second.begin(), second.end());
  check(host::gtk::paths_from_uri_list(std::string(list.substr(0, half)) + "\n" +
                                       std::string(list.substr(half))) == joined,
        "a list read otherwise once split in two");
}

// Every event that carries paths carries these, and its log line is one line of JSON.
void check_events(const std::vector<host::events::HostEvent>& events,
                  const std::vector<std::string>& paths) {
  for (const host::events::HostEvent& event : events) {
    if (event.name != host::events::kDragLeave && event.name != host::events::kDragOver) {
      check(event.payload.at("paths") == Json(paths), "an event with other paths");
    }
    const std::string line = host::events::to_log_line(event);
    check(line.find('\n') == std::string::npos, "a log line that is not one line");
    const Json logged = Json::parse(line, nullptr, false);
    check(!logged.is_discarded() && logged.at("event") == event.name &&
              logged.at("payload").at("paths").size() == paths.size(),
          "a log line that does not say the event");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool drop_first = (data[0] & 1) != 0;
  const std::string_view list(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::vector<std::string> paths = host::gtk::paths_from_uri_list(list);
  check_paths(list, paths);

  host_test::TrackedDrag tracked;
  host::gtk::DragSession drag(tracked);
  if (drop_first) {
    check(drag.drop({3, 4}).request_data, "a drop that does not ask for the paths");
    check(drag.data_received(list).finish_drop && tracked.events.size() == 2,
          "a drop without its enter and drop");
  } else {
    check(drag.motion({1, 2}).request_data, "a drag that does not ask for the paths");
    drag.data_received(list);
    check(tracked.events.size() == 1, "paths without an enter");
    check(drag.drop({3, 4}).finish_drop && tracked.events.size() == 2, "a drop without its event");
  }
  check_events(tracked.events, paths);
  return 0;
}
