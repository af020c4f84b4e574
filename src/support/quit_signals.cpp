#include "support/quit_signals.hpp"

#include <atomic>
#include <csignal>

namespace support {
namespace {

// Lock-free, so setting it is async-signal-safe; atomic, so the main thread sees a request the
// handler recorded on another thread.
std::atomic<std::sig_atomic_t> quit_received{0};
static_assert(std::atomic<std::sig_atomic_t>::is_always_lock_free);

constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void record_quit(int) {
  quit_received.store(1, std::memory_order_relaxed);
}

extern "C" void ignore_signal(int) {}

void catch_signal(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Start-up reads files and sockets: a recorded request must not make those reads fail.
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

}  // namespace

void handle_process_signals() {
  catch_signal(SIGPIPE, ignore_signal);
  sigset_t unblocked;
  sigemptyset(&unblocked);
  sigaddset(&unblocked, SIGPIPE);
  for (const int signal : kQuitSignals) {
    catch_signal(signal, record_quit);
    sigaddset(&unblocked, signal);
  }
  // A signal that was pending while blocked is delivered here, to the handler just installed.
  pthread_sigmask(SIG_UNBLOCK, &unblocked, nullptr);
}

bool quit_signal_received() {
  return quit_received.load(std::memory_order_relaxed) != 0;
}

}  // namespace support
