/*
 * Runs a separate probe program once per start-up outcome and checks the exit status and error
 * text it leaves, so a run that ends its process does not end the test runner too. The mode word
 * picks the step the probe replaces; the last test calls the argument check directly instead.
 * Where the text is compared whole, an extra line fails the test; where it is searched for, other
 * lines may surround it.
 */
#include "app/entry.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process.hpp"

namespace {

// The mode becomes the probe's argv[1], so it has to be one word.
ProcessResult run_probe(const std::string& mode) {
  return run_capturing_stderr(std::string(ENTRY_PROBE_PATH) + " " + mode);
}

TEST(EntryPoint, AContextBuildThatCrashesEndsWith101AfterTheThreadsReport) {
  const ProcessResult result = run_probe("context-panics");
  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(result.output,
            "thread 'generated host context creation' panicked:\n"
            "invalid page location: relative URL without a base\n"
            "the generated Host `Context` panicked during creation\n");
}

// The replaced step gives back the system's text for EAGAIN without using up any threads; that
// text ends the expected line.
TEST(EntryPoint, AThreadTheSystemRefusesEndsWith101) {
  const ProcessResult result = run_probe("thread-refused");
  EXPECT_EQ(result.status, 101);
  EXPECT_NE(result.output.find(
                "unable to create thread with 8MiB stack: Resource temporarily unavailable\n"),
            std::string::npos)
      << result.output;
}

TEST(EntryPoint, AFailedRunEndsWith101AndItsDescription) {
  const ProcessResult result = run_probe("run-fails");
  EXPECT_EQ(result.status, 101);
  EXPECT_NE(result.output.find("error while running host application: failed to create window\n"),
            std::string::npos)
      << result.output;
}

TEST(EntryPoint, AnInvalidShellSettingsRecordMakesTheRunFail) {
  const ProcessResult result = run_probe("invalid-shell");
  EXPECT_EQ(result.status, 101);
  EXPECT_NE(result.output.find("error while running host application: invalid shell "
                               "settings: unknown field `scope`, expected `open`"),
            std::string::npos)
      << result.output;
}

// Both thrown messages hold a real line break, and the expected text has a backslash and an n in
// its place. The loop run hands 0 to its outcome and must still end with 101.
TEST(EntryPoint, AFaultEndsWith101AndOneEscapedLineInsteadOfAnAbort) {
  struct Case {
    std::string mode;
    std::string output;
  };
  const Case cases[] = {
      // Caught at the callback: the loop stops and the run goes on to its end.
      {"loop-fault",
       "Tessaline: a fault in the event loop: a page sent\\nforged line\n"
       "after the loop\n"},
      // Caught by nothing: the last net ends the process at once.
      {"uncaught", "Tessaline: a fault ended the program: nothing caught this\\nforged line\n"},
  };
  for (const Case& c : cases) {
    const ProcessResult result = run_probe(c.mode);
    EXPECT_EQ(result.status, 101) << c.mode;  // -1 when a signal ended it
    EXPECT_EQ(result.output, c.output) << c.mode;
  }
}

TEST(EntryPoint, ASuccessfulRunEndsWithZeroAndSaysNothing) {
  const ProcessResult result = run_probe("ok");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "");
}

// An entry counts only when it is the whole argument and not the first; the list may also be
// empty.
TEST(EntryPoint, OnlyTheAutomationArgumentAfterTheProgramsNameAsksForAutomation) {
  struct Case {
    std::vector<std::string> command_line;
    bool automation;
  };
  const Case cases[] = {
      {{"tessaline"}, false},
      {{"tessaline", "--automation"}, true},
      {{"tessaline", "--unknown", "--automation", "x"}, true},
      {{"tessaline", "--automation=1", "-automation", "automation"}, false},
      {{"--automation"}, false},  // the program's own name
      {{}, false},
  };
  for (const Case& c : cases) {
    std::vector<char*> argv;
    // The pointers in argv lead into this copy, so it must outlive the call and keep its size.
    std::vector<std::string> owned = c.command_line;
    for (std::string& argument : owned) argv.push_back(argument.data());
    EXPECT_EQ(entry::automation_requested(argv), c.automation)
        << ::testing::PrintToString(c.command_line);
  }
}

}  // namespace
