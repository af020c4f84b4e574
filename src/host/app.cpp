#include "host/app.hpp"

#include <utility>

#include "bridge/channel.hpp"
#include "host/platform.hpp"

namespace host {

std::vector<CommandGroup> builtin_groups() {
  return {
      CommandGroup{.name = "path"},
      CommandGroup{.name = "event"},
      CommandGroup{.name = "window"},
      CommandGroup{.name = "webview"},
      CommandGroup{.name = "app"},
      CommandGroup{.name = "resources"},
      CommandGroup{.name = "image"},
      CommandGroup{.name = "menu"},
      // Registered last: it carries large channel messages to the page.
      CommandGroup{.name = std::string(bridge::kChannelGroup),
                   .commands = {"fetch"},
                   .handle = bridge::handle_channel_command},
  };
}

App::App(context::Context context, std::vector<CommandGroup> groups)
    : context_(std::move(context)), groups_(std::move(groups)) {}

App::App(App&& other) noexcept
    : context_(std::move(other.context_)),
      groups_(std::move(other.groups_)),
      exited_(std::exchange(other.exited_, true)) {}

App::~App() {
  run_exit_steps();
}

support::Result<App> App::create(Builder builder, context::Context context) {
  std::vector<CommandGroup> groups = std::move(builder).take_groups();
  for (CommandGroup& group : builtin_groups()) {
    groups.push_back(std::move(group));
  }
  App app(std::move(context), std::move(groups));
  for (const CommandGroup& group : app.groups_) {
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
  exited_ = true;
  for (const CommandGroup& group : groups_) {
    if (group.exit) {
      group.exit();
    }
  }
}

support::Result<int> run(Builder builder, context::Context context, Platform& platform) {
  auto app = App::create(std::move(builder), std::move(context));
  if (!app) {
    return std::unexpected(app.error());
  }
  return platform.run(*app);
}

}  // namespace host
