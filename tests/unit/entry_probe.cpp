// Runs the real entry point with one start-up step replaced, chosen by argv[1]:
//   context-panics   the context build throws
//   thread-refused   the OS refuses to create the context thread
//   run-fails        the run gives back an error
//   invalid-shell    the real run with a shell settings record that is not valid
//   loop-fault       a GLib loop whose guarded callback throws
//   uncaught         the run throws and nothing catches it
//   ok               the context builds and the run succeeds at once
#include <glib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "app/entry.hpp"
#include "host/app.hpp"
#include "host/loop_fault.hpp"

namespace {

gboolean fault_in_callback(gpointer) {
  throw std::runtime_error("a page sent\nforged line");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "ok";
  entry::Hooks hooks = entry::default_hooks();
  hooks.run = [](host::Builder, context::Context) -> support::Result<int> { return 0; };

  if (mode == "context-panics") {
    hooks.build_context = []() -> context::Context {
      throw std::runtime_error("invalid page location: relative URL without a base");
    };
  } else if (mode == "thread-refused") {
    hooks.start_thread = [](const std::string&, std::size_t, const std::function<void()>&) {
      return support::Result<void>(support::fail(std::strerror(EAGAIN)));
    };
  } else if (mode == "run-fails") {
    hooks.run = [](host::Builder, context::Context) -> support::Result<int> {
      return support::fail("failed to create window");
    };
  } else if (mode == "invalid-shell") {
    hooks.build_context = [] {
      context::Context built = context::build_context();
      built.settings.group_settings["shell"] = {{"open", true}, {"scope", 1}};
      return built;
    };
    // Starts the groups for real; the stand-in run loop is not reached.
    hooks.run = [](host::Builder builder, context::Context built) -> support::Result<int> {
      auto app = host::App::create(std::move(builder), std::move(built));
      if (!app) {
        return std::unexpected(app.error());
      }
      return 0;
    };
  } else if (mode == "loop-fault") {
    hooks.run = [](host::Builder, context::Context) -> support::Result<int> {
      GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
      host::set_loop_fault_handler([loop] { g_main_loop_quit(loop); });
      g_idle_add(host::guarded_callback<fault_in_callback, G_SOURCE_REMOVE>, nullptr);
      // Bounds the run: a loop the fault did not stop ends with another status.
      g_timeout_add_seconds(
          20, [](gpointer) -> gboolean { std::_Exit(3); }, nullptr);
      g_main_loop_run(loop);
      g_main_loop_unref(loop);
      std::fputs("after the loop\n", stderr);
      return host::loop_outcome(0);
    };
  } else if (mode == "uncaught") {
    hooks.run = [](host::Builder, context::Context) -> support::Result<int> {
      throw std::runtime_error("nothing caught this\nforged line");
    };
  }
  return entry::run_entry(hooks);
}
