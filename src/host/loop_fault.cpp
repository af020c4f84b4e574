#include "host/loop_fault.hpp"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "support/diagnostics.hpp"
#include "support/log_text.hpp"

namespace host {
namespace {

struct FaultState {
  std::mutex mutex;
  std::function<void()> stop_loop;
  std::optional<std::string> message;
  bool stop_called = false;
};

FaultState& state() {
  static FaultState shared;
  return shared;
}

// Set before anything that may fail, so even a fault whose text cannot be kept counts.
std::atomic<bool> faulted{false};

void write_line(std::string_view prefix, std::string_view shown) {
  std::string text;
  text.reserve(prefix.size() + shown.size());
  text.append(prefix).append(shown);
  support::diagnostic(text);
}

[[noreturn]] void on_terminate() noexcept {
  std::string what = "terminate was called with no exception";
  if (const std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& fault) {
      what = fault.what();
    } catch (...) {
      what = detail::kUnknownFault;
    }
  }
  try {
    write_line(kUncaughtFaultPrefix, shown_fault_text(what));
  } catch (...) {
    write_line(kUncaughtFaultPrefix, detail::kUnknownFault);
  }
  // No abort, so no core file; the exit steps cannot run from here.
  std::_Exit(kLoopFaultStatus);
}

}  // namespace

void set_loop_fault_handler(std::function<void()> stop_loop) {
  const std::lock_guard lock(state().mutex);
  state().stop_loop = std::move(stop_loop);
}

void report_loop_fault(std::string_view what) noexcept {
  faulted = true;
  std::function<void()> stop;
  try {
    const std::string shown = shown_fault_text(what);
    write_line(kLoopFaultPrefix, shown);
    const std::lock_guard lock(state().mutex);
    if (!state().message) state().message = shown;
    if (!state().stop_called && state().stop_loop) {
      state().stop_called = true;
      stop = state().stop_loop;
    }
  } catch (...) {
    // Out of memory or a lock that failed: the fault still counts, unstoppable as it is.
    return;
  }
  // Called outside the lock: stopping may run code that reports again. A stop that fails
  // leaves the fault recorded; there is nothing better to do with its exception.
  try {
    if (stop) stop();
  } catch (...) {
  }
}

bool loop_faulted() {
  return faulted;
}

std::optional<std::string> loop_fault_message() {
  const std::lock_guard lock(state().mutex);
  return state().message;
}

void clear_loop_fault() {
  const std::lock_guard lock(state().mutex);
  faulted = false;
  state().message.reset();
  state().stop_called = false;
}

support::Result<int> loop_outcome(int status) {
  if (!loop_faulted()) return status;
  return std::unexpected(support::Error{
      .message = loop_fault_message().value_or(std::string(detail::kUnknownFault)),
      .kind = support::Error::Kind::kLoopFault,
  });
}

std::string shown_fault_text(std::string_view what) {
  support::EscapedText shown =
      support::escape_for_log(what, support::LogEscape::kCharacters, kShownFaultBytes);
  if (shown.shown_bytes < what.size()) {
    shown.text += "... (" + std::to_string(what.size()) + " bytes in all)";
  }
  return std::move(shown.text);
}

void install_terminate_handler() {
  std::set_terminate(on_terminate);
}

}  // namespace host
