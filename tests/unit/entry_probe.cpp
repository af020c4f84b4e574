// Runs the real entry point with one start-up step replaced, chosen by argv[1]:
//   context-panics   the context build throws
//   thread-refused   the OS refuses to create the context thread
//   run-fails        the run gives back an error
//   invalid-shell    the real run with a shell settings record that is not valid
//   ok               the context builds and the run succeeds at once
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "entry.hpp"
#include "host/app.hpp"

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
      built.settings.plugins["shell"] = {{"open", true}, {"scope", 1}};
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
  }
  return entry::run_entry(hooks);
}
