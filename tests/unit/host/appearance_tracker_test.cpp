/*
 * Drives the tracker through scripted events and checks, as short text lines, the actions it asks
 * for at each step. A step becomes one call on the tracker, which hands its actions to the
 * recorder's callback before that call returns. Two things are followed apart: the state, which
 * says what read is out, and whether the tracker has settled, before which toolkit changes report
 * nothing. A time-out settles without ending the read, so a late answer still applies.
 */
#include "host/appearance_tracker.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using host::AppearanceTracker;
using host::web_policy::ColorScheme;
using Action = AppearanceTracker::Action;
using State = AppearanceTracker::State;
using Lines = std::vector<std::string>;

// An empty value and a stated kNoPreference get different words, so the expected lines can tell
// "report none" from "report no-preference".
std::string scheme_name(std::optional<ColorScheme> scheme) {
  if (!scheme) return "none";
  switch (*scheme) {
    case ColorScheme::kNoPreference:
      return "no-preference";
    case ColorScheme::kPreferDark:
      return "dark";
    case ColorScheme::kPreferLight:
      return "light";
  }
  return "?";
}

std::string state_name(State state) {
  switch (state) {
    case State::kWaitingForBus:
      return "waiting for bus";
    case State::kReading:
      return "reading";
    case State::kReadingLegacy:
      return "reading legacy";
    case State::kIdle:
      return "idle";
  }
  return "?";
}

// Reads only the field that goes with the kind: method for a read, dark for a variant, desktop for
// a report.
std::string line_of(const Action& action) {
  switch (action.kind) {
    case Action::Kind::kRead:
      return "read " + std::string(action.method);
    case Action::Kind::kStartSettleTimer:
      return "start timer";
    case Action::Kind::kStopSettleTimer:
      return "stop timer";
    case Action::Kind::kSetChromeVariant:
      return action.dark ? "dark variant" : "light variant";
    case Action::Kind::kResetChromeVariant:
      return "reset variant";
    case Action::Kind::kReport:
      return "report " + scheme_name(action.desktop);
  }
  return "?";
}

// kUnknownMethod and kFailure both become read_failed, with different reasons: the first can lead
// to a read under the other method name, the second ends the reading.
enum class Event { kBus, kNoBus, kAnswer, kUnknownMethod, kFailure, kTimeout, kChange, kToolkit };

struct Step {
  Event event;
  Lines actions;                                    // what the tracker asks for, in order
  ColorScheme scheme = ColorScheme::kNoPreference;  // of an answer or a change
};

// Records every action; `echo` does what the toolkit does when its dark-variant setting is set or
// reset: it announces the change at once, from inside the call.
class Recorder {
 public:
  // The callback holds this object's address, so a Recorder must stay where it was built. tracker_
  // is declared last, so echo_ and lines_ are ready before it and outlive it.
  explicit Recorder(bool echo = false)
      : echo_(echo), tracker_([this](const Action& action) { record(action); }) {}

  Lines feed(const Step& step) {
    // Clearing first makes the result this step's actions alone, while the tracker keeps its state
    // from step to step.
    lines_.clear();
    switch (step.event) {
      case Event::kBus:
        tracker_.bus_available();
        break;
      case Event::kNoBus:
        tracker_.bus_unavailable();
        break;
      case Event::kAnswer:
        tracker_.read_answered(step.scheme);
        break;
      case Event::kUnknownMethod:
        tracker_.read_failed(AppearanceTracker::ReadFailure::kUnknownMethod);
        break;
      case Event::kFailure:
        tracker_.read_failed(AppearanceTracker::ReadFailure::kOther);
        break;
      case Event::kTimeout:
        tracker_.settle_timeout();
        break;
      case Event::kChange:
        tracker_.portal_changed(step.scheme);
        break;
      case Event::kToolkit:
        tracker_.toolkit_changed();
        break;
    }
    return lines_;
  }

  const AppearanceTracker& tracker() const { return tracker_; }

