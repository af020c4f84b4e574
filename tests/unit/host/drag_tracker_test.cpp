/*
 * Checks how raw drag signals become the enter, over, drop and leave events of a page. The first
 * motion asks for the dragged data, and no event is raised until its paths arrive. A leave is held
 * until it settles, since one also comes just before a drop. The last test covers turning a URI
 * list into paths.
 */
#include "host/drag_tracker.hpp"

#include <gtest/gtest.h>

namespace {

// Flattens a step's events to `name payload` lines, so one comparison covers their order, names
// and JSON.
std::vector<std::string> names(const host::DragTracker::Step& step) {
  std::vector<std::string> out;
  for (const auto& event : step.events) out.push_back(event.name + " " + event.payload.dump());
  return out;
}

using Lines = std::vector<std::string>;
const std::vector<std::string> kPaths = {"/home/u/a.txt"};

TEST(DragTracker, EnterWaitsForThePathsThenOverEventsFollow) {
  host::DragTracker drag("main");
  auto first = drag.motion({10, 20});
  EXPECT_TRUE(first.request_data);
  EXPECT_TRUE(first.events.empty());
  EXPECT_TRUE(drag.motion({11, 21}).events.empty());  // still waiting for the paths
  // Enter carries the latest position, 11,21, not the 10,20 of the motion that asked for the data.
  EXPECT_EQ(names(drag.data_received(kPaths)),
            Lines{R"(host://drag-enter {"paths":["/home/u/a.txt"],"position":{"x":11,"y":21}})"});
  EXPECT_EQ(names(drag.motion({12, 22})),
            Lines{R"(host://drag-over {"position":{"x":12,"y":22}})"});
}

TEST(DragTracker, TheLeaveBeforeADropIsNotALeave) {
  host::DragTracker drag("main");
  drag.motion({1, 1});
  drag.data_received(kPaths);
  drag.leave();
  auto dropped = drag.drop({5, 6});
  EXPECT_TRUE(dropped.finish_drop);
  EXPECT_EQ(names(dropped),
            Lines{R"(host://drag-drop {"paths":["/home/u/a.txt"],"position":{"x":5,"y":6}})"});
  // The drop cancelled the pending leave, so settling raises nothing.
  EXPECT_TRUE(drag.leave_settled().events.empty());
}

TEST(DragTracker, ALeaveWithNoDropIsRaisedOnceSettled) {
  host::DragTracker drag("main");
  drag.motion({1, 1});
  drag.data_received(kPaths);
  drag.leave();
  EXPECT_EQ(names(drag.leave_settled()), Lines{"host://drag-leave null"});
  // A new drag starts over with an enter.
  EXPECT_TRUE(drag.motion({2, 2}).request_data);
}

// The drop is held back, unfinished, until the paths come. Then both events are raised in order,
// each with its own position: 1,1 for enter and 3,4 for the drop.
TEST(DragTracker, ADropBeforeThePathsArriveRaisesEnterThenDrop) {
  host::DragTracker drag("main");
  drag.motion({1, 1});
  EXPECT_FALSE(drag.drop({3, 4}).finish_drop);
  auto arrived = drag.data_received(kPaths);
  EXPECT_TRUE(arrived.finish_drop);
  EXPECT_EQ(names(arrived),
            (Lines{R"(host://drag-enter {"paths":["/home/u/a.txt"],"position":{"x":1,"y":1}})",
                   R"(host://drag-drop {"paths":["/home/u/a.txt"],"position":{"x":3,"y":4}})"}));
}

TEST(DragTracker, ADragThatLeavesBeforeItsPathsArriveRaisesNothing) {
  host::DragTracker drag("main");
  drag.motion({1, 1});
  drag.leave();
  EXPECT_TRUE(drag.leave_settled().events.empty());
  // Paths that arrive late must not revive a drag that has ended.
  EXPECT_TRUE(drag.data_received(kPaths).events.empty());
}

// Comments, blank lines and non-file URIs are skipped, `%20` is decoded, and lines may end in CRLF
// or LF.
TEST(DragTracker, UriListsBecomeLocalPaths) {
  EXPECT_EQ(host::paths_from_uri_list("# comment\r\nfile:///tmp/a%20b.txt\r\n"
                                      "https://example.com/x\r\n\r\nfile:///home/u/c\n"),
            (std::vector<std::string>{"/tmp/a b.txt", "/home/u/c"}));
  EXPECT_TRUE(host::paths_from_uri_list("").empty());
}

}  // namespace
