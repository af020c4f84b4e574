#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "support/error.hpp"

namespace support {

// Why a thread's work ended without a result: the text of the exception that escaped it.
struct ThreadPanic {
  std::string message;
};

template <class T>
using ThreadOutcome = std::expected<T, ThreadPanic>;

// Runs `body` on a new OS thread with the given name and an explicitly requested stack size,
// and waits for it. The OS name is the longest prefix the system accepts (15 bytes on Linux);
// the full name is kept for the crash report. Fails only when the thread cannot be created.
Result<void> run_named_thread(const std::string& name, std::size_t stack_size,
                              const std::function<void()>& body);

// Writes the runtime's crash report for a thread whose work threw.
void report_thread_panic(const std::string& thread_name, const ThreadPanic& panic);

using ThreadStarter = std::function<Result<void>(const std::string& name, std::size_t stack_size,
                                                 const std::function<void()>& body)>;

// Runs `work` on a named thread; an exception escaping it is caught where the thread ends,
// reported on standard error, and handed back as a ThreadPanic.
template <class T>
Result<ThreadOutcome<T>> run_on_named_thread(const std::string& name, std::size_t stack_size,
                                             const std::function<T()>& work,
                                             const ThreadStarter& start = run_named_thread) {
  std::optional<ThreadOutcome<T>> outcome;
  auto started = start(name, stack_size, [&] {
    try {
      outcome.emplace(work());
    } catch (const std::exception& e) {
      outcome.emplace(std::unexpected(ThreadPanic{e.what()}));
    } catch (...) {
      outcome.emplace(std::unexpected(ThreadPanic{"unknown exception"}));
    }
    if (!outcome->has_value()) {
      report_thread_panic(name, outcome->error());
    }
  });
  if (!started) {
    return std::unexpected(started.error());
  }
  return std::move(*outcome);
}

}  // namespace support
