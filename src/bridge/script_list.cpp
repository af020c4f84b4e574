#include "bridge/script_list.hpp"

#include "bridge/page_scripts.hpp"

namespace bridge {
namespace {

constexpr std::string_view kTokenStart = "__TEMPLATE_";
constexpr std::string_view kTokenEnd = "__";

nlohmann::json value_named(std::string_view name, const TemplateValues& values) {
  if (name == "os_name") return values.os_name;
  if (name == "invoke_key") return values.invoke_key;
  if (name == "channel_fetch_command") return values.channel_fetch_command;
  if (name == "window_label") return values.window_label;
  if (name == "webview_label") return values.webview_label;
  if (name == "pattern") return values.pattern;
  if (name == "protocol_scheme") return values.protocol_scheme;
  if (name == "path_sep") return values.path_sep;
  if (name == "path_delimiter") return values.path_delimiter;
  return nullptr;  // an unknown name is a fault in the script; it shows up as null
}

}  // namespace

std::string fill_template(std::string_view text, const TemplateValues& values) {
  std::string out;
  out.reserve(text.size() + 64);
  std::size_t position = 0;
  while (true) {
    const std::size_t start = text.find(kTokenStart, position);
    if (start == std::string_view::npos) {
      break;
    }
    const std::size_t name_start = start + kTokenStart.size();
    const std::size_t end = text.find(kTokenEnd, name_start);
    if (end == std::string_view::npos) {
      break;
    }
    out.append(text.substr(position, start - position));
    out += value_named(text.substr(name_start, end - name_start), values).dump();
    position = end + kTokenEnd.size();
  }
  out.append(text.substr(position));
  return out;
}

std::vector<std::string> build_script_list(const ScriptListInput& input) {
  namespace scripts = page_scripts;
  const TemplateValues& values = input.values;
  std::vector<std::string> list;
  list.emplace_back(scripts::kMessagePort);
  list.push_back(fill_template(scripts::kBridgeObject, values));
  list.push_back(fill_template(scripts::kTransport, values));
  list.push_back(fill_template(scripts::kMetadata, values));
  list.push_back(fill_template(scripts::kCore, values));
  if (input.groups) {
    for (const protocol::CommandGroup& group : input.groups->all()) {
      if (group.page_script) {
        list.push_back("(function () { " + fill_template(*group.page_script, values) + " })();");
      }
    }
  }
  if (input.with_global_api && input.api_scripts) {
    for (std::string_view api : *input.api_scripts) {
      list.emplace_back(api);
    }
  }
  return list;
}

}  // namespace bridge
