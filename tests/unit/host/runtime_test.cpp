/*
 * Drives the host runtime from start to exit through a fake backend, with the tests playing the
 * web engine and the desktop. A test queues steps and starts the runtime; the fake's loop then
 * runs the steps, which feed in window events, port messages, scheme requests and fired timers.
 * What the runtime asked for in return is kept by the fake in journals and lists, compared within
 * a step or after the run. Steps reach the window through the backend's event table, so they work
 * once the runtime has made it. The command tests also need the invoke key, read from the window's
 * document-start scripts.
 */
#include "host/runtime.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fake_backend.hpp"
#include "host/loop_fault.hpp"
#include "host/spelling.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::FakeBackend;
using testing_support::FakePortMessage;
using testing_support::FakeSchemeRequest;
using Kind = host::menu::ItemKind;

// A private temporary folder per test, removed afterwards.
class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("tessaline-runtime-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left by an earlier run that had the same process id would otherwise change what the
    // test finds.
    fs::remove_all(root_);
    fs::create_directories(root_);
    // Just the root exists at this point. The data and cache folders are named but not made, so a
    // test that checks their modes sees what the runtime itself created.
    backend_.data_folders = {(root_ / "data").string(), (root_ / "cache").string()};
  }
  void TearDown() override { fs::remove_all(root_); }

  // With a journal given, a command group is registered whose exit step adds "exit" to it, so a
  // test can count how often the exit steps ran. The pointer is kept by that step and must stay
  // valid until the run returns.
  support::Result<int> run(std::vector<std::string>* exit_journal = nullptr) {
    host::Builder builder;
    if (exit_journal) {
      builder = std::move(builder).register_group(protocol::CommandGroup{
          .name = "probe", .exit = [exit_journal] { exit_journal->push_back("exit"); }});
    }
    return host::run(std::move(builder), context::build_context(), backend_);
  }

  // Call this from a step: before the runtime has made the main window there is no such entry and
  // at() throws.
  host::WindowEvents& events() { return *backend_.events.at("main"); }

  fs::path root_;
  FakeBackend backend_;
};

mode_t mode_of(const fs::path& path) {
  // The structure starts zeroed, so a path that cannot be read fails the test and then gives mode
  // 0 instead of a random value. stat follows links, so the mode is that of the target.
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

TEST_F(RuntimeTest, SetsThePoliciesMakesTheWindowAndEndsWhenTheLastWindowCloses) {
  std::vector<std::string> exits;
  // A close takes two turns: the request makes the runtime ask for "destroy main", and the loop
  // ends when the backend reports the window destroyed. The third step would run if that report
  // did not end the loop.
  backend_.steps = {
      [&] { events().close_requested(); },
      [&] { events().destroyed(); },
      [&] { ADD_FAILURE() << "the loop went on after the last window was gone"; },
  };
  const auto status = run(&exits);
  ASSERT_TRUE(status.has_value()) << status.error().message;
  EXPECT_EQ(*status, 0);
  const std::string cookies = (root_ / "data" / "cookies.sqlite").string();
  // The whole journal is compared, so the order counts too: the cookie store and the refusal of
  // downloads are settled before the window exists and could load anything.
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
    // The case is captured by value because the step runs later, inside run(), when this loop is
    // over.
    backend_.steps.push_back([&, c] {
      const std::size_t before = backend_.journal.size();
      events().menu_item(c.kind);
      if (c.journal) {
        // The assertion leaves just this step, and it guards the back() below. Exactly one new
        // entry is allowed, so an item that asked for its action twice would fail here.
        ASSERT_EQ(backend_.journal.size(), before + 1) << c.journal;
        EXPECT_EQ(backend_.journal.back(), c.journal);
      } else {
        EXPECT_EQ(backend_.journal.size(), before) << static_cast<int>(c.kind);
      }
    });
  }
  // Quit comes last because it ends the loop, and no step queued after it may run.
  backend_.steps.push_back([&] { events().menu_item(Kind::kQuit); });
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
       {"start com.tessaline.app Tessaline tessaline", "cookies " + cookies,
        "automation Tessaline 0.1.0"}},
  };
  for (const Case& c : cases) {
    // A run uses up the fake's steps and fills its journals, so each case gets a fresh one. The
    // data folders are shared, which means the second case starts with folders that already exist.
    FakeBackend backend;
    backend.data_folders = backend_.data_folders;
    backend.steps = {[&] { backend.system_quit(); }};
    const auto status = host::run(host::Builder(), context::build_context(), backend,
                                  host::RunOptions{.automation = c.automation});
    ASSERT_TRUE(status.has_value()) << status.error().message;
    EXPECT_EQ(*status, 0);
    // Checked first, since the range built below would reach past the end of a shorter journal.
    ASSERT_GE(backend.journal.size(), c.journal_head.size());
    // Just the head is compared. For the plain run that is two entries and says nothing about a
    // third, so it is the window's own automation flag, checked below, that proves automation
    // stayed off.
    EXPECT_EQ(std::vector<std::string>(backend.journal.begin(),
                                       backend.journal.begin() + c.journal_head.size()),
              c.journal_head)
        << c.automation;
    EXPECT_EQ(backend.controlled_by_automation.at("main"), c.automation);
  }
}

TEST_F(RuntimeTest, TheWindowIsAskedForTheSettingsPlaceAndTheDesktopIdentitysIcon) {
  // The destroyed report alone ends the run, without a close request before it: here the last
  // window going is enough.
  backend_.steps = {[&] { events().destroyed(); }};
  ASSERT_TRUE(run().has_value());
  const host::WindowPlacement& placement = backend_.placements.at("main");
  // The settings' main window: 1200x800 at least 800x600, centred on the main monitor.
  EXPECT_EQ(placement.where, host::WindowPlacement::Where::kCentred);
  EXPECT_FALSE(placement.point.has_value());
  EXPECT_EQ(placement.content.width, 1200);
  EXPECT_EQ(placement.content.height, 800);
  EXPECT_EQ(placement.minimum.width, 800);
  EXPECT_EQ(placement.minimum.height, 600);
  EXPECT_FALSE(placement.maximum.width || placement.maximum.height);
  // The icon goes by the application's identifier, so the name is compared with the settings and
  // not with a literal. The check for an empty name keeps two empty strings from passing as a
  // match.
  EXPECT_EQ(backend_.icons.at("main").name, context::build_context().settings.identity.identifier);
  EXPECT_FALSE(backend_.icons.at("main").name.empty());
  EXPECT_TRUE(backend_.icons.at("main").has_pixels);
}

