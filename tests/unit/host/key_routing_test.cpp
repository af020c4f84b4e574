/*
 * Replays short scripts of window events to check whether the page or the menu gets a key press
 * first, and which shortcut held by the page is carried out once the page stops answering. Small
 * builders make the steps, a case strings them together, and one parameterized test feeds them in
 * order to a fresh KeyRouting, comparing its answers as it goes. Two clocks are involved: the time
 * inside a stroke tells presses apart and orders them, while the test's own clock measures how
 * long the page has held one.
 */
#include "host/key_routing.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "../case_name.hpp"
#include "records/context.hpp"

namespace {

using host::KeyRoute;
using host::KeyRouting;
using host::KeyStroke;
using Kind = host::menu::ItemKind;
using namespace std::chrono_literals;

// The menu the Linux window shows.
const host::menu::Menu& linux_menu() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // for every case.
  static const host::menu::Menu menu = [] {
    const context::Context context = context::build_context();
    return host::menu::for_linux(
        host::menu::default_menu(context.package, context.settings.bundle, "Tessaline"));
  }();
  return menu;
}

// The time is part of what identifies a press: the same key with the same time stands for one
// press coming back, while "q" at 1000 and "q" at 1500 are two presses.
KeyStroke control(const char* key, std::uint32_t time) {
  return KeyStroke{.keys = {.key = key, .control = true}, .time = time};
}
KeyStroke plain(const char* key, std::uint32_t time) {
  return KeyStroke{.keys = {.key = key}, .time = time};
}

// One thing the window reports, and what the routing is to answer.
struct Step {
  enum Action {
    kPress,      // a press reaches the window; expects `route`
    kTake,       // the page took the press
    kPressTake,  // both, for a press the page takes as it arrives; expects `route`
    kButton,     // a button went down over the page
    kHangs,      // the engine reports the page does not answer; expects `carry_out`
    kAnswers,    // the engine reports it answers again; expects `carry_out`
    kEnded,      // its web process ended
    kWait,       // `seconds` pass
  } action;
  KeyStroke key{};
  // The defaults are expectations too: a press that names no route must go to the page first, and
  // a report that names no carry_out must carry nothing out.
  KeyRoute route = KeyRoute::kPageFirst;
  std::optional<Kind> carry_out{};
  int seconds = 0;
};

struct Case {
  const char* what;
  std::vector<Step> steps;

  // GoogleTest finds this by argument lookup when it prints a parameter; without it a failure
  // would show the case as raw bytes.
  friend void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }
};

const KeyStroke kQuit = control("q", 1000);
const KeyStroke kClose = control("w", 1000);

// Does not tell the routing that the page took the key, so it serves both for a press that nobody
// holds and for the page handing back one it took earlier.
Step press(KeyStroke key, KeyRoute route) {
  return {.action = Step::kPress, .key = key, .route = route};
}
Step typed(KeyStroke key, KeyRoute route = KeyRoute::kPageFirst) {
  return {.action = Step::kPressTake, .key = key, .route = route};
}
Step hangs(std::optional<Kind> carry_out = std::nullopt) {
  return {.action = Step::kHangs, .carry_out = carry_out};
}
Step answers() {
  return {.action = Step::kAnswers};
}
Step wait(int seconds) {
  return {.action = Step::kWait, .seconds = seconds};
}

class KeyRoutingSteps : public testing::TestWithParam<Case> {};

TEST_P(KeyRoutingSteps, RoutesKeysAndCarriesOutWhatAHungPageHeld) {
  const Case& c = GetParam();
  KeyRouting keys(linux_menu());
  // Simulated time: only kWait moves it, so a case can pass the life of a held shortcut without
  // sleeping.
  auto now = KeyRouting::Clock::time_point{} + 1h;
  for (std::size_t index = 0; index < c.steps.size(); ++index) {
    const Step& step = c.steps[index];
    const std::string where = std::string(c.what) + ", step " + std::to_string(index);
    switch (step.action) {
      case Step::kPress:
        EXPECT_EQ(keys.press(step.key), step.route) << where;
        break;
      case Step::kTake:
        keys.taken_by_page(step.key, now);
        break;
      case Step::kPressTake:
        EXPECT_EQ(keys.press(step.key), step.route) << where;
        keys.taken_by_page(step.key, now);
        break;
      case Step::kButton:
        keys.button_pressed();
        break;
      case Step::kHangs:
      case Step::kAnswers: {
        const bool responsive = step.action == Step::kAnswers;
        const KeyRouting::Change change = keys.responsiveness(responsive, now);
        // Each report in a case must flip the state. A new routing counts the page as answering,
        // so a case can't open with answers(), nor have two hangs() without an answer or a new
        // process between them.
        EXPECT_TRUE(change.changed) << where;
        EXPECT_EQ(change.carry_out, step.carry_out) << where;
        EXPECT_EQ(keys.page_responsive(), responsive) << where;
        // The same report again changes nothing and carries nothing out.
        const KeyRouting::Change again = keys.responsiveness(responsive, now);
        EXPECT_FALSE(again.changed) << where;
        EXPECT_EQ(again.carry_out, std::nullopt) << where;
        break;
      }
      case Step::kEnded:
        // Has no check of its own; later steps show its effect. In the last case the second
        // hangs() counts as a change only because the end of the process put the routing back to
        // answering, and it carries out nothing although Close Window was typed just before that
        // end.
        keys.process_ended();
        break;
      case Step::kWait:
        now += std::chrono::seconds(step.seconds);
        break;
    }
  }
}

