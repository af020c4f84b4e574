/*
 * Runs the entry point with a run hook that fails on purpose, then checks the exit status and what
 * reached standard error. The three failures all end with 101, and the error itself decides the
 * text: a setup failure stands without the general prefix, a plain error gets it, and one marked
 * kReported prints nothing.
 */
#include <gtest/gtest.h>

#include "app/entry.hpp"
#include "host/window_registry.hpp"

namespace {

int run_entry_failing_with(support::Error error) {
  entry::Hooks hooks = entry::default_hooks();
  // Captured by value, so the hook holds its own copy of the error.
  hooks.run = [error](host::Builder, context::Context) -> support::Result<int> {
    return std::unexpected(error);
  };
  return entry::run_entry(hooks);
}

TEST(SetupFailure, IsReportedAsItStandsWithStatus101) {
  const support::Error error =
      host::setup_failure(support::Error{"runtime error: failed to create window"});
  EXPECT_EQ(error.message, "Failed to setup app: runtime error: failed to create window");

  // GetCapturedStderr must follow to end the capture: gtest allows one stderr capture at a time.
  testing::internal::CaptureStderr();
  const int status = run_entry_failing_with(error);
  const std::string standard_error = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 101);
  // The leading newline proves the message begins its own line.
  EXPECT_NE(standard_error.find("\nFailed to setup app: runtime error: failed to create window\n"),
            std::string::npos)
      << standard_error;
  EXPECT_EQ(standard_error.find("error while running host application"), std::string::npos)
      << standard_error;
}

TEST(SetupFailure, AFailedRunBeforeTheLoopKeepsItsOwnMessage) {
  testing::internal::CaptureStderr();
  const int status = run_entry_failing_with(support::Error{"no display"});
  const std::string standard_error = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 101);
  EXPECT_NE(standard_error.find("error while running host application: no display\n"),
            std::string::npos)
      << standard_error;
}

TEST(SetupFailure, ARefusalAlreadyReportedAddsNothing) {
  testing::internal::CaptureStderr();
  const int status = run_entry_failing_with(support::Error{
      "Tessaline: the web page sandbox cannot start", support::Error::Kind::kReported});
  const std::string standard_error = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 101);
  EXPECT_EQ(standard_error, "");
}

}  // namespace
