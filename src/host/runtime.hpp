#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "bridge/bridge.hpp"
#include "host/activation_click.hpp"
#include "host/app.hpp"
#include "host/backend.hpp"
#include "host/drag_tracker.hpp"
#include "host/inbox.hpp"
#include "host/instance.hpp"
#include "host/menu.hpp"
#include "host/window_registry.hpp"
#include "support/error.hpp"
#include "support/quit_signals.hpp"
#include "support/url.hpp"

namespace host {

// How the entry point asked this run to go.
struct RunOptions {
  // An automation client drives the window; only a build made for it ever asks.
  bool automation = false;
  // Whether the system asked the program to end (SIGTERM, SIGINT, SIGHUP) since main began;
  // before the loop's own handling starts, only this can tell.
  std::function<bool()> quit_signal_received = support::quit_signal_received;
};

// One run of the program above the platform seam: it owns the window registry, the command inbox,
// the bridge, the menu model and the windows, takes every decision, and asks the backend only for
// primitives. Lives on the main thread.
class Runtime {
 public:
  Runtime(App& app, Backend& backend, RunOptions options = {});
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  ~Runtime();

  // Starts the toolkit, sets the web policies, runs the loop until the program ends and runs
  // the exit steps; gives the exit status.
  support::Result<int> run();

  // The registry of windows and their host events; observers of host events are added here.
  WindowRegistry& registry() { return registry_; }
  // Quit from the menu or the system: the loop ends with no window events.
  void quit();

 private:
  class Window;

  // Registers this start on the session bus and takes the lock until a final step is known.
  instance::Step claim_instance(const ProgramIdentity& identity);
  // The session bus this run owned the name on has closed.
  void session_bus_closed(const ProgramIdentity& identity);
  // Settles whether and how the web processes are confined; fails when the sandbox cannot start.
  support::Result<void> confine_web_processes(const ProgramIdentity& identity);
  bool quit_signalled() const;
  // A later start handed over: the first window made comes to the user.
  void present_window();
  // The ready event: the loop is running when the windows are made.
  void create_windows();
  support::Result<void> create_window(const settings::WindowConfig& config);
  void keep_website_data_private();
  void answer_asset_request(std::unique_ptr<SchemeRequest> request) const;
  const protocol::WebviewLabels* labels_of(const std::string& window) const;
  void menu_item(BackendWindow& window, menu::ItemKind kind);
  void close_requested(const std::string& label);
  void window_destroyed(const std::string& label);
  // Runs an answer script in a window's page, if `document` is still the one it shows.
  void run_script(const std::string& label,
                  const std::weak_ptr<const bridge::CommittedDocument>& document,
                  const std::string& script);
  void end_loop();
  // A while after the first page committed: loading the dictionaries holds the main thread
  // (64 ms for American English, measured), which the page's first paint would wait for.
  void check_spelling_once();

  App& app_;
  Backend& backend_;
  RunOptions options_;
  // What this start found about other programs of the session.
  instance::Facts instance_;
  WindowRegistry registry_;
  std::unique_ptr<bridge::Bridge> bridge_;
  // Everything pages send, from every window, in arrival order.
  std::shared_ptr<Inbox> inbox_;
  std::optional<menu::Menu> menu_;
  std::map<std::string, std::unique_ptr<Window>> windows_;
  std::optional<support::Error> setup_failure_;
  bool loop_running_ = false;
  bool spelling_asked_ = false;
  // Lets go when the run ends: answers still on their way to a window are dropped then.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

// Creates the application and runs it on `backend`; gives the exit status.
support::Result<int> run(Builder builder, context::Context context, Backend& backend,
                         RunOptions options = {});

}  // namespace host
