#include "host/app.hpp"
#include "host/platform.hpp"

namespace host {
namespace {

// Stand-in until the window lands: the groups have started; end the run at once.
class GtkPlatform final : public Platform {
 public:
  support::Result<int> run(App& app) override {
    app.run_exit_steps();
    return 0;
  }
};

}  // namespace

std::unique_ptr<Platform> make_platform() {
  return std::make_unique<GtkPlatform>();
}

}  // namespace host
