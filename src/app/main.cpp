#include "app/entry.hpp"
#include "host/backend.hpp"
#include "host/runtime.hpp"

int main() {
  entry::Hooks hooks = entry::default_hooks();
  hooks.run = [](host::Builder builder, context::Context context) {
    const auto backend = host::make_backend();
    return host::run(std::move(builder), std::move(context), *backend);
  };
  return entry::run_entry(hooks);
}