TEST_F(RuntimeTest, ASystemQuitEndsTheLoopWithStatusZero) {
  backend_.steps = {[&] { backend_.system_quit(); },
                    [&] { ADD_FAILURE() << "the loop went on after a system quit"; }};
  const auto status = run();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
}

TEST_F(RuntimeTest, AWindowTheBackendCannotMakeIsASetupFailure) {
  // The window is made once the loop runs, so this failure has to end the loop as well: the
  // journal closes with "loop ended". The backend's own message is kept behind the "Failed to
  // setup app: " prefix.
  backend_.fail_window = true;
  const auto status = run();
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().kind, support::Error::Kind::kSetup);
  EXPECT_EQ(status.error().message, "Failed to setup app: the web engine made none");
  EXPECT_EQ(backend_.journal.back(), "loop ended");
}

TEST_F(RuntimeTest, NoDisplayFailsTheRunBeforeAnythingElse) {
  // Unlike a window failure, this one keeps the backend's message without a prefix and has the
  // plain failure kind. The journal holds the start alone: no cookie store was set up and no loop
  // had to be ended.
  backend_.fail_start = true;
  const auto status = run();
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().kind, support::Error::Kind::kFailure);
  EXPECT_EQ(status.error().message, "no display");
  EXPECT_EQ(backend_.journal,
            std::vector<std::string>{"start com.tessaline.app Tessaline tessaline"});
}

// Sends a request to one of the runtime's schemes and gives its answers once the loop settled.
std::shared_ptr<std::vector<FakeSchemeRequest::Answer>> send(FakeBackend& backend,
                                                             const std::string& scheme,
                                                             host::SchemeHead head,
                                                             std::string body = {}) {
  // The list is shared with the answer callback, which may run after this function has returned. A
  // caller that expects a late answer must keep the pointer and read it after the run.
  auto answers = std::make_shared<std::vector<FakeSchemeRequest::Answer>>();
  // The request goes straight to the handler the runtime registered for the scheme; at() throws if
  // it registered none.
  backend.schemes.at(scheme)(std::make_unique<FakeSchemeRequest>(
      std::move(head), testing_support::FakeBody::of(std::move(body)),
      [answers](FakeSchemeRequest::Answer answer) { answers->push_back(std::move(answer)); }));
  return answers;
}

std::string body_of(const FakeSchemeRequest::Answer& answer) {
  // A request that failed without a response gets its own text, so that it cannot be taken for a
  // response with an empty body.
  return answer.response ? std::string(answer.response->body.begin(), answer.response->body.end())
                         : "(failed)";
}

TEST_F(RuntimeTest, TheHostSchemeAnswersEveryRequestWithTheWindowsOrigin) {
  std::vector<FakeSchemeRequest::Answer> answers;
  backend_.steps = {[&] {
                      // The second request names no window, which is how the fallback origin is
                      // reached. An empty name also picks the path "/", because its first
                      // character is the terminating zero.
                      for (const char* window : {"main", ""}) {
                        const auto sent = send(
                            backend_, "host",
                            {.window = window, .method = "GET", .path = *window ? "/x.png" : "/"});
                        // The answers are copied right after sending, so this also relies on the
                        // scheme answering within the call.
                        answers.insert(answers.end(), sent->begin(), sent->end());
                      }
                    },
                    [&] { backend_.system_quit(); }};
  ASSERT_TRUE(run().has_value());
  ASSERT_EQ(answers.size(), 2u);
  ASSERT_TRUE(answers[0].response && answers[1].response);
  // A missing asset is answered with a response and not as a failed request, so the origin header
  // is there for the page as well.
  EXPECT_EQ(answers[0].response->status, 500u);
  EXPECT_EQ(body_of(answers[0]), "asset not found: /x.png");
  EXPECT_EQ(answers[0].response->headers,
            (std::vector<std::pair<std::string, std::string>>{
                {"Content-Type", "text/plain"},
                {"Access-Control-Allow-Origin", "https://tessaline.example"}}));
  // A request no window can be found for gets the host's own origin.
  EXPECT_EQ(answers[1].response->headers.back().second, "host://localhost");
}

