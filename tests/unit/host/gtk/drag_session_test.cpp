/*
 * Feeds a drag session the calls of a drop target and checks both its replies and the host events
 * it raises through a TrackedDrag. The paths arrive only after they are requested, so the enter is
 * held back until then. A leave may be followed by a drop, so it counts only once it has settled.
 */
#include "host/gtk/drag_session.hpp"

#include <gtest/gtest.h>

#include "../tracked_drag.hpp"

namespace {

using Lines = std::vector<std::string>;
using Reply = host::gtk::DragSession::Reply;

constexpr const char* kList = "file:///home/u/a.txt\r\n";

// The lines of the host events the drag raised since the last call.
Lines take(host_test::TrackedDrag& drag) {
  Lines lines;
  // The exchange empties the collected events, so each check sees only what was raised since the
  // previous one.
  for (const auto& event : std::exchange(drag.events, {})) {
    lines.push_back(event.name + " " + event.payload.dump());
  }
  return lines;
}

TEST(DragSession, EnterWaitsForThePathsThenOverEventsFollow) {
  host_test::TrackedDrag seen;
  host::gtk::DragSession drag(seen);
  // Only the first motion asks for the paths. The enter then carries the latest position, 11,21,
  // not the one where the drag came in.
  EXPECT_TRUE(drag.motion({10, 20}).request_data);
  EXPECT_FALSE(drag.motion({11, 21}).request_data);  // still waiting for the paths
  EXPECT_EQ(take(seen), Lines{});
  EXPECT_FALSE(drag.data_received(kList).finish_drop);
  EXPECT_EQ(take(seen),
            Lines{R"(host://drag-enter {"paths":["/home/u/a.txt"],"position":{"x":11,"y":21}})"});
  drag.motion({12, 22});
  EXPECT_EQ(take(seen), Lines{R"(host://drag-over {"position":{"x":12,"y":22}})"});
}

TEST(DragSession, TheLeaveBeforeADropIsNotALeave) {
  host_test::TrackedDrag seen;
  host::gtk::DragSession drag(seen);
  drag.motion({1, 1});
  drag.data_received(kList);
  take(seen);
  drag.leave();
  // The paths are already known, so the drop can finish at once, and it cancels the leave still
  // waiting to settle.
  EXPECT_TRUE(drag.drop({5, 6}).finish_drop);
  EXPECT_EQ(take(seen),
            Lines{R"(host://drag-drop {"paths":["/home/u/a.txt"],"position":{"x":5,"y":6}})"});
  drag.leave_settled();
  EXPECT_EQ(take(seen), Lines{});
}

TEST(DragSession, ALeaveWithNoDropIsReportedOnceSettled) {
  host_test::TrackedDrag seen;
  host::gtk::DragSession drag(seen);
  drag.motion({1, 1});
  drag.data_received(kList);
  take(seen);
  drag.leave();
  EXPECT_EQ(take(seen), Lines{});
  drag.leave_settled();
  EXPECT_EQ(take(seen), Lines{"host://drag-leave null"});
  // A new drag starts over with an enter.
  EXPECT_TRUE(drag.motion({2, 2}).request_data);
}

TEST(DragSession, ADropBeforeThePathsArriveReportsEnterThenDrop) {
  struct Case {
    const char* what;
    bool motion_first;
    Lines expected;
  };
  const std::vector<Case> cases = {
      {"a motion, then the drop",
       true,
       {R"(host://drag-enter {"paths":["/home/u/a.txt"],"position":{"x":1,"y":1}})",
        R"(host://drag-drop {"paths":["/home/u/a.txt"],"position":{"x":3,"y":4}})"}},
      {"a drop with no motion before it",
       false,
       {R"(host://drag-enter {"paths":["/home/u/a.txt"],"position":{"x":3,"y":4}})",
        R"(host://drag-drop {"paths":["/home/u/a.txt"],"position":{"x":3,"y":4}})"}},
  };
  for (const Case& c : cases) {
    host_test::TrackedDrag seen;
    host::gtk::DragSession drag(seen);
    if (c.motion_first) {
      EXPECT_TRUE(drag.motion({1, 1}).request_data) << c.what;
    }
    const Reply dropped = drag.drop({3, 4});
    // An earlier motion has already asked for the paths, so only a drop without one has to ask.
    EXPECT_EQ(dropped.request_data, !c.motion_first) << c.what;
    EXPECT_FALSE(dropped.finish_drop) << c.what;
    EXPECT_EQ(take(seen), Lines{}) << c.what;
    // The drop was held until now: the list's arrival raises both events and tells the caller to
    // finish. With a motion first, the enter keeps its 1,1 and the drop its 3,4.
    EXPECT_TRUE(drag.data_received(kList).finish_drop) << c.what;
    EXPECT_EQ(take(seen), c.expected) << c.what;
    // The drag is over: a late list is no new drag.
    drag.data_received(kList);
    EXPECT_EQ(take(seen), Lines{}) << c.what;
  }
}

TEST(DragSession, ADragThatLeavesBeforeItsPathsArriveReportsNothing) {
  host_test::TrackedDrag seen;
  host::gtk::DragSession drag(seen);
  drag.motion({1, 1});
  drag.leave();
  drag.leave_settled();
  // The list answers a drag that has already gone, so it neither raises an enter nor finishes a
  // drop.
  EXPECT_FALSE(drag.data_received(kList).finish_drop);
  EXPECT_EQ(take(seen), Lines{});
}

TEST(DragSession, ASourceWithNoFilesStillGivesTheHostItsDrag) {
  host_test::TrackedDrag seen;
  host::gtk::DragSession drag(seen);
  drag.motion({1, 1});
  // An empty list still counts as the answer to the request, unlike a list that has not arrived,
  // so the enter is raised with no paths.
  drag.data_received({});
  EXPECT_TRUE(drag.drop({3, 4}).finish_drop);
  EXPECT_EQ(take(seen), (Lines{R"(host://drag-enter {"paths":[],"position":{"x":1,"y":1}})",
                               R"(host://drag-drop {"paths":[],"position":{"x":3,"y":4}})"}));
}

TEST(DragSession, UriListsBecomeLocalPaths) {
  // Escapes are decoded, so %20 becomes a space; the comment, the web address and the blank line
  // are skipped. Lines may end in CRLF or in LF alone.
  EXPECT_EQ(host::gtk::paths_from_uri_list("# comment\r\nfile:///tmp/a%20b.txt\r\n"
                                           "https://example.com/x\r\n\r\nfile:///home/u/c\n"),
            (std::vector<std::string>{"/tmp/a b.txt", "/home/u/c"}));
  EXPECT_TRUE(host::gtk::paths_from_uri_list("").empty());
}

}  // namespace
