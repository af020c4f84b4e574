/*
 * Keeps one record per window label and turns toolkit reports into host events, which `raise`
 * passes to the observers synchronously. The state gates everything: `ready` moves launching to
 * running, `quit` or the last window's destruction moves to exiting, and `finish` to ended; from
 * exiting on, `raise` drops events. Reports of closing, destruction, size, position, focus, scale
 * or theme for an unregistered label are ignored.
 */
#include "host/window_registry.hpp"

#include "host/app.hpp"

namespace host {

support::Error setup_failure(const support::Error& cause) {
  return support::Error{"Failed to setup app: " + cause.message, support::Error::Kind::kSetup};
}

void WindowRegistry::add_observer(Observer observer) {
  observers_.push_back(std::move(observer));
}

void WindowRegistry::ready() {
  // A quit that came before the ready event stays in force, since only kLaunching moves on.
  if (state_ == State::kLaunching) state_ = State::kRunning;
}

support::Result<void> WindowRegistry::register_window(const std::string& label) {
  // For a label in use, `try_emplace` leaves the existing record untouched.
  if (!windows_.try_emplace(label).second) {
    return support::fail("a window with label `" + label + "` already exists");
  }
  return {};
}

void WindowRegistry::window_created(const std::string& label) {
  raise(events::webview_created(label));
  raise(events::window_created(label));
}

WindowRegistry::CloseAction WindowRegistry::close_requested(const std::string& label) {
  if (!find(label)) return CloseAction::kKeepOpen;
  raise(events::close_requested(label));
  return CloseAction::kClose;
}

WindowRegistry::AfterDestroy WindowRegistry::destroyed(const std::string& label) {
  // Erasing first means observers of the event no longer find the window, and a second report for
  // the same label raises nothing.
  if (windows_.erase(label) == 0) return AfterDestroy::kKeepRunning;
  raise(events::destroyed(label));
  // With two windows, the first destruction keeps the loop running and the second ends it. While
  // launching, or once a quit is under way, an empty registry does not ask for the end.
  if (!windows_.empty() || state_ != State::kRunning) return AfterDestroy::kKeepRunning;
  // Exit requested with no status; nothing here prevents it.
  state_ = State::kExiting;
  return AfterDestroy::kEndLoop;
}

void WindowRegistry::quit() {
  if (state_ != State::kEnded) state_ = State::kExiting;
}

int WindowRegistry::finish(App& app) {
  // Set before the exit steps, so that events raised while they run reach no observer.
  state_ = State::kExiting;
  app.run_exit_steps();
  windows_.clear();
  observers_.clear();
  state_ = State::kEnded;
  // Nothing in this program asks for another status.
  return 0;
}

void WindowRegistry::resized(const std::string& label, events::PhysicalSize size) {
  WindowRecord* window = find(label);
  // An empty `last_size` equals no size, so the first report is raised; repeats of the same size
  // are not.
  if (!window || window->last_size == size) return;
  window->last_size = size;
  raise(events::resized(label, size));
}

void WindowRegistry::moved(const std::string& label, Position physical) {
  WindowRecord* window = find(label);
  if (!window) return;
  if (window->last_position && window->last_position->x == physical.x &&
      window->last_position->y == physical.y) {
    return;
  }
  window->last_position = physical;
  raise(events::moved(label, physical));
}

void WindowRegistry::focus_changed(const std::string& label, bool focused) {
  if (find(label)) raise(events::focused(label, focused));
}

void WindowRegistry::scale_changed(const std::string& label, double scale_factor,
                                   events::PhysicalSize size) {
  if (find(label)) raise(events::scale_changed(label, scale_factor, size));
}

void WindowRegistry::theme_observed(const std::string& label, settings::Theme theme) {
  WindowRecord* window = find(label);
  if (!window) return;
  const bool switched = window->theme && *window->theme != theme;
  window->theme = theme;
  if (switched) raise(events::theme_changed(label, theme));
}

void WindowRegistry::raise(const events::HostEvent& event) {
  // Tested once per event: an observer that calls `quit` does not keep this event from the
  // observers after it.
  if (state_ == State::kExiting || state_ == State::kEnded) return;
  for (const Observer& observer : observers_) observer(event);
}

WindowRegistry::WindowRecord* WindowRegistry::find(const std::string& label) {
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : &found->second;
}

}  // namespace host
