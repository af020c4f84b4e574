/*
 * Checks that quit signals are recorded instead of ending the process, and that a write to a
 * broken pipe comes back as an error. Each child installs the handlers, brings about one signal in
 * itself and reports by exit code, 0 for passed. A child killed by the signal fails as well, since
 * the parent expects a normal exit.
 */
#include "support/quit_signals.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace {

// Each case runs in a child process: the handlers and the request are the whole process's.
using QuitSignalsDeathTest = testing::Test;

// _Exit runs no destructors or atexit handlers, so the child does not repeat cleanup that belongs
// to the test program.
[[noreturn]] void exit_with(bool passed) {
  std::_Exit(passed ? 0 : 1);
}

TEST_F(QuitSignalsDeathTest, EachQuitSignalIsRecordedAndTheProcessLivesOn) {
  // raise returns only after the handler has run, so the record can be read at once. The reading
  // before it rules out a flag that was set from the start.
  for (const int quit : {SIGTERM, SIGINT, SIGHUP}) {
    EXPECT_EXIT(
        {
          support::handle_process_signals();
          const bool before = support::quit_signal_received();
          std::raise(quit);
          exit_with(!before && support::quit_signal_received());
        },
        testing::ExitedWithCode(0), "")
        << quit;
  }
}

TEST_F(QuitSignalsDeathTest, ASignalBlockedBeforeMainIsTakenWhenTheHandlersAreInstalled) {
  // A blocked signal stays pending after raise, so it is recorded only if installing the handlers
  // also unblocks it.
  EXPECT_EXIT(
      {
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
        std::raise(SIGTERM);  // pending, as one sent between exec and main
        support::handle_process_signals();
        exit_with(support::quit_signal_received());
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(QuitSignalsDeathTest, AWriteToAPipeNobodyReadsFailsInsteadOfEndingTheProcess) {
  // With the read end closed, a write raises SIGPIPE, which by default ends the process. Here the
  // write must return EPIPE, and SIGPIPE must not be recorded as a request to quit.
  EXPECT_EXIT(
      {
        support::handle_process_signals();
        int ends[2];
        if (::pipe(ends) != 0) exit_with(false);
        ::close(ends[0]);
        const bool failed = ::write(ends[1], "x", 1) < 0 && errno == EPIPE;
        exit_with(failed && !support::quit_signal_received());
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
