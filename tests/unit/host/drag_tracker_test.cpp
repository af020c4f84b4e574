/*
 * Drives a drag tracker through scripted enters, moves, drops and leaves, and compares what each
 * step returns with lines made of an event's name and its JSON payload. The step helpers return
 * callables that take the tracker as an argument, so a table can describe whole drags before a
 * tracker exists.
 */
#include "host/drag_tracker.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Lines = std::vector<std::string>;
const std::vector<std::string> kPaths = {"/home/u/a.txt"};

// A drag as a backend reports it, step by step; each step gives the events it raised.
struct DragCase {
  const char* what;
  std::vector<std::function<std::vector<host::events::HostEvent>(host::DragTracker&)>> steps;
  std::vector<Lines> raised;  // per step
};

// The payload is part of the compared text, so a wrong position or path fails too. An event
// without data prints as "null", which is why kLeave ends that way.
Lines names(const std::vector<host::events::HostEvent>& events) {
  Lines out;
  for (const auto& event : events) out.push_back(event.name + " " + event.payload.dump());
  return out;
}

// The coordinates are captured by value because the callable runs long after this function has
// returned.
auto enter(int x, int y) {
  return [=](host::DragTracker& drag) { return drag.entered({x, y}, kPaths); };
}
auto move(int x, int y) {
  return [=](host::DragTracker& drag) { return drag.moved({x, y}); };
}
auto drop(int x, int y) {
  return [=](host::DragTracker& drag) { return drag.dropped({x, y}, kPaths); };
}
auto leave() {
  return [](host::DragTracker& drag) { return drag.left(); };
}

constexpr const char* kEnter11 =
    R"(host://drag-enter {"paths":["/home/u/a.txt"],"position":{"x":1,"y":1}})";
constexpr const char* kOver22 = R"(host://drag-over {"position":{"x":2,"y":2}})";
constexpr const char* kDrop34 =
    R"(host://drag-drop {"paths":["/home/u/a.txt"],"position":{"x":3,"y":4}})";
constexpr const char* kEnter34 =
    R"(host://drag-enter {"paths":["/home/u/a.txt"],"position":{"x":3,"y":4}})";
constexpr const char* kLeave = "host://drag-leave null";

// A drop without an enter gives two events in one step, both at the drop's position.
TEST(DragTracker, RaisesEventsOnlyForADragOverThePage) {
  const std::vector<DragCase> cases = {
      {"enter, move, drop",
       {enter(1, 1), move(2, 2), drop(3, 4)},
       {{kEnter11}, {kOver22}, {kDrop34}}},
      {"enter, move, leave", {enter(1, 1), move(2, 2), leave()}, {{kEnter11}, {kOver22}, {kLeave}}},
      {"a drop with no enter is both", {drop(3, 4)}, {{kEnter34, kDrop34}}},
      {"a move or a leave with no drag over the page raises nothing",
       {move(2, 2), leave()},
       {{}, {}}},
      {"after a drop the drag is over: a move, a leave raise nothing, a drop enters again",
       {enter(1, 1), drop(3, 4), move(2, 2), leave(), drop(3, 4)},
       {{kEnter11}, {kDrop34}, {}, {}, {kEnter34, kDrop34}}},
      {"after a leave a new drag starts with its enter",
       {enter(1, 1), leave(), move(2, 2), enter(1, 1)},
       {{kEnter11}, {kLeave}, {}, {kEnter11}}},
  };
  for (const DragCase& c : cases) {
    // A fresh tracker for each case keeps an unfinished drag from reaching the next one.
    host::DragTracker drag("main");
    // A step that raises nothing still needs an empty entry; stopping here keeps the loop from
    // indexing past the shorter list.
    ASSERT_EQ(c.steps.size(), c.raised.size()) << c.what;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      EXPECT_EQ(names(c.steps[i](drag)), c.raised[i]) << c.what << ", step " << i;
    }
  }
}

}  // namespace