 private:
  void record(const Action& action) {
    // Recorded before the echo, so the variant's line stands ahead of whatever the nested call
    // adds.
    lines_.push_back(line_of(action));
    if (echo_ && (action.kind == Action::Kind::kSetChromeVariant ||
                  action.kind == Action::Kind::kResetChromeVariant)) {
      // Re-enters the tracker while its own call is still under way. Once settled it reports from
      // here and again when the outer call goes on: "dark variant", "report dark", "report dark".
      // Reports are not echoed, so they nest no further.
      tracker_.toolkit_changed();
    }
  }

  bool echo_;
  Lines lines_;
  AppearanceTracker tracker_;
};

struct Case {
  std::string name;
  std::vector<Step> steps;
  // Checked after the last step, and apart from settled: a time-out alone leaves kReading with
  // settled true.
  State state;
  bool settled;
  bool echo = false;
};

constexpr auto kDark = ColorScheme::kPreferDark;
constexpr auto kLight = ColorScheme::kPreferLight;
constexpr auto kNone = ColorScheme::kNoPreference;
const Lines kFirstRead = {"read ReadOne", "start timer"};

// An unknown ReadOne leads to one try of Read, under the same timer; a second unknown ends the
// reading. Once idle, further answers and failures bring no action, but changes still do.
TEST(AppearanceTracker, FollowsTheEventsToTheirActions) {
  // Settling stops the timer, unless it ran out or never started, and then reports. A first answer
  // sets the variant before settling, so it gives one report; a change that comes first settles on
  // "none" and is then applied, so it gives two. With echo the order shows: the notice inside the
  // first answer finds the tracker unsettled and adds nothing, while the one inside the change
  // adds a report. The variant is reset only if one was set, so a second no-preference change
  // brings a report alone.
  const std::vector<Case> cases = {
      {"answer before the time-out",
       {{Event::kBus, kFirstRead},
        {Event::kAnswer, {"dark variant", "stop timer", "report dark"}, kDark}},
       State::kIdle,
       true},
      {"time-out, then a late answer still applies",
       {{Event::kBus, kFirstRead},
        {Event::kTimeout, {"report none"}},
        {Event::kAnswer, {"light variant", "report light"}, kLight}},
       State::kIdle,
       true},
      {"unknown ReadOne, then Read answers",
       {{Event::kBus, kFirstRead},
        {Event::kUnknownMethod, {"read Read"}},
        {Event::kAnswer, {"dark variant", "stop timer", "report dark"}, kDark}},
       State::kIdle,
       true},
      {"unknown twice: Read is tried once, then no portal",
       {{Event::kBus, kFirstRead},
        {Event::kUnknownMethod, {"read Read"}},
        {Event::kUnknownMethod, {"stop timer", "report none"}}},
       State::kIdle,
       true},
      {"any other failure settles at once",
       {{Event::kBus, kFirstRead}, {Event::kFailure, {"stop timer", "report none"}}},
       State::kIdle,
       true},
      {"time-out, then unknown ReadOne: Read still tried, with no new timer",
       {{Event::kBus, kFirstRead},
        {Event::kTimeout, {"report none"}},
        {Event::kUnknownMethod, {"read Read"}},
        {Event::kAnswer, {"dark variant", "report dark"}, kDark}},
       State::kIdle,
       true},
      {"time-out while Read is asked, then Read unknown too",
       {{Event::kBus, kFirstRead},
        {Event::kUnknownMethod, {"read Read"}},
        {Event::kTimeout, {"report none"}},
        {Event::kUnknownMethod, {}}},
       State::kIdle,
       true},
      {"no session bus: the toolkit decides, and its changes report",
       {{Event::kNoBus, {"report none"}}, {Event::kToolkit, {"report none"}}},
       State::kIdle,
       true},
      {"a change before the first answer settles first, then applies",
       {{Event::kBus, kFirstRead},
        {Event::kChange, {"stop timer", "report none", "dark variant", "report dark"}, kDark},
        {Event::kAnswer, {"light variant", "report light"}, kLight}},
       State::kIdle,
       true},
      {"a change after the time-out applies, the read still outstanding",
       {{Event::kBus, kFirstRead},
        {Event::kTimeout, {"report none"}},
        {Event::kChange, {"light variant", "report light"}, kLight}},
       State::kReading,
       true},
      {"toolkit changes report only once settled",
       {{Event::kBus, kFirstRead},
        {Event::kToolkit, {}},
        {Event::kTimeout, {"report none"}},
        {Event::kToolkit, {"report none"}}},
       State::kReading,
       true},
      {"no preference hands the setting back, once",
       {{Event::kBus, kFirstRead},
        {Event::kAnswer, {"stop timer", "report no-preference"}, kNone},
        {Event::kChange, {"dark variant", "report dark"}, kDark},
        {Event::kChange, {"reset variant", "report no-preference"}, kNone},
        {Event::kChange, {"report no-preference"}, kNone}},
       State::kIdle,
       true},
      {"nothing settles while the bus is awaited or the read is out",
       {{Event::kToolkit, {}}, {Event::kBus, kFirstRead}, {Event::kToolkit, {}}},
       State::kReading,
       false},
      {"events with nothing outstanding do nothing",
       {{Event::kAnswer, {}, kDark},
        {Event::kTimeout, {}},
        {Event::kBus, kFirstRead},
        {Event::kBus, {}},
        {Event::kNoBus, {}},
        {Event::kAnswer, {"dark variant", "stop timer", "report dark"}, kDark},
        {Event::kAnswer, {}, kLight},
        {Event::kFailure, {}},
        {Event::kTimeout, {}}},
       State::kIdle,
       true},
      // The toolkit announces an override from inside the call that sets it.
      {"the toolkit's notice of the first override reports nothing before settling",
       {{Event::kBus, kFirstRead},
        {Event::kAnswer, {"dark variant", "stop timer", "report dark"}, kDark}},
       State::kIdle,
       true,
       true},
      {"the toolkit's notice of a later override reports the new scheme",
       {{Event::kBus, kFirstRead},
        {Event::kTimeout, {"report none"}},
        {Event::kAnswer, {"dark variant", "report dark", "report dark"}, kDark},
        {Event::kChange, {"reset variant", "report no-preference", "report no-preference"}, kNone}},
       State::kIdle,
       true,
       true},
      {"a change before settling: settled by the time the toolkit notices",
       {{Event::kBus, kFirstRead},
        {Event::kChange,
         {"stop timer", "report none", "light variant", "report light", "report light"},
         kLight}},
       State::kReading,
       true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder recorder(c.echo);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i));
      // The whole list is compared, so a missing, extra or misplaced action fails the step; an
      // empty list means the event must do nothing.
      EXPECT_EQ(recorder.feed(c.steps[i]), c.steps[i].actions);
    }
    // Compared by name so that a failure prints words.
    EXPECT_EQ(state_name(recorder.tracker().state()), state_name(c.state));
    EXPECT_EQ(recorder.tracker().settled(), c.settled);
  }
}

// The results of feed are dropped here, so the empty action lists in these steps assert nothing.
TEST(AppearanceTracker, KeepsTheDesktopsLastStatedScheme) {
  Recorder recorder;
  EXPECT_EQ(recorder.tracker().desktop(), std::nullopt);
  recorder.feed({Event::kBus, {}});
  recorder.feed({Event::kTimeout, {}});
  // The time-out settled the tracker, yet no scheme was stated, so the value stays empty.
  EXPECT_EQ(recorder.tracker().desktop(), std::nullopt);
  recorder.feed({Event::kChange, {}, kLight});
  EXPECT_EQ(recorder.tracker().desktop(), kLight);
  recorder.feed({Event::kAnswer, {}, kNone});
  // No preference is a stated scheme: it replaces light and does not empty the value.
  EXPECT_EQ(recorder.tracker().desktop(), kNone);
}

}  // namespace
