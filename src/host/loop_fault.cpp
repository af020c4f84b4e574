#include "host/loop_fault.hpp"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "support/utf8.hpp"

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
  std::string line;
  line.reserve(prefix.size() + shown.size() + 1);
  line.append(prefix).append(shown).push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

std::string escaped(std::string_view sequence) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto first = static_cast<unsigned char>(sequence[0]);
  if (sequence.size() == 1) {
    switch (first) {
      case '\n':
        return "\\n";
      case '\r':
        return "\\r";
      case '\t':
        return "\\t";
      case '\\':
        return "\\\\";
      default:
        break;
    }
    if (first < 0x20 || first == 0x7F) {
      return {'\\', 'x', kHex[first >> 4], kHex[first & 0xF]};
    }
    return std::string(sequence);
  }
  // U+0080 to U+009F: terminals take some of these as commands.
  const auto second = static_cast<unsigned char>(sequence[1]);
  if (first == 0xC2 && second < 0xA0) {
    return {'\\', 'u', '0', '0', kHex[second >> 4], kHex[second & 0xF]};
  }
  return std::string(sequence);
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
  const std::string text = support::utf8_lossy(what);
  std::string shown;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t length = sequence_length(static_cast<unsigned char>(text[at]));
    const std::string piece = escaped(std::string_view(text).substr(at, length));
    if (shown.size() + piece.size() > kShownFaultBytes) break;
    shown += piece;
    at += length;
  }
  if (at < text.size()) {
    shown += "... (" + std::to_string(what.size()) + " bytes in all)";
  }
  return shown;
}

void install_terminate_handler() {
  std::set_terminate(on_terminate);
}

}  // namespace host
