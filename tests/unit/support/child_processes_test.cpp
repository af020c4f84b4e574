#include "support/child_processes.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>

namespace {

using support::parse_process_status;

TEST(ProcessStatus, ReadsTheNameStateAndParentOfAStatLine) {
  struct Case {
    const char* line;
    std::optional<support::ProcessStatus> status;
  };
  const Case cases[] = {
      {"4242 (WebKitNetworkPr) S 4200 4200 4200 0 -1 4194560 2000",
       support::ProcessStatus{.name = "WebKitNetworkPr", .state = 'S', .parent = 4200}},
      // The name may hold spaces and parentheses: it runs to the last ')'.
      {"7 (a) b (c)) Z 1 7 7",
       support::ProcessStatus{.name = "a) b (c)", .state = 'Z', .parent = 1}},
      {"8 () R 3 8", support::ProcessStatus{.name = "", .state = 'R', .parent = 3}},
      {"", std::nullopt},
      {"9 WebKitNetworkPr S 1", std::nullopt},
      {"9 (name S 1", std::nullopt},
      {"9 (name) S", std::nullopt},
      {"9 (name) S x", std::nullopt},
      {"9 (name)S 1", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto status = parse_process_status(c.line);
    ASSERT_EQ(status.has_value(), c.status.has_value()) << c.line;
    if (!status) continue;
    EXPECT_EQ(status->name, c.status->name) << c.line;
    EXPECT_EQ(status->state, c.status->state) << c.line;
    EXPECT_EQ(status->parent, c.status->parent) << c.line;
  }
}

bool listed(pid_t pid, const char* name) {
  const auto found = support::running_children_named(name);
  return std::find(found.begin(), found.end(), pid) != found.end();
}

// A child renamed as the engine names its helpers is found while it runs, and no longer once it
// ended, before anything reaped it.
TEST(ChildProcesses, ARunningChildIsFoundByNameUntilItEnds) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::prctl(PR_SET_NAME, "TessalineProbe", 0, 0, 0);
    const char byte = 1;
    static_cast<void>(::write(ready[1], &byte, 1));
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);

  EXPECT_TRUE(listed(child, "TessalineProbe"));
  EXPECT_FALSE(listed(child, "TessalineProb"));
  EXPECT_FALSE(listed(child, "OtherName"));

  ASSERT_EQ(::kill(child, SIGKILL), 0);
  siginfo_t info{};
  // Waits for the end without reaping it: the child stays as an ended process.
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
  EXPECT_FALSE(listed(child, "TessalineProbe"));
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
}

}  // namespace
