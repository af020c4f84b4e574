#include "host/webkitgtk/network_process.hpp"

#include <glib-unix.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "host/loop_fault.hpp"
#include "support/child_processes.hpp"

namespace host::webkitgtk {
namespace {

// The kernel's short name of the engine's WebKitNetworkProcess (15 bytes).
constexpr const char* kNetworkProcessName = "WebKitNetworkPr";

// glibc 2.36 declares pidfd_open without C linkage for C++; the system call itself is plain.
int open_pidfd(pid_t pid) {
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

}  // namespace

NetworkProcessWatch::~NetworkProcessWatch() {
  stop();
}

void NetworkProcessWatch::on_ended(std::function<void()> ended) {
  ended_ = std::move(ended);
  find();
}

void NetworkProcessWatch::find() {
  if (!ended_ || pidfd_ >= 0) return;
  for (const pid_t pid : support::running_children_named(kNetworkProcessName)) {
    const int pidfd = open_pidfd(pid);
    if (pidfd < 0) continue;
    // The pid was read before the descriptor was opened: the process it names now must still
    // be that child, not one that took its number.
    const auto still = support::running_children_named(kNetworkProcessName);
    if (std::find(still.begin(), still.end(), pid) == still.end()) {
      ::close(pidfd);
      continue;
    }
    pidfd_ = pidfd;
    source_ = g_unix_fd_add(pidfd_, G_IO_IN, on_exit, this);
    return;
  }
}

// A pidfd becomes readable when its process ends.
gboolean NetworkProcessWatch::on_exit(gint, GIOCondition, gpointer data) {
  auto* self = static_cast<NetworkProcessWatch*>(data);
  self->source_ = 0;  // removed by the answer below
  ::close(std::exchange(self->pidfd_, -1));
  guarded([self] {
    if (self->ended_) self->ended_();
  });
  return G_SOURCE_REMOVE;
}

void NetworkProcessWatch::stop() {
  if (source_ != 0) g_source_remove(std::exchange(source_, 0));
  if (pidfd_ >= 0) ::close(std::exchange(pidfd_, -1));
}

}  // namespace host::webkitgtk
