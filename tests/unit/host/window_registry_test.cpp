/*
 * Drives a window registry by hand in place of a windowing backend and checks the events, states
 * and return values it gives back. A window is registered, reported as created and followed by
 * ready() before changes are reported; closing or quitting then leads to finish(). The last tests
 * build events directly and check their payloads and log text.
 */
#include "host/window_registry.hpp"

#include <gtest/gtest.h>

#include "host/app.hpp"

namespace {

using host::WindowRegistry;
using nlohmann::json;

// Records every host event as "name payload".
struct Recorder {
  std::vector<std::string> lines;
  std::vector<host::events::HostEvent> events;

  void attach(WindowRegistry& host) {
    // The callback holds this, so the recorder must stay at the same address while the registry
    // raises events.
    host.add_observer([this](const host::events::HostEvent& event) {
      lines.push_back(event.name + " " + event.payload.dump());
      events.push_back(event);
    });
  }
};

// The exit step writes through a reference, so the journal must outlive the app.
host::App make_app(std::vector<std::string>& journal) {
  auto builder = host::Builder().register_group(protocol::CommandGroup{
      .name = "shell",
      .exit = [&journal] { journal.push_back("exit step"); },
  });
  return std::move(*host::App::create(std::move(builder), context::build_context()));
}

// Brings a registry to the running state with one window. The recorder is attached before the
// window is created, so it holds both creation events; tests about later events clear the lines
// first.
struct Running {
  WindowRegistry host;
  Recorder recorder;
  Running() {
    recorder.attach(host);
    EXPECT_TRUE(host.register_window("main").has_value());
    host.window_created("main");
    host.ready();
  }
};

TEST(WindowRegistry, CreationRaisesWebviewThenWindowCreatedForEveryone) {
  Running run;
  EXPECT_EQ(run.recorder.lines,
            (std::vector<std::string>{R"(host://webview-created {"label":"main"})",
                                      R"(host://window-created {"label":"main"})"}));
  for (const auto& event : run.recorder.events) {
    EXPECT_EQ(event.target.kind, host::events::Target::Kind::kAny);
  }
  EXPECT_EQ(run.host.state(), WindowRegistry::State::kRunning);
}

TEST(WindowRegistry, ALabelCanBeRegisteredOnce) {
  Running run;
  auto again = run.host.register_window("main");
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().message, "a window with label `main` already exists");
}

TEST(WindowRegistry, ClosingTheLastWindowEndsTheLoopAndExitRunsTheGroupsExitSteps) {
  std::vector<std::string> journal;
  host::App app = make_app(journal);
  Running run;
  run.recorder.lines.clear();

  EXPECT_EQ(run.host.close_requested("main"), WindowRegistry::CloseAction::kClose);
  // No window is left, so the caller is told to end the loop. The exit steps wait for finish():
  // the journal is still empty below.
  EXPECT_EQ(run.host.destroyed("main"), WindowRegistry::AfterDestroy::kEndLoop);
  EXPECT_EQ(run.host.window_count(), 0u);
  EXPECT_EQ(run.host.state(), WindowRegistry::State::kExiting);
  EXPECT_EQ(run.recorder.lines,
            (std::vector<std::string>{"host://close-requested null", "host://destroyed null"}));
  EXPECT_TRUE(journal.empty());

  EXPECT_EQ(run.host.finish(app), 0);
  EXPECT_EQ(journal, std::vector<std::string>{"exit step"});
  EXPECT_EQ(run.host.state(), WindowRegistry::State::kEnded);
  // Clearing the lines left the events alone, so the creation events, which target everyone, are
  // still in this list and are passed over.
  for (const auto& event : run.recorder.events) {
    if (event.name == "host://close-requested" || event.name == "host://destroyed") {
      EXPECT_EQ(event.target, (host::events::Target{host::events::Target::Kind::kWindow, "main"}));
    }
  }
}

TEST(WindowRegistry, QuitEndsWithStatusZeroAndNoWindowEvents) {
  std::vector<std::string> journal;
  host::App app = make_app(journal);
  Running run;
  run.recorder.lines.clear();

  run.host.quit();
  // The backend tears the window down after the loop; nothing is raised for it.
  EXPECT_EQ(run.host.destroyed("main"), WindowRegistry::AfterDestroy::kKeepRunning);
  run.host.resized("main", {100, 100});
  EXPECT_EQ(run.host.finish(app), 0);
  EXPECT_TRUE(run.recorder.lines.empty());
  EXPECT_EQ(journal, std::vector<std::string>{"exit step"});
  EXPECT_EQ(run.host.window_count(), 0u);
}

