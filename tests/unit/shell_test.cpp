#include "shell/shell.hpp"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <thread>
#include <vector>

#include "bridge/page_scripts.hpp"
#include "host/app.hpp"
#include "records/context.hpp"

namespace {

using Kind = shell::OpenSetting::Kind;

TEST(ShellSettings, ReadsEveryFormOfTheOpenSetting) {
  struct Case {
    const char* json;  // nullptr: no settings entry at all
    Kind kind;
    const char* text;
  };
  for (const Case& c :
       {Case{nullptr, Kind::kDefault, ""}, Case{"null", Kind::kDefault, ""},
        Case{"{}", Kind::kDefault, ""}, Case{R"({"open":null})", Kind::kDefault, ""},
        Case{R"({"open":true})", Kind::kDefault, ""},
        Case{R"({"open":false})", Kind::kDisabled, ""},
        Case{R"({"open":"abc"})", Kind::kCustom, "abc"}}) {
    // A missing entry reaches the parser as a null pointer, which is a different input from a JSON
    // null; both must give the default kind.
    nlohmann::json value;
    if (c.json) value = nlohmann::json::parse(c.json);
    auto setting = shell::parse_shell_settings(c.json ? &value : nullptr);
    ASSERT_TRUE(setting.has_value()) << (c.json ? c.json : "(none)");
    EXPECT_EQ(setting->kind, c.kind) << (c.json ? c.json : "(none)");
    EXPECT_EQ(setting->text, c.text);
  }
}

TEST(ShellSettings, RefusesOtherKeysAndKinds) {
  // An unknown key refuses the whole object even when "open" itself is good, as in the first text.
  // A bare true, list or string at the top level is refused too.
  for (const char* json : {R"({"open":true,"scope":[]})", R"({"other":1})", R"({"open":1})",
                           R"({"open":[]})", R"({"open":{}})", "true", "[]", R"("open")"}) {
    const auto value = nlohmann::json::parse(json);
    EXPECT_FALSE(shell::parse_shell_settings(&value).has_value()) << json;
  }
}

TEST(OpenPattern, FollowsTheSetting) {
  // The result has two layers: the outer one says whether compiling succeeded, the inner optional
  // whether there is a pattern at all. A disabled setting is therefore a success that holds
  // nullopt, not an error.
  auto default_pattern = shell::compile_open_pattern({}).value();
  ASSERT_TRUE(default_pattern.has_value());
  EXPECT_EQ(default_pattern->pattern(), R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
  EXPECT_FALSE(shell::compile_open_pattern({Kind::kDisabled, ""}).value().has_value());
  auto custom = shell::compile_open_pattern({Kind::kCustom, "abc"}).value();
  ASSERT_TRUE(custom.has_value());
  // The custom text is wrapped in ^ and $, so it has to match the whole location and not just a
  // part of it.
  EXPECT_EQ(custom->pattern(), "^abc$");
  EXPECT_TRUE(custom->matches("abc"));
  EXPECT_FALSE(custom->matches("abcd"));
  EXPECT_FALSE(custom->matches("xabc"));
}

TEST(OpenPattern, AnInvalidTextNamesThePatternAndTheCompilersMessage) {
  auto compiled = shell::compile_open_pattern({Kind::kCustom, "(unclosed"});
  ASSERT_FALSE(compiled.has_value());
  // The message quotes the pattern after wrapping, so "(unclosed" appears as "^(unclosed$". Only
  // the beginning is compared, which leaves the rest of the compiler's wording free.
  EXPECT_TRUE(compiled.error().message.starts_with("invalid regex ^(unclosed$: missing closing "))
      << compiled.error().message;
}

TEST(OpenPattern, MatchesTheLocationsItShould) {
  const auto pattern = shell::compile_open_pattern({}).value().value();
  struct Case {
    const char* location;
    bool opens;
  };
  for (const Case& c : {
           Case{"https://tessaline.example/desktop", true},
           Case{"http://localhost:3001", true},
           Case{"mailto:someone@example.com", true},
           Case{"tel:5551234", true},
           Case{"https://ünïcode.example/", true},  // letters beyond ASCII are word characters
           Case{"https://日本.example", true},
           Case{"https://٣٤.example", true},  // so are digits of other scripts
           Case{"https://_x", true},
           Case{"https://a", false},  // needs one more character after the word character
           Case{"https://-x.example", false},
           Case{"https:///path", false},
           Case{"ftp://example.com", false},
           Case{"file:///etc/passwd", false},
           Case{"javascript:alert(1)", false},
           Case{"HTTPS://example.com", false},
           Case{" https://example.com", false},
           Case{"mailto:", false},
           Case{"tel:+15551234", false},
           Case{"https://a\nb", false},  // the character after must not be a line break
           Case{"https://ab\n", true},
       }) {
    EXPECT_EQ(pattern.matches(c.location), c.opens) << c.location;
  }
}

// The default pattern is compiled on its first match, which callers on several threads may reach
// at once; a deferred pattern that does not compile matches nothing.
TEST(OpenPattern, ADeferredPatternCompilesOnceOnFirstMatch) {
  const auto pattern = shell::compile_open_pattern({}).value().value();
  std::vector<std::thread> threads;
  // Atomic because the threads add to it in parallel. It is read after the joins, and a total of 4
  // means that no thread took a pattern still being compiled for one that refuses.
  std::atomic<int> opened{0};
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] { opened += pattern.matches("https://tessaline.example") ? 1 : 0; });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(opened.load(), 4);
  EXPECT_FALSE(pattern.matches("ftp://example.com"));

