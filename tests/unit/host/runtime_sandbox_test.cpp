/*
 * Runs the whole host start-up against a fake backend and checks when the sandbox for the web
 * processes is tried, what a failure does to the run, and what reaches standard error. Each test
 * first settles the opt-out variable, then sets what the fake's sandbox calls answer, then starts
 * the runtime, whose scripted steps close the window again. The returned status, the captured
 * standard error and the fake's journals together show how far the start-up got.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fake_backend.hpp"
#include "host/runtime.hpp"
#include "host/sandbox.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::FakeBackend;

// Sets or clears the engine's opt-out for one test and puts back what was there.
class OptOut {
 public:
  explicit OptOut(std::optional<std::string> value) {
    // The old value is copied into a string at once, because the pointer from getenv may stop
    // being valid when the variable is changed below.
    if (const char* before = std::getenv(host::sandbox::kOptOutVariable)) before_ = before;
    // An empty string still counts as a value: it sets the variable to nothing, which is not the
    // same as clearing it with nullopt.
    if (value) {
      ::setenv(host::sandbox::kOptOutVariable, value->c_str(), 1);
    } else {
      ::unsetenv(host::sandbox::kOptOutVariable);
    }
  }
  ~OptOut() {
    if (before_) {
      ::setenv(host::sandbox::kOptOutVariable, before_->c_str(), 1);
    } else {
      ::unsetenv(host::sandbox::kOptOutVariable);
    }
  }
  // A copy would put the old value back a second time, possibly after another test had set its
  // own.
  OptOut(const OptOut&) = delete;
  OptOut& operator=(const OptOut&) = delete;

 private:
  std::optional<std::string> before_;
};

class RuntimeSandboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests that run at the same time out of each other's
    // folders.
    root_ = fs::temp_directory_path() /
            ("tessaline-runtime-sandbox-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    backend_.data_folders = {(root_ / "data").string(), (root_ / "cache").string()};
    // The run ends as soon as its window is made.
    backend_.steps = {[&] { backend_.events.at("main")->close_requested(); },
                      [&] { backend_.events.at("main")->destroyed(); }};
  }
  void TearDown() override { fs::remove_all(root_); }

  // Runs the program; gives its outcome and what it wrote to standard error.
  std::pair<support::Result<int>, std::string> run() {
    testing::internal::CaptureStderr();
    auto status = host::run(host::Builder(), context::build_context(), backend_);
    return {std::move(status), testing::internal::GetCapturedStderr()};
  }

  fs::path root_;
  FakeBackend backend_;
};

TEST_F(RuntimeSandboxTest, ASandboxThatStartsConfinesTheWebProcessesToTheProgramsCacheFolder) {
  const OptOut none(std::nullopt);
  const auto [status, stderr_text] = run();
  ASSERT_TRUE(status.has_value()) << status.error().message;
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(backend_.sandbox_journal,
            (std::vector<std::string>{"try sandbox", "confine tessaline/libraries"}));
  EXPECT_EQ(stderr_text, "");
  EXPECT_EQ(backend_.windows.size(), 1u);
}

TEST_F(RuntimeSandboxTest, ASandboxThatCannotStartEndsTheStartUpWithOneLine) {
  const OptOut none(std::nullopt);
  backend_.sandbox_trial = support::fail("bwrap: No permissions to creating new namespace");
  const auto [status, stderr_text] = run();
  ASSERT_FALSE(status.has_value());
  const std::string line =
      host::sandbox::cannot_start_line("bwrap: No permissions to creating new namespace");
  // Already written: the entry point only maps it to the failure status.
  EXPECT_EQ(status.error().kind, support::Error::Kind::kReported);
  EXPECT_EQ(status.error().message, line);
  EXPECT_EQ(stderr_text, line + "\n");
  // The journal stops at the trial: after it fails, confinement is not asked for.
  EXPECT_EQ(backend_.sandbox_journal, std::vector<std::string>{"try sandbox"});
  // Neither the toolkit nor a window, so no page is ever loaded.
  EXPECT_EQ(backend_.journal, std::vector<std::string>{});
  EXPECT_TRUE(backend_.windows.empty());
}

TEST_F(RuntimeSandboxTest, AnEngineThatCannotBeKeptToTheProgramsFolderEndsTheStartUp) {
  const OptOut none(std::nullopt);
  // The trial is left at the fake's default, which passes, so the failure comes from the second
  // step and must end the start-up in the same way.
  backend_.sandbox_confinement = support::fail("the cache folder was read too early");
  const auto [status, stderr_text] = run();
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().kind, support::Error::Kind::kReported);
  EXPECT_EQ(stderr_text,
            host::sandbox::cannot_start_line("the cache folder was read too early") + "\n");
  EXPECT_EQ(backend_.journal, std::vector<std::string>{});
}

TEST_F(RuntimeSandboxTest, TheEnginesOptOutRunsUnconfinedAndSaysSo) {
  // Both values opt out, the empty one too: what counts is that the variable is set, not what it
  // holds.
  for (const char* value : {"1", ""}) {
    const OptOut set(value);
    FakeBackend backend;
    backend.data_folders = backend_.data_folders;
    // This trial would end the run if it were asked for, so status 0 and an empty sandbox journal
    // show that it was skipped.
    backend.sandbox_trial = support::fail("bwrap: No permissions to creating new namespace");
    backend.steps = {[&] { backend.events.at("main")->close_requested(); },
                     [&] { backend.events.at("main")->destroyed(); }};
    testing::internal::CaptureStderr();
    const auto status = host::run(host::Builder(), context::build_context(), backend);
    const std::string stderr_text = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(status.has_value()) << value << ": " << status.error().message;
    EXPECT_EQ(*status, 0) << value;
    EXPECT_EQ(backend.sandbox_journal, std::vector<std::string>{}) << value;
    EXPECT_EQ(stderr_text, host::sandbox::unconfined_line() + "\n") << value;
    EXPECT_EQ(backend.windows.size(), 1u) << value;
  }
}

TEST_F(RuntimeSandboxTest, AStartThatHandsOverNeverTriesTheSandbox) {
  const OptOut none(std::nullopt);
  backend_.bus_claim = host::instance::BusClaim::kRemote;
  // A start that hands over ends with status 0 before the sandbox matters, so even a failing trial
  // leaves no line and no journal entry.
  backend_.sandbox_trial = support::fail("bwrap: No permissions to creating new namespace");
  const auto [status, stderr_text] = run();
  ASSERT_TRUE(status.has_value()) << status.error().message;
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(backend_.sandbox_journal, std::vector<std::string>{});
  EXPECT_EQ(stderr_text, "");
}

}  // namespace