// The key the runtime gave the window's document-start scripts.
std::string invoke_key_in(const std::vector<std::string>& scripts) {
  // Built once and kept, since compiling a regex is costly. The group takes whatever stands
  // between the quotes after the assignment.
  static const std::regex kKey(R"re(const invokeKey = "([^"]+)")re");
  for (const std::string& script : scripts) {
    std::smatch found;
    if (std::regex_search(script, found, kKey)) return found[1];
  }
  // No match gives an empty key. A test can check for that; otherwise its commands would be sent
  // with a key that is not the window's.
  return {};
}

// The head of a `plugin:app|name` command from the main window's page, with the page's key.
host::SchemeHead app_name_head(const std::string& key, const std::string& content_type) {
  // The command name is percent-encoded in the address: %3A stands for the colon and %7C for the
  // bar, so the path decodes to /plugin:app|name.
  host::SchemeHead head{.window = "main",
                        .method = "POST",
                        .uri = "ipc://localhost/plugin%3Aapp%7Cname",
                        .path = "/plugin%3Aapp%7Cname"};
  head.headers.add("Content-Type", content_type);
  head.headers.add("Origin", "https://tessaline.example");
  // The scheme carrier sends its callback and error numbers as headers, where a port message has
  // them as fields of its JSON.
  head.headers.add("Host-Callback", "1");
  head.headers.add("Host-Error", "2");
  head.headers.add("Host-Invoke-Key", key);
  return head;
}

// The whole command path without a display: both carriers reach admission through the runtime's
// inbox, their answers go back through the backend, and trust follows the committed document.
TEST_F(RuntimeTest, CommandsOnBothCarriersAreAnsweredThroughTheBackend) {
  std::vector<std::string> ipc_answers;
  backend_.steps = {
      [&] {
        EXPECT_EQ(backend_.port_name, "ipc");
        const std::string key = invoke_key_in(backend_.document_start_scripts.at("main"));
        ASSERT_FALSE(key.empty());
        // This request goes out before any document has committed and is answered all the same;
        // its head carries the origin itself. The port message below has to wait for a commit.
        const auto sent = send(backend_, "ipc", app_name_head(key, "application/json"), "{}");
        for (const auto& answer : *sent) ipc_answers.push_back(body_of(answer));

        // Before any commit a port message has no document to be trusted as: it is
        // dropped.
        const std::string message = nlohmann::json{
            {"cmd", "plugin:app|name"},
            {"callback", 11},
            {"error", 12},
            {"payload", nlohmann::json::object()},
            {"__HOST_DOCUMENT_TOKEN__", "00112233445566778899aabbccddeeff"},
            {"__HOST_INVOKE_KEY__",
             key}}.dump();
        // The same message is posted before and after the commit. One script in the expected list
        // therefore proves that the first was dropped and the second answered.
        events().port_message(std::make_unique<FakePortMessage>(message));
        events().document_committed("https://tessaline.example/desktop", {});
        events().port_message(std::make_unique<FakePortMessage>(message));
      },
      [&] { backend_.system_quit(); }};
  ASSERT_TRUE(run().has_value());
  // The body is JSON, so the refusal arrives as a quoted string with its quotes.
  EXPECT_EQ(ipc_answers,
            std::vector<std::string>{"\"Command plugin:app|name not allowed by ACL\""});
  // The command is refused, so the error number 12 is called and not the callback 11. The script
  // first compares the page's token, so a document with another token would run nothing.
  EXPECT_EQ(backend_.scripts_run,
            std::vector<std::string>{
                "main if(window.__HOST_DOCUMENT_TOKEN__===\"00112233445566778899aabbccddeeff\"){"
                "window.__HOST_INTERNALS__.runCallback(12, \"Command plugin:app|name not "
                "allowed by ACL\")\n}"});
}

TEST_F(RuntimeTest, SpellingIsSetOnceAWhileAfterTheFirstPageInTheDesktopsLanguages) {
  const char* before = std::getenv("LANGUAGE");
  // Copied before the variable is changed, because the pointer may not stay valid after setenv.
  const std::string kept = before ? before : "";
  ::setenv("LANGUAGE", "de_DE:en_GB", 1);
  const auto asked = [&] {
    return std::count_if(
        backend_.journal.begin(), backend_.journal.end(),
        [](const std::string& entry) { return entry.starts_with("check spelling"); });
  };
  std::vector<long> seen;
  std::vector<std::chrono::milliseconds> delays;
  backend_.steps = {[&] {
                      events().document_committed("https://tessaline.example/desktop", {});
                      // The second commit must not set another timer: the delays gathered below
                      // hold exactly one entry.
                      events().document_committed("https://tessaline.example/desktop#b", {});
                    },
                    [&] {
                      // Not with the page's first paint: once the timer fires, and only once.
                      seen.push_back(asked());
                      // Each task runs while the list is being walked, so this works as long as a
                      // fired timer does not set another one.
                      for (auto& [delay, task] : backend_.timers) {
                        delays.push_back(delay);
                        task();
                      }
                      seen.push_back(asked());
                    },
                    [&] { backend_.system_quit(); }};
  ASSERT_TRUE(run().has_value());
  if (before) {
    ::setenv("LANGUAGE", kept.c_str(), 1);
  } else {
    ::unsetenv("LANGUAGE");
  }
  EXPECT_EQ(seen, (std::vector<long>{0, 1}));
  EXPECT_EQ(delays, std::vector<std::chrono::milliseconds>{host::spelling::kSetUpDelay});
  // Each locale is followed by its bare language: "de_DE:en_GB" becomes de_DE, de, en_GB, en, in
  // the order the desktop prefers them.
  EXPECT_NE(std::find(backend_.journal.begin(), backend_.journal.end(),
                      "check spelling de_DE de en_GB en"),
            backend_.journal.end());
}

TEST_F(RuntimeTest, PermissionsAreDecidedOnTheCommittedDocument) {
  using host::web_policy::Permission;
  using host::web_policy::PermissionDecision;
  std::vector<PermissionDecision> decisions;
  backend_.steps = {[&] {
                      // Nothing committed yet, then a foreign document, then the service's.
                      decisions.push_back(events().permission_requested(Permission::kMediaCapture));
                      // The decision follows the address that was committed last, so the foreign
                      // page is denied although the window belongs to the service.
                      events().document_committed("https://elsewhere.example/", {});
                      decisions.push_back(events().permission_requested(Permission::kMediaCapture));
                      events().document_committed("https://tessaline.example/desktop", {});
                      decisions.push_back(events().permission_requested(Permission::kMediaCapture));
                      // Being the service's own document is not enough: the kind of permission
                      // counts too, and pointer lock is denied where media capture was just
                      // allowed.
                      decisions.push_back(events().permission_requested(Permission::kPointerLock));
                    },
                    [&] { backend_.system_quit(); }};
  ASSERT_TRUE(run().has_value());
  EXPECT_EQ(decisions, (std::vector<PermissionDecision>{
                           PermissionDecision::kDeny, PermissionDecision::kDeny,
                           PermissionDecision::kAllow, PermissionDecision::kDeny}));
}

TEST_F(RuntimeTest, AnEndedWebProcessReloadsTheLastPageAndWaitsLongerWhenItEndsAgainSoon) {
  // The fragment is part of the address on purpose: the reload has to bring back the exact address
  // that was committed.
  const std::string page = "https://tessaline.example/desktop#settings";
  std::size_t timers_before_second = 0;
  backend_.steps = {[&] {
                      events().document_committed(page, {});
                      events().web_process_ended(host::ProcessEnd::kCrashed);
                      // A second end right after: the reload waits 1 s.
                      timers_before_second = backend_.timers.size();
                      events().web_process_ended(host::ProcessEnd::kMemoryLimit);
                      ASSERT_EQ(backend_.timers.size(), timers_before_second + 1);
                      EXPECT_EQ(backend_.timers.back().first, std::chrono::milliseconds(1000));
                      // The fake does not wait, so the test fires the timer itself. This gives the
                      // second of the two loads counted after the run; the first came at once with
                      // the first end.
                      backend_.timers.back().second();
                    },
                    [&] { backend_.system_quit(); }};
  ASSERT_TRUE(run().has_value());
  EXPECT_EQ(std::count(backend_.journal.begin(), backend_.journal.end(), "load main " + page), 2);
}

// The timers a load's retry set, in order: without the spelling set-up's, which the first
// commit sets.
static std::vector<FakeBackend::Timer*> retry_timers(FakeBackend& backend) {
  // The pointers lead into the backend's own list, so setting another timer may leave them
  // dangling. Callers ask again each time instead of keeping the result.
  std::vector<FakeBackend::Timer*> found;
  for (auto& timer : backend.timers) {
    // Timers are told apart by their delay alone, so a retry that waited exactly the spelling
    // delay would be left out as well.
    if (timer.first != host::spelling::kSetUpDelay) found.push_back(&timer);
  }
  return found;
}

TEST_F(RuntimeTest, AnEndedNetworkProcessReloadsTheDocumentShownAndWaitsWhenItEndsAgainSoon) {
  const std::string page = "https://tessaline.example/desktop#inbox";
  std::vector<std::size_t> loads;  // loads of the page seen after each step
  const auto count_loads = [&] {
    // Counts all loads of the page so far, not those since the last call, so a step that loads
    // nothing repeats the number before it.
    loads.push_back(
        std::count(backend_.journal.begin(), backend_.journal.end(), "load main " + page));
  };
  backend_.steps = {[&] {
                      // The runtime has to have set this hook by the first step; calling an empty
                      // function would throw.
                      ASSERT_TRUE(backend_.network_process_ended);
                      // Before the first commit the first load is left to finish.
                      backend_.network_process_ended();
                      count_loads();  // 0
                      EXPECT_TRUE(retry_timers(backend_).empty());
                      events().document_committed(page, {});
                      backend_.network_process_ended();
                      count_loads();  // 1: at once
                      // The reload has not committed yet: a second end leaves it be.
                      backend_.network_process_ended();
                      count_loads();  // 1
                      EXPECT_TRUE(retry_timers(backend_).empty());
                      // The commit ends the reload. From here an end of the network process is
                      // acted on again, but as it comes so soon after the last one it waits 1 s.
                      events().document_committed(page, {});
                      backend_.network_process_ended();
                      // The assertion protects the indexing in the next lines, where the first
                      // retry timer is read and then fired.
                      ASSERT_EQ(retry_timers(backend_).size(), 1u);
                      EXPECT_EQ(retry_timers(backend_)[0]->first, std::chrono::milliseconds(1000));
                      count_loads();  // 1: it waits
                      retry_timers(backend_)[0]->second();
                      count_loads();  // 2
                    },
                    [&] { backend_.system_quit(); }};
  ASSERT_TRUE(run().has_value());
  EXPECT_EQ(loads, (std::vector<std::size_t>{0, 1, 1, 1, 2}));
}

// While the engine says the page does not answer, the menu's shortcuts come first; a Quit or
// Close Window the page took and still holds is carried out at that report, once.
TEST_F(RuntimeTest, AShortcutAHungPageHoldsIsCarriedOutWhenTheEngineSaysItDoesNotAnswer) {
  struct Case {
    const char* key;
    std::vector<std::string> asked;  // what the window was asked at the report
    bool quits;
  };
  // Quit ends the loop and leaves nothing in the window's journal, "w" asks the window to close,
  // and "m" stands for the shortcuts that are not carried out on their own when the page hangs.
  const std::vector<Case> cases = {
      {"q", {}, true},
      {"w", {"close main"}, false},
      {"m", {}, false},
  };
  for (const Case& c : cases) {
    FakeBackend backend;
    backend.data_folders = backend_.data_folders;
    // The fake backend shows the default menu as it is: its primary modifier is `command`.
    const host::KeyStroke key{.keys = {.key = c.key, .command = true}, .time = 7};
    const auto window = [&]() -> host::WindowEvents& { return *backend.events.at("main"); };
    backend.steps = {
        [&] {
          EXPECT_EQ(window().key_pressed(key), host::KeyRoute::kPageFirst) << c.key;
          // Tells the runtime that the page took the press and has not given it back. Without this
          // there would be no held shortcut to carry out at the report.
          window().key_taken_by_page(key);
          const std::size_t before = backend.journal.size();
          window().responsiveness_changed(false);
          // The engine may report the same state again. The second report must neither carry out
          // the shortcut twice nor write a second line, which the two comparisons below would
          // show.
          window().responsiveness_changed(false);
          const std::vector<std::string> asked(backend.journal.begin() + before,
                                               backend.journal.end());
          EXPECT_EQ(asked, c.asked) << c.key;
          // Quit leaves no window entry, so the list alone cannot tell that it was carried out.
          const bool carried_out = c.quits || !c.asked.empty();
          // The page handing the same press back later changes nothing.
          EXPECT_EQ(window().key_pressed(key),
                    carried_out ? host::KeyRoute::kDrop : host::KeyRoute::kMenuFirst)
              << c.key;
          window().responsiveness_changed(true);
          // Once the page answers again, the normal order is back, even for the stroke that was
          // dropped a moment ago.
          EXPECT_EQ(window().key_pressed(key), host::KeyRoute::kPageFirst) << c.key;
        },
        [&] {
          // The Quit was carried out in the middle of the first step. That step still runs to its
          // end, but the loop must not reach this one.
          EXPECT_FALSE(c.quits) << "the loop went on after the held Quit";
          backend.system_quit();
        },
    };
    testing::internal::CaptureStderr();
    const auto status = host::run(host::Builder(), context::build_context(), backend);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(status.has_value()) << c.key;
    EXPECT_EQ(*status, 0) << c.key;
    EXPECT_EQ(said, "Tessaline: the page does not answer\nTessaline: the page answers again\n")
        << c.key;
    EXPECT_EQ(backend.journal.back(), "loop ended") << c.key;
  }
}

TEST_F(RuntimeTest, ALoadThatFailedForTheNetworkIsTriedAgainUntilADocumentCommits) {
  const std::string location = "load main https://tessaline.example/desktop";
  // The method is GET, which may be sent again as it is; a form's load is handled differently.
  const host::FailedLoad network_failure{.kind = host::LoadFailure::kNetwork,
                                         .address = "https://tessaline.example/desktop",
                                         .method = "GET"};
  std::vector<std::size_t> loads;  // loads seen after each step
  const auto count_loads = [&] {
    loads.push_back(std::count(backend_.journal.begin(), backend_.journal.end(), location));
  };
  backend_.steps = {[&] {
                      events().load_failed(network_failure);
                      // An error page commits with an empty address. It must not count as the page
                      // having come back, or the retry set just before would be given up.
                      events().document_committed("", {});  // the engine's error page
                      ASSERT_EQ(backend_.timers.size(), 1u);
                      EXPECT_EQ(backend_.timers[0].first, std::chrono::milliseconds(1000));
                      backend_.timers[0].second();
                      count_loads();  // 1: the retry
                      // A second failure without a commit in between doubles the wait from 1 s to
                      // 2 s.
                      events().load_failed(network_failure);
                      ASSERT_EQ(backend_.timers.size(), 2u);
                      EXPECT_EQ(backend_.timers[1].first, std::chrono::milliseconds(2000));
                      backend_.network_available();
                      count_loads();  // 2: at once when the network is back
                      events().document_committed("https://tessaline.example/desktop", {});
                      // The 2 s timer is still in the fake's list although the load it was set for
                      // has gone out already. Firing it after the commit must do nothing, and
                      // neither must the network coming back.
                      backend_.timers[1].second();
                      backend_.network_available();
                      count_loads();  // 2: nothing once a document committed
                      events().load_failed({.kind = host::LoadFailure::kCertificate,
                                            .address = "https://tessaline.example/desktop",
                                            .method = "GET"});
                      count_loads();  // 2: a certificate failure is not retried
                    },
                    [&] { backend_.system_quit(); }};
  ASSERT_TRUE(run().has_value());
  EXPECT_EQ(loads, (std::vector<std::size_t>{1, 2, 2, 2}));
  // One timer for each network failure, 1 s and 2 s, and none for the certificate. The spelling
  // timer, set by the real commit, is filtered out here.
  EXPECT_EQ(retry_timers(backend_).size(), 2u);
}

// Whoever started a load of the page's origin, what did not bring the page back is tried again:
// a link at its own address, a form by loading the last page in its place, a 503 answer after
// its Retry-After. The 503 page is not the last page a process end loads again.
TEST_F(RuntimeTest, ThePagesOwnLoadsAreTriedAgainAndAFormIsNeverSentAgain) {
  using host::LoadFailure;
  const std::string page = "https://tessaline.example/desktop";
  const std::string link = "https://tessaline.example/desktop/next";
  // A page can go to an address of megabytes: the line shows its start.
  const std::string long_address = "https://tessaline.example/" + std::string(5000, 'a');
  std::vector<std::chrono::milliseconds> delays;
  std::vector<std::string> loads;
  // Fires the newest timer and notes its delay. It must come right after the event that set the
  // timer, or it would fire an older one.
  const auto fire_last_timer = [&] {
    delays.push_back(backend_.timers.back().first);
    backend_.timers.back().second();
  };
  backend_.steps = {
      [&] {
        events().document_committed(page, {.method = "GET", .status = 200});
        events().load_failed({.kind = LoadFailure::kNetwork, .address = link, .method = "GET"});
        events().document_committed("", {});
        fire_last_timer();  // the link again
        // The good answer makes the link the last page, which is the address the failed form and
        // the ended process fall back to below.
        events().document_committed(link, {.method = "GET", .status = 200});
        // A POST must not be repeated, since that could send the form twice. What gets loaded
        // after 1 s is the last page, the link, and not the address of the form.
        events().load_failed({.kind = LoadFailure::kInternal,
                              .address = "https://tessaline.example/send",
                              .method = "POST"});
        fire_last_timer();  // the last page in the form's place
        events().document_committed(link, {.method = "GET", .status = 200});
        // The answer is a document from the right origin, but with status 503. Its Retry-After of
        // "7" sets the wait to 7 s, and the link stays the last page.
        events().document_committed(page, {.method = "GET", .status = 503, .retry_after = "7"});
        backend_.network_available();  // the service answered: nothing goes at once
        // The delay is noted without firing the timer, so no load of the 503 page appears in the
        // list of loads.
        delays.push_back(backend_.timers.back().first);
        // This is the first end of the web process in the run, so the load goes out at once. It is
        // the third load of the link, and shows that the 503 page did not replace it.
        events().web_process_ended(host::ProcessEnd::kCrashed);  // loads the last page at once
        const std::size_t timers = backend_.timers.size();
        events().load_failed({.kind = LoadFailure::kNetwork,
                              .address = "https://elsewhere.example/",
                              .method = "GET"});
        EXPECT_EQ(backend_.timers.size(), timers) << "another site's load is not tried again";
        events().load_failed(
            {.kind = LoadFailure::kNetwork, .address = long_address, .method = "GET"});
      },
      [&] { backend_.system_quit(); }};
  testing::internal::CaptureStderr();
  const auto status = run();
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(status.has_value());
  std::vector<std::string> retry_lines;
  std::istringstream lines(said);
  for (std::string line; std::getline(lines, line);) {
    // The crash above writes a line of its own, which is not what this test compares.
    if (!line.contains("web process")) retry_lines.push_back(line);
  }
  // The expected text covers the four cases in order: a network failure, a form, a 503 answer and
  // an overlong address, cut after 2048 characters and marked with three dots.
  EXPECT_EQ(retry_lines,
            (std::vector<std::string>{
                "Tessaline: " + link + " could not be loaded (no network); trying again in 1 s",
                "Tessaline: https://tessaline.example/send could not be loaded (an internal error "
                "of the engine); loading " +
                    link + " in 1 s in its place (a form is never sent again by itself)",
                "Tessaline: " + page + " answered 503; trying again in 7 s",
                "Tessaline: " + long_address.substr(0, 2048) +
                    "... could not be loaded (no network); trying again in 1 s"}));
  for (const std::string& line : backend_.journal) {
    if (line.starts_with("load ")) loads.push_back(line);
  }
  EXPECT_EQ(loads, (std::vector<std::string>{"load main " + link, "load main " + link,
                                             "load main " + link}));
  EXPECT_EQ(delays,
            (std::vector<std::chrono::milliseconds>{
                std::chrono::seconds(1), std::chrono::seconds(1), std::chrono::seconds(7)}));
}

// Website data that cannot be the user's alone is kept in memory for the run instead.
TEST_F(RuntimeTest, WebsiteDataFoldersThatCannotBeMadePrivateAreNotHandedToTheEngine) {
  const fs::path elsewhere = root_ / "elsewhere";
  fs::create_directory(elsewhere);
  // The data folder is a link to a folder elsewhere, so the runtime must not accept it as the
  // user's private folder, even though the target exists and can be written.
  fs::create_directory_symlink(elsewhere, root_ / "data");
  backend_.steps = {[&] { backend_.system_quit(); }};
  ASSERT_TRUE(run().has_value());
  const auto& journal = backend_.journal;
  EXPECT_NE(std::find(journal.begin(), journal.end(), "website data in memory"), journal.end());
  // No cookie file may be named to the engine at all. The entry about memory alone would not rule
  // out that both had been asked for.
  EXPECT_TRUE(std::none_of(journal.begin(), journal.end(),
                           [](const std::string& line) { return line.starts_with("cookies "); }));
  EXPECT_FALSE(fs::exists(elsewhere / "cookies.sqlite"));
}

// A `plugin:app|name` command posted to the port by the document with `token`.
std::string app_name_message(const std::string& key, int error, std::string_view token) {
  return nlohmann::json{{"cmd", "plugin:app|name"},
                        {"callback", error - 1},
                        {"error", error},
                        {"payload", nlohmann::json::object()},
                        {"__HOST_DOCUMENT_TOKEN__", token},
                        {"__HOST_INVOKE_KEY__", key}}
      .dump();
}

// An answer goes to the document that asked: one that navigated away before its answer came
// does not have it run in the next document.
TEST_F(RuntimeTest, APortAnswerIsDroppedWhenItsDocumentIsGone) {
  // Declared outside the step because the answer comes in a later turn, when the locals of the
  // step are gone.
  std::shared_ptr<std::vector<FakeSchemeRequest::Answer>> long_answer;
  backend_.steps = {
      [&] {
        const std::string key = invoke_key_in(backend_.document_start_scripts.at("main"));
        events().document_committed("https://tessaline.example/desktop", {});
        // A long body read over several turns, so the port message waits behind it.
        long_answer = send(backend_, "ipc", app_name_head(key, "application/octet-stream"),
                           std::string(3 << 20, 'x'));
        events().port_message(std::make_unique<FakePortMessage>(
            app_name_message(key, 12, "00112233445566778899aabbccddeeff")));
        // The first document goes while its message is still waiting. The answer for error number
        // 12 then has no document to run in and must not appear among the scripts.
        events().document_committed("https://tessaline.example/desktop#next", {});
        events().port_message(std::make_unique<FakePortMessage>(
            app_name_message(key, 22, "ffeeddccbbaa99887766554433221100")));
      },
      [&] { backend_.system_quit(); }};
  ASSERT_TRUE(run().has_value());
  // The scheme request is answered although its document has gone: that answer goes back to the
  // request itself and does not run in whatever page is shown.
  ASSERT_EQ(long_answer->size(), 1u);
  EXPECT_EQ(body_of(long_answer->front()), "\"Command plugin:app|name not allowed by ACL\"");
  EXPECT_EQ(backend_.scripts_run,
            std::vector<std::string>{
                "main if(window.__HOST_DOCUMENT_TOKEN__===\"ffeeddccbbaa99887766554433221100\"){"
                "window.__HOST_INTERNALS__.runCallback(22, \"Command plugin:app|name not "
                "allowed by ACL\")\n}"});
}

// The script that answers such a command in its document: no group grants it, so its error
// callback runs.
std::string refusal_script(int error, std::string_view token) {
  // The token is compared inside the page, so a script that arrives after a change of document
  // does nothing there. The newline before the closing brace is part of what is compared.
  return "if(window.__HOST_DOCUMENT_TOKEN__===\"" + std::string(token) +
         "\"){window.__HOST_INTERNALS__.runCallback(" + std::to_string(error) +
         ", \"Command plugin:app|name not allowed by ACL\")\n}";
}
// What runs in the main window's page for scripts kept in one turn, each in its own try block.
std::string kept_together(const std::vector<std::string>& scripts) {
  std::string joined = "main ";
  // With its own try block, a script that throws does not keep the ones after it from running.
  for (const std::string& script : scripts) joined += "try{" + script + "\n}catch{}\n";
  return joined;
}

// One token for each of two documents. Messages and expected scripts use the same constants, so an
// answer given to the wrong document shows up as a difference in the text.
constexpr std::string_view kFirstToken = "00112233445566778899aabbccddeeff";
constexpr std::string_view kNextToken = "ffeeddccbbaa99887766554433221100";

// Each script the engine runs costs it a message each way and a compile: the answers made in
// one turn of the loop go to the page as one script, except the first, which waits for nothing.
TEST_F(RuntimeTest, TheAnswersOfOneTurnRunInThePageTogetherAfterTheFirst) {
  std::vector<std::string> in_the_turn;
  std::vector<std::string> after_the_turn;
  std::string key;
  const auto post = [&](int error) {
    events().port_message(
        std::make_unique<FakePortMessage>(app_name_message(key, error, kFirstToken)));
  };
  backend_.steps = {[&] {
                      key = invoke_key_in(backend_.document_start_scripts.at("main"));
                      events().document_committed("https://tessaline.example/desktop", {});
                      // The answer for 12 runs at once. Those for 22 and 32 are kept for the end
                      // of the turn, so the copy taken below holds one script.
                      post(12);
                      post(22);
                      post(32);
                      in_the_turn = backend_.scripts_run;
                    },
                    [&] {
                      // Copied before the next message is posted, so the joined script can only
                      // have come from the end of the turn before.
                      after_the_turn = backend_.scripts_run;
                      post(42);
                    },
                    [&] { backend_.system_quit(); }};
  ASSERT_TRUE(run().has_value());
  const std::vector<std::string> first_turn = {
      "main " + refusal_script(12, kFirstToken),
      kept_together({refusal_script(22, kFirstToken), refusal_script(32, kFirstToken)})};
  EXPECT_EQ(in_the_turn, std::vector<std::string>{first_turn[0]});
  EXPECT_EQ(after_the_turn, first_turn);
  // The next turn's first answer runs at once again.
  std::vector<std::string> all = first_turn;
  // The answer for 42 is expected alone, without a try block, because it is the first of its turn
  // and is not kept.
  all.push_back("main " + refusal_script(42, kFirstToken));
  EXPECT_EQ(backend_.scripts_run, all);
}

// Scripts kept for the turn's end were made for the document shown when they were asked for:
// once it has gone they are dropped, and what the next document's messages ask for still runs.
struct DocumentEnd {
  const char* name;
  // Plays the event that ends the document, and is called between the messages of the old document
  // and those of the next.
  std::function<void(host::WindowEvents&)> end;
};

// GoogleTest finds this by the type's namespace and uses it to describe the parameter. Without it,
// failures would show the raw bytes of the structure.
void PrintTo(const DocumentEnd& end, std::ostream* out) {
  *out << end.name;
}

// Deriving from the plain fixture gives the parameterized test the same folder, backend and
// helpers.
class RuntimeDocumentEndTest : public RuntimeTest,
                               public ::testing::WithParamInterface<DocumentEnd> {};

TEST_P(RuntimeDocumentEndTest, DropsTheScriptsKeptForTheDocumentThatWent) {
  std::string key;
  backend_.steps = {[&] {
                      key = invoke_key_in(backend_.document_start_scripts.at("main"));
                      events().document_committed("https://tessaline.example/desktop", {});
                      // The answer for 12 runs at once and the one for 22 is kept, so 22 is the
                      // one that the end of the document has to drop.
                      for (const int error : {12, 22}) {
                        events().port_message(std::make_unique<FakePortMessage>(
                            app_name_message(key, error, kFirstToken)));
                      }
                      GetParam().end(events());
                      // Committed in all cases, so the message with the next token has a document
                      // to be trusted as, even after an error page or an ended process.
                      events().document_committed("https://tessaline.example/desktop#next", {});
                      events().port_message(
                          std::make_unique<FakePortMessage>(app_name_message(key, 32, kNextToken)));
                    },
                    [&] { backend_.system_quit(); }};
  ASSERT_TRUE(run().has_value());
  // The answer for 32 comes in a try block because 12 already was the turn's first script. A
  // change of document does not give the turn another immediate one.
  EXPECT_EQ(backend_.scripts_run,
            (std::vector<std::string>{"main " + refusal_script(12, kFirstToken),
                                      kept_together({refusal_script(32, kNextToken)})}));
}

// Each name becomes part of the test's name, where GoogleTest allows letters, digits and
// underscores but no spaces.
INSTANTIATE_TEST_SUITE_P(
    Ends, RuntimeDocumentEndTest,
    ::testing::Values(DocumentEnd{"AnotherDocumentCommits",
                                  [](host::WindowEvents& events) {
                                    events.document_committed(
                                        "https://tessaline.example/desktop#other", {});
                                  }},
                      DocumentEnd{
                          "TheEnginesErrorPageCommits",
                          [](host::WindowEvents& events) { events.document_committed("", {}); }},
                      DocumentEnd{"TheWebProcessEnds",
                                  [](host::WindowEvents& events) {
                                    // The runtime learns that the page is gone from the process
                                    // end alone, before any new commit, and has to drop the kept
                                    // script at that point.
                                    events.web_process_ended(host::ProcessEnd::kCrashed);
                                  }}),
    [](const ::testing::TestParamInfo<DocumentEnd>& info) { return info.param.name; });

// A load the runtime asks for replaces the document: what was asked of it before runs first, as
// it would have had it run alone.
TEST_F(RuntimeTest, KeptScriptsRunBeforeALoadTheRuntimeAsksFor) {
  std::string key;
  backend_.steps = {[&] {
                      key = invoke_key_in(backend_.document_start_scripts.at("main"));
                      events().document_committed("https://tessaline.example/desktop", {});
                      // Leaves a retry waiting, which the next step sets off through the network.
                      // Here it serves only to make the runtime ask for a load in the middle of a
                      // turn.
                      events().load_failed({.kind = host::LoadFailure::kNetwork,
                                            .address = "https://tessaline.example/desktop#next",
                                            .method = "GET"});
                    },
                    [&] {
                      for (const int error : {12, 22}) {
                        events().port_message(std::make_unique<FakePortMessage>(
                            app_name_message(key, error, kFirstToken)));
                      }
                      // The network is back: the failed load is tried again at once, in this turn.
                      backend_.network_available();
                    },
                    [&] { backend_.system_quit(); }};
  testing::internal::CaptureStderr();
  ASSERT_TRUE(run().has_value());
  // The capture is ended and its text thrown away: the retry writes a line, but this test is not
  // about it.
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(backend_.journal.back(), "loop ended");
  EXPECT_EQ(std::count(backend_.journal.begin(), backend_.journal.end(),
                       "load main https://tessaline.example/desktop#next"),
            1);
  // The fake notes how many scripts had run when a load was asked for. Two means that the kept
  // answer for 22 went out before the load; with one, the load would have overtaken it.
  EXPECT_EQ(backend_.scripts_run_at_loads, std::vector<std::size_t>{2});
  EXPECT_EQ(backend_.scripts_run,
            (std::vector<std::string>{"main " + refusal_script(12, kFirstToken),
                                      kept_together({refusal_script(22, kFirstToken)})}));
}

}  // namespace

namespace {

using host::instance::BusClaim;
using host::instance::LockClaim;

// Who hands over to whom, as the runtime carries it out: a start that does not run ends before
// the toolkit starts, with its exit steps and status 0.
TEST_F(RuntimeTest, AStartThatFindsAnotherRunningEndsBeforeTheToolkitStarts) {
  struct Case {
    const char* what;
    bool automation;
    BusClaim bus;
    LockClaim lock;
    // The calls made to claim the instance, in order. An empty list means that neither the bus nor
    // the lock was asked.
    std::vector<std::string> asked;
    bool runs;
    std::string line;  // on standard error
    // Whether the runtime sets the activation hook, which needs both a run that goes on and a name
    // owned on the bus.
    bool takes_hand_overs;
  };
  const std::string reg = "register com.tessaline.app";
  const std::string lock = "lock com.tessaline.app";
  // The bus is asked first. If another start owns the name, that one is activated and the lock is
  // left alone; otherwise the lock decides, so even the bus owner ends when the lock is held. An
  // automated run asks neither and runs beside a running program.
  const std::vector<Case> cases = {
      {"first on the bus",
       false,
       BusClaim::kPrimary,
       LockClaim::kTaken,
       {reg, lock},
       true,
       "",
       true},
      {"second on the bus",
       false,
       BusClaim::kRemote,
       LockClaim::kHeld,
       {reg, "activate remote"},
       false,
       "",
       false},
      {"first without a bus",
       false,
       BusClaim::kUnavailable,
       LockClaim::kTaken,
       {reg, lock},
       true,
       "",
       false},
      {"second without a bus",
       false,
       BusClaim::kUnavailable,
       LockClaim::kHeld,
       {reg, lock},
       false,
       "Tessaline is already running\n",
       false},
      {"on the bus while one without a bus runs",
       false,
       BusClaim::kPrimary,
       LockClaim::kHeld,
       {reg, lock},
       false,
       "Tessaline is already running\n",
       false},
      {"automation", true, BusClaim::kRemote, LockClaim::kHeld, {}, true, "", false},
  };
  for (const Case& c : cases) {
    FakeBackend backend;
    backend.data_folders = backend_.data_folders;
    backend.bus_claim = c.bus;
    backend.lock_claim = c.lock;
    // The step does not quit. When it is done the loop has nothing left and the run ends with
    // status 0, as the check below expects.
    backend.steps = {[&] {
      if (backend.activation) backend.activation();
    }};
    std::vector<std::string> exits;
    testing::internal::CaptureStderr();
    const auto status =
        host::run(host::Builder().register_group(protocol::CommandGroup{
                      .name = "probe", .exit = [&exits] { exits.push_back("exit"); }}),
                  context::build_context(), backend, host::RunOptions{.automation = c.automation});
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(status.has_value()) << c.what << ": " << status.error().message;
    EXPECT_EQ(*status, 0) << c.what;
    EXPECT_EQ(backend.instance_journal, c.asked) << c.what;
    EXPECT_EQ(said, c.line) << c.what;
    // The exit steps run exactly once in each case, also where the start ended before the toolkit
    // was started.
    EXPECT_EQ(exits, std::vector<std::string>{"exit"}) << c.what;
    if (c.runs) {
      EXPECT_FALSE(backend.journal.empty()) << c.what;
    } else {
      EXPECT_EQ(backend.journal, std::vector<std::string>{}) << c.what << ": no toolkit, no engine";
    }
    EXPECT_EQ(static_cast<bool>(backend.activation), c.takes_hand_overs) << c.what;
    // The first start presents its window when a later one hands over.
    const bool presented = std::ranges::count(backend.journal, "present main") == 1;
    EXPECT_EQ(presented, c.takes_hand_overs) << c.what;
  }
}

// The session bus closing under a running program is said once and ends nothing; one that owns
// the name without the lock asks for it again, since from then on only the lock finds it.
TEST_F(RuntimeTest, TheSessionBusClosingIsSaidAndTheProgramRunsOn) {
  struct Case {
    const char* what;
    BusClaim bus;
    LockClaim lock;
    // Whether the runtime is expected to set the hook for the closing bus: without a bus at the
    // start there is nothing to listen to.
    bool listens;
    std::vector<std::string> asked;
  };
  const std::string reg = "register com.tessaline.app";
  const std::string lock = "lock com.tessaline.app";
  // In the second case the lock could not be had at the start, so it is asked for again once the
  // bus is gone, which gives the second lock entry. In the first it is already held, and one
  // request is enough.
  const std::vector<Case> cases = {
      {"owner of name and lock", BusClaim::kPrimary, LockClaim::kTaken, true, {reg, lock}},
      {"owner of the name without the lock",
       BusClaim::kPrimary,
       LockClaim::kUnavailable,
       true,
       {reg, lock, lock}},
      {"no bus to close", BusClaim::kUnavailable, LockClaim::kTaken, false, {reg, lock}},
  };
  for (const Case& c : cases) {
    FakeBackend backend;
    backend.data_folders = backend_.data_folders;
    backend.bus_claim = c.bus;
    backend.lock_claim = c.lock;
    backend.steps = {[&] {
      EXPECT_EQ(static_cast<bool>(backend.session_bus_closed), c.listens) << c.what;
      // Called once, and the line is compared as a whole, so saying it twice would fail.
      if (backend.session_bus_closed) backend.session_bus_closed();
    }};
    testing::internal::CaptureStderr();
    const auto status = host::run(host::Builder(), context::build_context(), backend);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(status.has_value()) << c.what << ": " << status.error().message;
    EXPECT_EQ(*status, 0) << c.what;
    EXPECT_EQ(backend.instance_journal, c.asked) << c.what;
    EXPECT_EQ(said, c.listens ? host::instance::bus_closed_line("Tessaline") + "\n" : "") << c.what;
    // The fake writes "loop ran out" when its steps are used up and "loop ended" when the runtime
    // ended it, so this entry shows that the closing bus did not stop the program.
    EXPECT_EQ(backend.journal.back(), "loop ran out") << c.what << ": the loop was not ended";
    EXPECT_EQ(std::ranges::count(backend.journal, "destroy main"), 0) << c.what;
  }
}

// A quit signal that came before the loop's own handling ends the start-up wherever it is:
// before the toolkit, or once the loop runs but before any window; the exit steps run once.
TEST_F(RuntimeTest, AQuitSignalBeforeTheLoopEndsTheStartUpWithTheExitSteps) {
  struct Case {
    const char* what;
    int false_answers;  // how often the signal is asked about before it has arrived
    std::vector<std::string> journal;
  };
  const std::string cookies = (root_ / "data" / "cookies.sqlite").string();
  // The counts follow the places where the runtime asks: before the toolkit, after its start, and
  // once the loop runs. Another question added between them would shift the later cases.
  const std::vector<Case> cases = {
      {"before anything", 0, {}},
      {"during the toolkit's start", 1, {"start com.tessaline.app Tessaline tessaline"}},
      {"before the loop's first turn",
       2,
       {"start com.tessaline.app Tessaline tessaline", "cookies " + cookies, "refuse downloads",
        "loop ended"}},
  };
  for (const Case& c : cases) {
    FakeBackend backend;
    backend.data_folders = backend_.data_folders;
    backend.steps = {[&] { ADD_FAILURE() << c.what << ": the loop went on"; }};
    int asked = 0;
    std::vector<std::string> exits;
    const auto status = host::run(
        host::Builder().register_group(
            protocol::CommandGroup{.name = "probe", .exit = [&exits] { exits.push_back("exit"); }}),
        context::build_context(), backend,
        host::RunOptions{.quit_signal_received = [&] { return asked++ >= c.false_answers; }});
    ASSERT_TRUE(status.has_value()) << c.what << ": " << status.error().message;
    EXPECT_EQ(*status, 0) << c.what;
    // In the last case the cookie store and the downloads policy are already set, but no window
    // entry follows: the signal is seen before the window is made, and the loop is ended properly.
    EXPECT_EQ(backend.journal, c.journal) << c.what;
    EXPECT_TRUE(backend.windows.empty()) << c.what;
    EXPECT_EQ(exits, std::vector<std::string>{"exit"}) << c.what;
  }
}

}  // namespace
