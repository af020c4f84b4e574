#include "bridge/bridge.hpp"

#include "bridge/invoke_key.hpp"
#include "bridge/script_list.hpp"

namespace bridge {

Bridge::Bridge(const host::App& app, std::string invoke_key)
    : app_(app), invoke_key_(std::move(invoke_key)) {}

support::Result<std::unique_ptr<Bridge>> Bridge::create(const host::App& app) {
  auto key = make_invoke_key();
  if (!key) {
    return std::unexpected(key.error());
  }
  return std::unique_ptr<Bridge>(new Bridge(app, std::move(*key)));
}

std::vector<std::string> Bridge::page_scripts(const WebviewLabels& labels) const {
  const auto& context = app_.context();
  ScriptListInput input;
  input.values.invoke_key = invoke_key_;
  input.values.window_label = labels.window;
  input.values.webview_label = labels.webview;
  input.groups = &app_.groups();
  input.api_scripts = context.page_scripts;
  input.with_global_api = context.settings.app.with_global_api;
  return build_script_list(input);
}

}  // namespace bridge
