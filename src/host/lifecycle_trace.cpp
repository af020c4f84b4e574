/*
 * Writes trace lines and pauses the exit for tests, each switched on by an environment variable
 * that counts only when it is non-empty and the build is a development one.
 */
#include "host/lifecycle_trace.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "records/settings.hpp"
#include "support/diagnostics.hpp"

namespace host {
namespace {

constexpr auto kHoldLimit = std::chrono::seconds(30);

const char* development_setting(const char* name) {
  if (!settings::is_development_build()) return nullptr;
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

void trace_lifecycle(const char* step) {
  if (!development_setting("TESSALINE_LIFECYCLE_TRACE")) return;
  support::write_line(std::string("lifecycle: ") + step);
}

void hold_exit_steps() {
  const char* fifo = development_setting("TESSALINE_EXIT_STEPS_HOLD");
  if (!fifo) return;
  // Opened before the trace line below, so the test's writer finds a reader.
  const int fd = ::open(fifo, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // A path that cannot be opened means no hold and no trace line.
  if (fd < 0) return;
  trace_lifecycle("exit steps held");
  const auto deadline = std::chrono::steady_clock::now() + kHoldLimit;
  for (;;) {
    // Worked out anew each round, so a signal 12 s into the hold leaves 18 s, not another 30.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // A negative timeout would make poll wait without limit, so a passed deadline has to end the
    // loop first.
    if (left.count() <= 0) break;
    pollfd waiting{.fd = fd, .events = POLLIN, .revents = 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;  // a signal: the hold goes on
    // Data, a hang-up, a timeout and errors other than EINTR all end the hold; nothing is read
    // from the FIFO.
    break;
  }
  ::close(fd);
}

}  // namespace host
