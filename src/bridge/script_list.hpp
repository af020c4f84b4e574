#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/group.hpp"
#include "protocol/names.hpp"

namespace bridge {

// Values written into the page scripts, each as a JSON literal.
struct TemplateValues {
  std::string os_name = "linux";
  std::string invoke_key;
  std::string channel_fetch_command = std::string(protocol::kChannelFetchCommand);
  std::string window_label;
  std::string webview_label;
  nlohmann::json pattern = {{"pattern", "brownfield"}};
  std::string protocol_scheme = "http";
  std::string path_sep = "/";
  std::string path_delimiter = ":";
};

// Replaces every `__TEMPLATE_<name>__` token by the named value as a JSON literal. A token naming
// no value is left as it is; the build refuses a page script holding one.
std::string fill_template(std::string_view text, const TemplateValues& values);

struct ScriptListInput {
  TemplateValues values;
  // The registered groups; a group's page script is injected only when its group is here.
  const protocol::GroupRegistry* groups = nullptr;
  bool with_global_api = true;
};

// The scripts injected at the start of every top-level document, in the manifest's order.
std::vector<std::string> build_script_list(const ScriptListInput& input);

}  // namespace bridge