  const auto broken = shell::Regex::deferred("(unclosed");
  EXPECT_FALSE(broken.matches("(unclosed"));
  EXPECT_FALSE(broken.matches(""));
}

// Starts a child that sleeps for 60 seconds and returns its pid; the caller has to end it and reap
// it. The arguments are arrays because argv takes pointers to non-const characters, which string
// literals do not give.
pid_t spawn_sleeper() {
  pid_t pid = 0;
  char arg0[] = "sleep";
  char arg1[] = "60";
  char* argv[] = {arg0, arg1, nullptr};
  EXPECT_EQ(posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ), 0);
  return pid;
}

TEST(ShellGroup, RegistersItsGroupAndEndsItsChildrenAtExit) {
  shell::ShellGroup shell_group;
  protocol::CommandGroup group = shell_group.registration();
  EXPECT_EQ(group.name, "shell");
  // Its page script is the manifest's link handler.
  EXPECT_EQ(std::ranges::count(bridge::kPageScripts, group.name, &bridge::PageScript::group), 1);
  // The one script counted above must also be the one named "link_handler", so another script
  // under this group's name would not do.
  EXPECT_TRUE(std::ranges::any_of(bridge::kPageScripts, [&](const bridge::PageScript& script) {
    return script.name == "link_handler" && script.group == group.name;
  }));
  std::vector<std::string> commands = group.commands;
  // The order in which the group lists its commands is not part of the contract, so a sorted copy
  // is compared.
  std::ranges::sort(commands);
  EXPECT_EQ(commands,
            (std::vector<std::string>{"execute", "kill", "open", "spawn", "stdin_write"}));

  const context::Context built = context::build_context();
  ASSERT_TRUE(group.start(built).has_value());
  ASSERT_NE(shell_group.state(), nullptr);
  // Started without settings of its own, the group opens what the default pattern opens.
  const auto default_pattern = shell::compile_open_pattern({}).value();
  ASSERT_TRUE(shell_group.state()->open_pattern.has_value());
  EXPECT_EQ(shell_group.state()->open_pattern->pattern(), default_pattern->pattern());

  const pid_t child = spawn_sleeper();
  // The state is cast to non-const so that the test can put its own child into the table, in place
  // of one started through a command.
  const_cast<shell::ShellState*>(shell_group.state())
      ->children.insert(shell::ChildProcess(static_cast<std::uint32_t>(child)));
  group.exit();
  EXPECT_EQ(shell_group.state()->children.size(), 0u);
  int status = 0;
  // The child is still this process's to reap after the exit, so waitpid returns its pid.
  // WIFSIGNALED then shows that a signal ended it, and not the sleep running out.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));
  group.exit();  // an empty table: nothing to do
}

TEST(ShellGroup, AnInvalidPatternFailsTheStart) {
  shell::ShellGroup shell_group;
  context::Context built = context::build_context();
  // The setting itself has a valid shape, so the failure comes from compiling: "[a-" becomes
  // "^[a-$", whose bracket is never closed.
  built.settings.group_settings["shell"] = {{"open", "[a-"}};
  auto started = shell_group.registration().start(built);
  ASSERT_FALSE(started.has_value());
  EXPECT_TRUE(started.error().message.starts_with("invalid regex ^[a-$: "))
      << started.error().message;
  // The same group starts once the bad setting is gone, so a failed start must leave nothing
  // behind that blocks a later one.
  built.settings.group_settings.erase("shell");
  ASSERT_TRUE(shell_group.registration().start(built).has_value());
  EXPECT_TRUE(shell_group.state()->open_pattern.has_value());
}

}  // namespace
