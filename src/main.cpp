/*
 * Runs the entry sequence with a run step that makes the platform and starts the host on it.
 */
#include "entry.hpp"
#include "host/app.hpp"
#include "host/platform.hpp"

int main() {
  entry::Hooks hooks = entry::default_hooks();
  hooks.run = [](host::Builder builder, context::Context context) {
    // Owned here, so the backend outlives the whole run.
    const auto platform = host::make_platform();
    return host::run(std::move(builder), std::move(context), *platform);
  };
  return entry::run_entry(hooks);
}
