#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/events.hpp"
#include "support/error.hpp"

namespace host {

class App;

// A window or web view that cannot be made at the ready event stops the program: the loop
// ends and the entry point reports this error as it stands.
support::Error setup_failure(const support::Error& cause);

// The host's side of the run loop: the window registry, the host events window events become,
// and the close, quit and exit paths. The backend reports what the toolkit saw and does what
// it is told; every decision is taken here.
class WindowRegistry {
 public:
  enum class State { kLaunching, kRunning, kExiting, kEnded };
  enum class CloseAction { kClose, kKeepOpen };
  enum class AfterDestroy { kKeepRunning, kEndLoop };

  using Observer = std::function<void(const events::HostEvent&)>;

  // Sees every host event raised; pages cannot listen, so this is how the host's own code and
  // its tests do.
  void add_observer(Observer observer);

  State state() const { return state_; }
  void ready();

  // Takes a label for a new window; fails when the label is in use.
  support::Result<void> register_window(const std::string& label);
  // The window and its web view exist: raises webview-created, then window-created.
  void window_created(const std::string& label);
  bool has_window(const std::string& label) const { return windows_.contains(label); }
  std::size_t window_count() const { return windows_.size(); }

  // The user asked to close a window. No page can listen for the request, so nothing can
  // keep the window open.
  CloseAction close_requested(const std::string& label);
  // The window is gone. When it was the last one, the loop is to end.
  AfterDestroy destroyed(const std::string& label);
  // Quit from the menu or the system: the loop is to end with no window events.
  void quit();
  // The loop has ended: runs the groups' exit steps, clears the tables, gives the exit status.
  int finish(App& app);

  void resized(const std::string& label, events::PhysicalSize size);
  void moved(const std::string& label, Position physical);
  void focus_changed(const std::string& label, bool focused);
  void scale_changed(const std::string& label, double scale_factor, events::PhysicalSize size);
  // The first appearance seen is the starting point; later ones raise an event on a switch.
  void theme_observed(const std::string& label, settings::Theme theme);

  // Offers an event to the observers; nothing is raised once the run is ending.
  void raise(const events::HostEvent& event);

 private:
  struct WindowRecord {
    std::optional<events::PhysicalSize> last_size;
    std::optional<Position> last_position;
    std::optional<settings::Theme> theme;
  };

  WindowRecord* find(const std::string& label);

  State state_ = State::kLaunching;
  std::map<std::string, WindowRecord> windows_;
  std::vector<Observer> observers_;
};

}  // namespace host
