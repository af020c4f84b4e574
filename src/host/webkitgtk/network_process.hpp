#pragma once

#include <glib.h>

#include <functional>

namespace host::webkitgtk {

// The engine says nothing when its network process ends (no signal in WebKitGTK 2.50): it only
// starts a new one when a view next needs it. That process is the program's own child, so it
// is found by its name among the children and watched through a pidfd on the main loop.
class NetworkProcessWatch {
 public:
  NetworkProcessWatch() = default;
  NetworkProcessWatch(const NetworkProcessWatch&) = delete;
  NetworkProcessWatch& operator=(const NetworkProcessWatch&) = delete;
  ~NetworkProcessWatch();

  // `ended` runs on the main thread each time a watched network process ends.
  void on_ended(std::function<void()> ended);
  // Watches the engine's network process if one runs and none is watched yet: called as loads
  // start and commit, which the network process serves.
  void find();

 private:
  static gboolean on_exit(gint fd, GIOCondition condition, gpointer data);
  void stop();

  std::function<void()> ended_;
  int pidfd_ = -1;
  guint source_ = 0;
};

}  // namespace host::webkitgtk
