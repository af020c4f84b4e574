#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/app.hpp"
#include "support/error.hpp"

namespace bridge {

// The labels of the web view a script list or a request belongs to.
struct WebviewLabels {
  std::string window = "main";
  std::string webview = "main";
};

// The page bridge of one run: the invoke key (made once per run), the injected script list,
// and the native end of the command transport. Lives on the main thread.
class Bridge {
 public:
  // Fails when no random bytes can be had for the invoke key.
  static support::Result<std::unique_ptr<Bridge>> create(const host::App& app);

  // The scripts injected at document start into every top-level document of a web view,
  // in order.
  std::vector<std::string> page_scripts(const WebviewLabels& labels) const;

  const host::App& app() const { return app_; }
  const std::string& invoke_key() const { return invoke_key_; }

 private:
  Bridge(const host::App& app, std::string invoke_key);

  const host::App& app_;
  std::string invoke_key_;
};

}  // namespace bridge
