#pragma once

#include <memory>

#include "support/error.hpp"

namespace host {

class App;

// The seam between the host's decisions and one windowing backend, chosen at build time.
class Platform {
 public:
  virtual ~Platform() = default;
  // Runs the event loop on the calling (main) thread until the program ends; gives the exit
  // status. The app's exit steps have run when it returns.
  virtual support::Result<int> run(App& app) = 0;
};

// Defined by the backend linked into the program.
std::unique_ptr<Platform> make_platform();

}  // namespace host