// Only Quit and Close Window are ever expected to be carried out, and only while they are the
// user's last input. The life of a held shortcut includes its limit: a wait of exactly
// kHeldShortcutLife still carries Quit out, one second more does not. Later is judged modulo 2^32:
// a Quit at 0xFFFFFFF0 followed by a key at 5 is 21 ticks older, so that key cancels it, while a
// press at 990 after a Quit at 1000 does not. Test names are made from the descriptions, and
// GoogleTest needs them unique, so each description must stay distinct.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyRoutingSteps,
    testing::Values(
        Case{"a page that answers sees keys first; a shortcut handed back is the menu's",
             {typed(kQuit), press(kQuit, KeyRoute::kPageFirst), hangs()}},
        Case{"a page that does not answer comes after every shortcut",
             {typed(plain("a", 900)), hangs(), press(kQuit, KeyRoute::kMenuFirst),
              press(control("m", 1100), KeyRoute::kMenuFirst),
              press(plain("b", 1200), KeyRoute::kMenuFirst)}},
        Case{"and first again once it answers",
             {hangs(), answers(), press(kQuit, KeyRoute::kPageFirst)}},
        Case{"a held Quit is carried out at the report, and its hand-back dropped",
             {typed(kQuit), wait(3), hangs(Kind::kQuit), press(kQuit, KeyRoute::kDrop),
              // Only that press: the next one is the user's again.
              press(kQuit, KeyRoute::kMenuFirst)}},
        Case{"a held Close Window too",
             {typed(kClose), wait(3), hangs(Kind::kCloseWindow), answers(),
              press(kClose, KeyRoute::kDrop)}},
        Case{"a held Quit is carried out only once",
             {typed(kQuit), hangs(Kind::kQuit), answers(), hangs()}},
        Case{"a held Quit at the limit of its life",
             {typed(kQuit), wait(KeyRouting::kHeldShortcutLife.count()), hangs(Kind::kQuit)}},
        Case{"a Quit held longer was most likely consumed: the page answered it long ago",
             {typed(kQuit), wait(KeyRouting::kHeldShortcutLife.count() + 1), hangs(),
              press(kQuit, KeyRoute::kMenuFirst)}},
        Case{"a Quit handed back was the menu's already",
             {typed(kQuit), press(kQuit, KeyRoute::kPageFirst), hangs()}},
        Case{"a key typed after the Quit is the user's last input",
             {typed(kQuit), typed(plain("a", 1001)), hangs()}},
        Case{"a later Quit is held in its place",
             {typed(kQuit), typed(control("q", 1500)), hangs(Kind::kQuit),
              press(control("q", 1500), KeyRoute::kDrop)}},
        Case{"a press from the same moment (its modifier's hand-back) does not count",
             {typed(kQuit), press(plain("Control_L", 1000), KeyRoute::kPageFirst),
              hangs(Kind::kQuit)}},
        Case{"nor does an earlier press the page hands back late",
             {typed(plain("a", 990)), typed(kQuit), press(plain("a", 990), KeyRoute::kPageFirst),
              hangs(Kind::kQuit)}},
        Case{"across the display clock's wrap, a later key still counts",
             {typed(control("q", 0xFFFFFFF0u)), typed(plain("a", 5)), hangs()}},
        Case{"a click after the Quit is the user's last input",
             {typed(kQuit), {.action = Step::kButton}, hangs()}},
        Case{"other shortcuts the page held are not carried out",
             {typed(control("m", 1000)), typed(control("c", 1000)), typed(plain("F11", 1000)),
              hangs()}},
        Case{"Quit with another modifier is another key",
             {typed(KeyStroke{.keys = {.key = "q", .shift = true, .control = true}, .time = 1000}),
              typed(KeyStroke{.keys = {.key = "q", .command = true}, .time = 1000}),
              typed(plain("q", 1000)), hangs()}},
        Case{"a press the page did not take is held by nobody",
             {press(kQuit, KeyRoute::kPageFirst), hangs()}},
        Case{"a new web process answers and holds nothing",
             {typed(kQuit),
              hangs(Kind::kQuit),
              {.action = Step::kEnded},
              press(plain("a", 2000), KeyRoute::kPageFirst),
              typed(kClose),
              {.action = Step::kEnded},
              hangs()}}),
    [](const auto& info) { return unit::case_name(info.param.what); });

}  // namespace