TEST(WindowRegistry, ResizeAndMoveAreRaisedOnlyForChanges) {
  Running run;
  run.recorder.lines.clear();
  // Seven calls give four lines: the two repeats and the unregistered label raise nothing. A move
  // to x -5 changes one coordinate and counts.
  run.host.resized("main", {1200, 800});
  run.host.resized("main", {1200, 800});
  run.host.moved("main", {360, 140});
  run.host.moved("main", {360, 140});
  run.host.moved("main", {-5, 140});
  run.host.resized("main", {2000, 1400});
  run.host.resized("other", {1, 1});
  // The JSON library sorts object keys, so height stands before width.
  EXPECT_EQ(run.recorder.lines, (std::vector<std::string>{
                                    R"(host://resize {"height":800,"width":1200})",
                                    R"(host://move {"x":360,"y":140})",
                                    R"(host://move {"x":-5,"y":140})",
                                    R"(host://resize {"height":1400,"width":2000})",
                                }));
}

TEST(WindowRegistry, FocusScaleAndThemeSwitches) {
  Running run;
  run.recorder.lines.clear();
  run.host.focus_changed("main", true);
  run.host.focus_changed("main", false);
  // 1200 by 800 at scale 2 is reported as 2400 by 1600 physical pixels.
  run.host.scale_changed("main", 2, host::events::physical_size({1200, 800}, 2));
  run.host.theme_observed("main", settings::Theme::kLight);  // the starting point
  run.host.theme_observed("main", settings::Theme::kLight);
  // Of the four observations, just this switch and the one back to light raise events.
  run.host.theme_observed("main", settings::Theme::kDark);
  run.host.theme_observed("main", settings::Theme::kLight);
  EXPECT_EQ(run.recorder.lines,
            (std::vector<std::string>{
                "host://focus null",
                "host://blur null",
                R"(host://scale-change {"scaleFactor":2.0,"size":{"height":1600,"width":2400}})",
                R"(host://theme-changed "dark")",
                R"(host://theme-changed "light")",
            }));
}

TEST(HostEvents, PhysicalSizesAreRoundedProducts) {
  using host::events::physical_size;
  EXPECT_EQ(physical_size({1000, 700}, 2), (host::events::PhysicalSize{2000, 1400}));
  EXPECT_EQ(physical_size({1000, 700}, 1.25), (host::events::PhysicalSize{1250, 875}));
  // 333 times 1.5 is 499.5, which rounds up to 500.
  EXPECT_EQ(physical_size({333, 333}, 1.5), (host::events::PhysicalSize{500, 500}));
}

TEST(HostEvents, DragPayloads) {
  const std::vector<std::string> paths = {"/tmp/a b.txt", "/tmp/c"};
  // Comparing parsed JSON keeps key order and spacing in the expected text from mattering.
  EXPECT_EQ(host::events::drag_entered("main", paths, {3, 4}).payload,
            json::parse(R"({"paths":["/tmp/a b.txt","/tmp/c"],"position":{"x":3,"y":4}})"));
  EXPECT_EQ(host::events::drag_over("main", {5, 6}).payload,
            json::parse(R"({"position":{"x":5,"y":6}})"));
  EXPECT_EQ(host::events::drag_dropped("main", paths, {7, 8}).name, "host://drag-drop");
  // Leaving carries neither paths nor a position, so the payload is JSON null.
  EXPECT_EQ(host::events::drag_left("main").payload, nullptr);
}

TEST(HostEvents, ALogLineNamesEventPayloadAndTarget) {
  // A window target is written with its label; for the any target the key is left out, not set to
  // null.
  EXPECT_EQ(host::events::to_log_line(host::events::resized("main", {2400, 1600})),
            R"({"event":"host://resize","payload":{"height":1600,"width":2400},)"
            R"("target":{"kind":"window","label":"main"}})");
  EXPECT_EQ(host::events::to_log_line(host::events::window_created("main")),
            R"({"event":"host://window-created","payload":{"label":"main"},)"
            R"("target":{"kind":"any"}})");
}

}  // namespace
