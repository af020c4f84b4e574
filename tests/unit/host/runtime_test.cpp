#include "host/runtime.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fake_backend.hpp"
#include "host/loop_fault.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::FakeBackend;
using Kind = host::menu::ItemKind;

// A private temporary folder per test, removed afterwards.
class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("tessaline-runtime-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    backend_.data_folders = {(root_ / "data").string(), (root_ / "cache").string()};
  }
  void TearDown() override { fs::remove_all(root_); }

  support::Result<int> run(std::vector<std::string>* exit_journal = nullptr) {
    host::Builder builder;
    if (exit_journal) {
      builder = std::move(builder).register_group(protocol::CommandGroup{
          .name = "probe", .exit = [exit_journal] { exit_journal->push_back("exit"); }});
    }
    return host::run(std::move(builder), context::build_context(), backend_);
  }

  host::BackendWindow& main_window() { return *backend_.windows.at("main"); }

  fs::path root_;
  FakeBackend backend_;
};

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

TEST_F(RuntimeTest, SetsThePoliciesMakesTheWindowAndEndsWhenTheLastWindowCloses) {
  std::vector<std::string> exits;
  backend_.steps = {
      [&] { backend_.runtime->close_requested(main_window(), "main"); },
      [&] { backend_.runtime->window_destroyed("main"); },
      [&] { ADD_FAILURE() << "the loop went on after the last window was gone"; },
  };
  const auto status = run(&exits);
  ASSERT_TRUE(status.has_value()) << status.error().message;
  EXPECT_EQ(*status, 0);
  const std::string cookies = (root_ / "data" / "cookies.sqlite").string();
  EXPECT_EQ(
      backend_.journal,
      (std::vector<std::string>{"start com.tessaline.app Tessaline tessaline", "cookies " + cookies,
                                "refuse downloads", "window main https://tessaline.example/desktop",
                                "destroy main", "loop ended"}));
  EXPECT_EQ(exits, std::vector<std::string>{"exit"});
  // Website data is the user's alone.
  EXPECT_EQ(mode_of(root_ / "data"), 0700u);
  EXPECT_EQ(mode_of(root_ / "cache"), 0700u);
  EXPECT_EQ(mode_of(cookies), 0600u);
}

TEST_F(RuntimeTest, MenuItemsBecomeWindowPrimitivesAndQuitEndsTheLoop) {
  struct Case {
    Kind kind;
    const char* journal;  // null: nothing asked of the window
  };
  const std::vector<Case> cases = {
      {Kind::kCopy, "edit main"},
      {Kind::kPaste, "edit main"},
      {Kind::kMinimize, "minimize main"},
      {Kind::kMaximize, "maximize main"},
      {Kind::kFullScreen, "fullscreen main"},
      {Kind::kCloseWindow, "close main"},
      {Kind::kAbout, "about main Tessaline"},
      {Kind::kHide, nullptr},
      {Kind::kServices, nullptr},
  };
  for (const Case& c : cases) {
    backend_.steps.push_back([&, c] {
      const std::size_t before = backend_.journal.size();
      backend_.runtime->menu_item(main_window(), c.kind);
      if (c.journal) {
        ASSERT_EQ(backend_.journal.size(), before + 1) << c.journal;
        EXPECT_EQ(backend_.journal.back(), c.journal);
      } else {
        EXPECT_EQ(backend_.journal.size(), before) << static_cast<int>(c.kind);
      }
    });
  }
  backend_.steps.push_back([&] { backend_.runtime->menu_item(main_window(), Kind::kQuit); });
  backend_.steps.push_back([&] { ADD_FAILURE() << "the loop went on after quit"; });
  const auto status = run();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(backend_.journal.back(), "loop ended");
}

TEST_F(RuntimeTest, AnAutomatedRunAllowsAutomationUnderItsNameBeforeAnyWindow) {
  struct Case {
    bool automation;
    std::vector<std::string> journal_head;
  };
  const std::string cookies = (root_ / "data" / "cookies.sqlite").string();
  const std::vector<Case> cases = {
      {false, {"start com.tessaline.app Tessaline tessaline", "cookies " + cookies}},
      {true,
       {"start com.tessaline.app Tessaline tessaline", "automation Tessaline 0.1.0",
        "cookies " + cookies}},
  };
  for (const Case& c : cases) {
    FakeBackend backend;
    backend.data_folders = backend_.data_folders;
    backend.steps = {[&] { backend.system_quit(); }};
    const auto status = host::run(host::Builder(), context::build_context(), backend,
                                  host::RunOptions{.automation = c.automation});
    ASSERT_TRUE(status.has_value()) << status.error().message;
    EXPECT_EQ(*status, 0);
    ASSERT_GE(backend.journal.size(), c.journal_head.size());
    EXPECT_EQ(std::vector<std::string>(backend.journal.begin(),
                                       backend.journal.begin() + c.journal_head.size()),
              c.journal_head)
        << c.automation;
    EXPECT_EQ(backend.controlled_by_automation.at("main"), c.automation);
  }
}

TEST_F(RuntimeTest, ASystemQuitEndsTheLoopWithStatusZero) {
  backend_.steps = {[&] { backend_.system_quit(); },
                    [&] { ADD_FAILURE() << "the loop went on after a system quit"; }};
  const auto status = run();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
}

TEST_F(RuntimeTest, AWindowTheBackendCannotMakeIsASetupFailure) {
  backend_.fail_window = true;
  const auto status = run();
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().kind, support::Error::Kind::kSetup);
  EXPECT_EQ(status.error().message, "Failed to setup app: the web engine made none");
  EXPECT_EQ(backend_.journal.back(), "loop ended");
}

TEST_F(RuntimeTest, NoDisplayFailsTheRunBeforeAnythingElse) {
  backend_.fail_start = true;
  const auto status = run();
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().kind, support::Error::Kind::kFailure);
  EXPECT_EQ(status.error().message, "no display");
  EXPECT_EQ(backend_.journal,
            std::vector<std::string>{"start com.tessaline.app Tessaline tessaline"});
}

TEST_F(RuntimeTest, TheHostSchemeAnswersEveryRequestWithTheWindowsOrigin) {
  std::vector<host::SchemeResponse> answers;
  backend_.steps = {[&] {
                      const host::SchemeHandler& handler = backend_.schemes.at("host");
                      answers.push_back(handler({.window = "main", .path = "/x.png"}));
                      answers.push_back(handler({.window = "", .path = "/"}));
                    },
                    [&] { backend_.runtime->quit(); }};
  ASSERT_TRUE(run().has_value());
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].status, 500u);
  EXPECT_EQ(answers[0].body, "asset not found: /x.png");
  EXPECT_EQ(answers[0].content_type, "text/plain");
  EXPECT_EQ(answers[0].headers, (std::vector<std::pair<std::string, std::string>>{
                                    {"Content-Type", "text/plain"},
                                    {"Access-Control-Allow-Origin", "https://tessaline.example"}}));
  // A request no window can be found for gets the host's own origin.
  EXPECT_EQ(answers[1].headers.back().second, "host://localhost");
}

}  // namespace
