/*
 * Picks the platform backend and the run options, then passes control to run_entry and returns its
 * exit status. The run hook receives the finished builder and context and calls host::run with
 * them.
 */
#include "app/entry.hpp"
#include "host/backend.hpp"
#include "host/lifecycle_trace.hpp"
#include "host/runtime.hpp"
#include "support/quit_signals.hpp"
#include "support/startup_mark.hpp"

namespace {

int run(host::RunOptions options) {
  host::trace_lifecycle("main");
  support::startup_mark("main");
  entry::Hooks hooks = entry::default_hooks();
  hooks.run = [options](host::Builder builder, context::Context context) {
    support::startup_mark("context-built");
    // Made only after the context build has succeeded, and kept alive by this local until
    // host::run returns.
    const auto backend = host::make_backend();
    return host::run(std::move(builder), std::move(context), *backend, options);
  };
  return entry::run_entry(hooks);
}

}  // namespace

// Only a build made for automation reads its command line.
#if TESSALINE_AUTOMATION_BUILD
int main(int argc, char** argv) {
  support::handle_process_signals();
  return run(host::RunOptions{.automation =
                                  entry::automation_requested(std::span<char* const>(argv, argc))});
}
#else
int main() {
  support::handle_process_signals();
  return run(host::RunOptions{});
}
#endif
