/*
 * Registers command groups whose start and exit steps write to a shared journal, then reads the
 * journal to see which steps the host ran and in what order. One test creates the app and ends it
 * by hand; the other goes through the full run with a fake backend and a group that fails to
 * start.
 */
#include "host/app.hpp"

#include <gtest/gtest.h>

#include "host/fake_backend.hpp"
#include "host/runtime.hpp"

namespace {

struct Journal {
  std::vector<std::string> entries;
};

// The steps outlive this call, so they copy `name` but hold `journal` by reference: the journal
// must outlive the app or builder that gets the group.
protocol::CommandGroup recording_group(const std::string& name, Journal& journal,
                                       bool start_fails) {
  return protocol::CommandGroup{
      .name = name,
      .start = [name, &journal, start_fails](const context::Context&) -> support::Result<void> {
        // Written before the failure is returned, so a refused start still shows in the journal.
        journal.entries.push_back("start " + name);
        if (start_fails) return support::fail(name + " refused to start");
        return {};
      },
      .exit = [name, &journal] { journal.entries.push_back("exit " + name); },
  };
}

TEST(App, RegistersTheApplicationsGroupsBeforeTheBuiltInOnes) {
  Journal journal;
  auto app =
      host::App::create(host::Builder().register_group(recording_group("shell", journal, false)),
                        context::build_context());
  ASSERT_TRUE(app.has_value());
  std::vector<std::string> names;
  for (const auto& group : app->groups().all()) names.push_back(group.name);
  EXPECT_EQ(names, (std::vector<std::string>{"shell", "path", "event", "window", "webview", "app",
                                             "resources", "image", "menu", "__HOST_CHANNEL__"}));
  EXPECT_EQ(journal.entries, std::vector<std::string>{"start shell"});
  app->run_exit_steps();
  // The second call must add nothing: the journal ends with a single "exit shell".
  app->run_exit_steps();
  EXPECT_EQ(journal.entries, (std::vector<std::string>{"start shell", "exit shell"}));
}

TEST(App, AFailingStartStepStopsTheStartAndFailsTheRun) {
  Journal journal;
  auto builder = host::Builder()
                     .register_group(recording_group("first", journal, true))
                     .register_group(recording_group("second", journal, false));
  testing_support::FakeBackend backend;
  auto status = host::run(std::move(builder), context::build_context(), backend);
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().message, "first refused to start");
  // Neither "start second" nor "exit first" may appear.
  EXPECT_EQ(journal.entries, std::vector<std::string>{"start first"});
  EXPECT_TRUE(backend.journal.empty()) << "the backend started after a failed start step";
}

}  // namespace
