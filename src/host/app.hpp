#pragma once

#include <vector>

#include "host/builder.hpp"
#include "records/context.hpp"
#include "support/error.hpp"

namespace host {

// The built-in command groups, in registration order after the application's own.
std::vector<protocol::CommandGroup> builtin_groups();

// The running application: the context and every registered group, started.
class App {
 public:
  // Registers the builder's groups, then the built-in ones, and runs every start step in
  // order; the first failing step fails the creation.
  static support::Result<App> create(Builder builder, context::Context context);

  App(App&& other) noexcept;
  App& operator=(App&&) = delete;
  ~App();

  const context::Context& context() const { return context_; }
  const protocol::GroupRegistry& groups() const { return groups_; }

  // Runs every group's exit step once; later calls do nothing.
  void run_exit_steps();

 private:
  App(context::Context context, protocol::GroupRegistry groups);

  context::Context context_;
  protocol::GroupRegistry groups_;
  bool exited_ = false;
};

}  // namespace host
