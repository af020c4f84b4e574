/*
 * Checks how exceptions and reports from event loop callbacks become one recorded fault that stops
 * the loop. The guarded wrappers catch what a body throws and feed the same record as
 * report_loop_fault: the first message is kept, the handler is called once, and later reports are
 * still printed to standard error. Record and handler are reached through free functions and
 * outlive a test, so the fixture resets both. The remaining tests cover how the printed text is
 * escaped and cut.
 */
#include "host/loop_fault.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Each test starts with no fault and a handler that counts the stops.
class LoopFault : public testing::Test {
 protected:
  void SetUp() override {
    host::clear_loop_fault();
    host::set_loop_fault_handler([this] { ++stops; });
    testing::internal::CaptureStderr();
  }
  // The handler captures `this`, so it must go before the fixture object does. The capture is
  // ended here unless the test has read it, because gtest allows one capture of standard error at
  // a time.
  void TearDown() override {
    host::set_loop_fault_handler(nullptr);
    host::clear_loop_fault();
    if (!captured) testing::internal::GetCapturedStderr();
  }
  // Reading ends the capture, so a test can call this once; the flag keeps TearDown from ending it
  // again.
  std::string standard_error() {
    captured = true;
    return testing::internal::GetCapturedStderr();
  }

  int stops = 0;
  bool captured = false;
};

// Has no std::exception base and so no what() text, which makes it reach the catch for unknown
// exceptions.
struct NotAnException {};

TEST_F(LoopFault, GuardedCatchesBothKindsAndKeepsTheFirstMessage) {
  host::guarded([] { throw std::runtime_error("the first fault"); });
  host::guarded([] { throw NotAnException{}; });
  EXPECT_TRUE(host::loop_faulted());
  EXPECT_EQ(host::loop_fault_message(), "the first fault");
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(standard_error(),
            "Tessaline: a fault in the event loop: the first fault\n"
            "Tessaline: a fault in the event loop: an unknown exception\n");
}

TEST_F(LoopFault, ABodyThatReturnsNormallyIsNoFault) {
  int ran = 0;
  host::guarded([&] { ++ran; });
  // The body above left `ran` at 1, so this one returns 2 and the fault value -1 stays unused.
  EXPECT_EQ(host::guarded_or(-1, [&] { return ++ran; }), 2);
  EXPECT_FALSE(host::loop_faulted());
  EXPECT_EQ(host::loop_fault_message(), std::nullopt);
  EXPECT_EQ(stops, 0);
  EXPECT_EQ(standard_error(), "");
  EXPECT_EQ(host::loop_outcome(7), 7);
}

TEST_F(LoopFault, GuardedOrAnswersTheFaultValue) {
  EXPECT_EQ(host::guarded_or(false, []() -> bool { throw std::logic_error("broken"); }), false);
  EXPECT_EQ(host::guarded_or(42, []() -> int { throw 3; }), 42);
  EXPECT_EQ(stops, 1);
  // A status of 0 would pass as success, but the recorded fault turns it into an error that
  // carries the first message, not that of the int thrown second.
  const auto outcome = host::loop_outcome(0);
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().kind, support::Error::Kind::kLoopFault);
  EXPECT_EQ(outcome.error().message, "broken");
}

TEST_F(LoopFault, AFaultWithNoHandlerYetIsKeptAndTheLaterHandlerIsNotCalledForIt) {
  host::set_loop_fault_handler(nullptr);
  host::report_loop_fault("early");
  host::set_loop_fault_handler([this] { ++stops; });
  EXPECT_EQ(stops, 0);
  host::report_loop_fault("later");
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(host::loop_fault_message(), "early");
}

TEST_F(LoopFault, AHandlerThatReportsAgainIsNotCalledTwice) {
  host::set_loop_fault_handler([this] {
    // The report below re-enters the reporting code from inside the handler. The stop has to count
    // as made by then, or the two would call each other without end.
    ++stops;
    host::report_loop_fault("while stopping");
  });
  host::report_loop_fault("first");
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(host::loop_fault_message(), "first");
}

TEST_F(LoopFault, ClearingStartsANewLoopThatStopsAgain) {
  host::report_loop_fault("one");
  host::clear_loop_fault();
  EXPECT_FALSE(host::loop_faulted());
  host::report_loop_fault("two");
  // One stop for each of the two loops: clearing the fault re-arms the handler that SetUp
  // installed, without setting it again.
  EXPECT_EQ(stops, 2);
  EXPECT_EQ(host::loop_fault_message(), "two");
}

TEST_F(LoopFault, TheShownTextIsOneBoundedLine) {
  const std::string flood(10000, 'a');
  // Unescaped, the newline and the copied prefix would print as a second fault that did not
  // happen, and the escape sequence could erase a terminal line. The backslash is doubled so that
  // literal text cannot be taken for an escape.
  host::report_loop_fault("forged\nTessaline: a fault in the event loop: fake\r\x1b[2K\x7f\\x");
  host::report_loop_fault(flood);
  const std::string text = standard_error();
  EXPECT_EQ(text,
            "Tessaline: a fault in the event loop: "
            "forged\\nTessaline: a fault in the event loop: fake\\r\\x1b[2K\\x7f\\\\x\n"
            "Tessaline: a fault in the event loop: " +
                std::string(host::kShownFaultBytes, 'a') + "... (10000 bytes in all)\n");
}

TEST(ShownFaultText, EscapesControlsReplacesIllFormedUtf8AndCutsOnCharacterBoundaries) {
  struct Case {
    std::string what;
    std::string shown;
  };
  // The explicit length 8 keeps the bytes after the embedded zero. In the last row 299 letters and
  // a two-byte character make 301 bytes; cutting at 300 would split the character, so both of its
  // bytes go, while the count still gives the full length.
  const std::vector<Case> cases = {
      {"plain text", "plain text"},
      {"tab\there", "tab\\there"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},  // well-formed UTF-8 stays
      {"caf\xE9", "caf\xEF\xBF\xBD"},  // Latin-1 byte: replaced
      {"\xC2\x9B"
       "31m",
       "\\u009b31m"},  // a C1 control introducer
      {std::string(299, 'a') + "\xC3\xA9", std::string(299, 'a') + "... (301 bytes in all)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::shown_fault_text(c.what), c.shown) << c.what;
  }
  // Escapes count towards the bound.
  std::string newlines;
  // A newline is shown as two bytes, so 150 of them fill 300 shown bytes and the 151st no longer
  // fits.
  for (int i = 0; i < 150; ++i) newlines += "\\n";
  EXPECT_EQ(host::shown_fault_text(std::string(151, '\n')), newlines + "... (151 bytes in all)");
}

using CCallback = int (*)(int, void*);

int doubles_or_throws(int value, void*) {
  if (value < 0) throw std::invalid_argument("negative");
  return value * 2;
}

TEST_F(LoopFault, AGuardedCCallbackAnswersItsFaultValue) {
  // The wrapped function and its fault value are template arguments, so the wrapper is a plain
  // function pointer that a C library can call without an exception unwinding through its frames.
  constexpr CCallback callback = host::guarded_callback<doubles_or_throws, -1>;
  EXPECT_EQ(callback(21, nullptr), 42);
  EXPECT_FALSE(host::loop_faulted());
  EXPECT_EQ(callback(-5, nullptr), -1);
  EXPECT_EQ(host::loop_fault_message(), "negative");
  EXPECT_EQ(stops, 1);
}

}  // namespace
