#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "bridge/bridge.hpp"
#include "host/app.hpp"
#include "host/backend.hpp"
#include "host/menu.hpp"
#include "host/window_host.hpp"
#include "support/error.hpp"
#include "support/url.hpp"

namespace host {

// How the entry point asked this run to go.
struct RunOptions {
  // An automation client drives the window; only a build made for it ever asks.
  bool automation = false;
};

// One run of the program above the platform seam: it owns the window host, the bridge, the
// menu model and the windows, takes every decision, and asks the backend only for primitives.
// Lives on the main thread.
class Runtime {
 public:
  Runtime(App& app, Backend& backend, RunOptions options = {});
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  ~Runtime();

  // Starts the toolkit, sets the web policies, runs the loop until the program ends and runs
  // the exit steps; gives the exit status.
  support::Result<int> run();

  // What backend windows report and ask for.
  WindowHost& host() { return host_; }
  void menu_item(BackendWindow& window, menu::ItemKind kind);
  // The user asked to close the window (its close button, the menu, the window manager).
  void close_requested(BackendWindow& window, const std::string& label);
  void window_destroyed(const std::string& label);
  // Quit from the menu or the system: the loop ends with no window events.
  void quit();

 private:
  // The ready event: the loop is running when the windows are made.
  void create_windows();
  support::Result<void> create_window(const settings::WindowConfig& config);
  void keep_website_data_private();
  SchemeResponse answer_asset_request(const SchemeRequest& request) const;
  void end_loop();

  App& app_;
  Backend& backend_;
  RunOptions options_;
  WindowHost host_;
  std::unique_ptr<bridge::Bridge> bridge_;
  std::optional<menu::Menu> menu_;
  // The page location each window was made for, by label.
  std::map<std::string, support::Url> locations_;
  std::map<std::string, std::unique_ptr<BackendWindow>> windows_;
  std::optional<support::Error> setup_failure_;
  bool loop_running_ = false;
};

// Creates the application and runs it on `backend`; gives the exit status.
support::Result<int> run(Builder builder, context::Context context, Backend& backend,
                         RunOptions options = {});

}  // namespace host
