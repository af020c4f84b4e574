/*
 * Joins the application's command groups with the built-in ones, starts them, and runs their exit
 * steps at most once. App::create hands the context to each start step in registry order and
 * returns the App by value. The exit steps run from a direct call or from the destructor,
 * whichever comes first; `exited_` records that they are done, not needed, or passed on by a move.
 */
#include "host/app.hpp"

#include <utility>

#include "bridge/channel.hpp"
#include "host/lifecycle_trace.hpp"
#include "protocol/names.hpp"

namespace host {

std::vector<protocol::CommandGroup> builtin_groups() {
  return {
      protocol::CommandGroup{.name = "path"},
      protocol::CommandGroup{.name = "event"},
      protocol::CommandGroup{.name = "window"},
      protocol::CommandGroup{.name = "webview"},
      protocol::CommandGroup{.name = "app"},
      protocol::CommandGroup{.name = "resources"},
      protocol::CommandGroup{.name = "image"},
      protocol::CommandGroup{.name = "menu"},
      // Registered last: it carries large channel messages to the page.
      protocol::CommandGroup{.name = std::string(protocol::kChannelGroup),
                             .commands = {"fetch"},
                             .handle = bridge::handle_channel_command},
  };
}

App::App(context::Context context, protocol::GroupRegistry groups)
    : context_(std::move(context)), groups_(std::move(groups)) {}

// The source is marked as exited, so its destructor runs no exit step; the new object takes over
// that duty if it was still open.
App::App(App&& other) noexcept
    : context_(std::move(other.context_)),
      groups_(std::move(other.groups_)),
      exited_(std::exchange(other.exited_, true)) {}

App::~App() {
  run_exit_steps();
}

support::Result<App> App::create(Builder builder, context::Context context) {
  std::vector<protocol::CommandGroup> groups = std::move(builder).take_groups();
  for (protocol::CommandGroup& group : builtin_groups()) {
    groups.push_back(std::move(group));
  }
  App app(std::move(context), protocol::GroupRegistry(std::move(groups)));
  for (const protocol::CommandGroup& group : app.groups_.all()) {
    if (group.start) {
      if (auto started = group.start(app.context_); !started) {
        app.exited_ = true;  // nothing ran, so nothing needs its exit step
        return std::unexpected(started.error());
      }
    }
  }
  return app;
}

void App::run_exit_steps() {
  if (exited_) {
    return;
  }
  // Set before the steps run, so a step that calls back in here returns at once instead of
  // starting them all again.
  exited_ = true;
  trace_lifecycle("exit steps begin");
  hold_exit_steps();
  for (const protocol::CommandGroup& group : groups_.all()) {
    if (group.exit) {
      group.exit();
    }
  }
  trace_lifecycle("exit steps end");
}

}  // namespace host
