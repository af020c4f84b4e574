#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "support/error.hpp"

// Faults inside the event loop. An exception must not cross a C callback boundary: there it
// would abort the program with no exit steps. Every callback the toolkit or the engine calls
// runs its body under `guarded`, which turns an exception into a reported fault: the loop
// stops, the exit steps run, and the program ends with `kLoopFaultStatus`.
namespace host {

inline constexpr int kLoopFaultStatus = 101;
// At most this many bytes of a fault's text are shown: a page can put text into one.
inline constexpr std::size_t kShownFaultBytes = 300;
// How the standard-error lines open, after the product name: a fault caught in the loop, and one
// nothing caught.
inline constexpr std::string_view kLoopFaultPrefix = "a fault in the event loop: ";
inline constexpr std::string_view kUncaughtFaultPrefix = "a fault ended the program: ";

// How to stop the running loop; called once, on the first fault. An empty function removes it.
void set_loop_fault_handler(std::function<void()> stop_loop);

// Writes one line to standard error, keeps the first fault's text and stops the loop.
void report_loop_fault(std::string_view what) noexcept;

bool loop_faulted();
// The first fault's text as shown on standard error.
std::optional<std::string> loop_fault_message();
// Forgets an earlier fault: a new loop starts clean.
void clear_loop_fault();

// The run's result once the loop has ended: the fault when there was one, else `status`.
support::Result<int> loop_outcome(int status);

// The text as one bounded line: control characters escaped, ill-formed UTF-8 replaced, cut
// after `kShownFaultBytes`.
std::string shown_fault_text(std::string_view what);

// The last net, for an exception nothing caught: writes it to standard error and ends the
// program with `kLoopFaultStatus` instead of aborting. Installed first thing by the entry
// point.
void install_terminate_handler();

namespace detail {
inline constexpr std::string_view kUnknownFault = "an unknown exception";
}

template <class Body>
void guarded(Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (const std::exception& fault) {
    report_loop_fault(fault.what());
  } catch (...) {
    report_loop_fault(detail::kUnknownFault);
  }
}

// For callbacks that answer a value: `on_fault` is the answer when the body faults.
template <class Result, class Body>
Result guarded_or(Result on_fault, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (const std::exception& fault) {
    report_loop_fault(fault.what());
  } catch (...) {
    report_loop_fault(detail::kUnknownFault);
  }
  return on_fault;
}

namespace detail {

template <auto Callback, class Function, auto... OnFault>
struct GuardedCallback;

template <auto Callback, class R, class... Args, auto... OnFault>
struct GuardedCallback<Callback, R (*)(Args...), OnFault...> {
  static R call(Args... args) noexcept {
    if constexpr (std::is_void_v<R>) {
      static_assert(sizeof...(OnFault) == 0, "a callback with no answer takes no fault answer");
      guarded([&] { Callback(args...); });
    } else {
      static_assert(sizeof...(OnFault) == 1, "name the answer the callback gives on a fault");
      return guarded_or(static_cast<R>((OnFault, ...)), [&]() -> R { return Callback(args...); });
    }
  }
};

}  // namespace detail

// A C callback with the signature of `Callback` that runs it guarded; a callback that answers
// a value answers `OnFault` when it faults: guarded_callback<on_delete, TRUE>.
template <auto Callback, auto... OnFault>
inline constexpr auto guarded_callback =
    &detail::GuardedCallback<Callback, decltype(Callback), OnFault...>::call;

}  // namespace host
