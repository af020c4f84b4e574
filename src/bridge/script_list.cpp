/*
 * Builds the list of page scripts by walking the manifest, dropping scripts whose conditions are
 * not met, filling in template tokens and then adding the group scope. Token names are looked up
 * in the manifest's name table, and the matching value is written as JSON text.
 */
#include "bridge/script_list.hpp"

#include <algorithm>
#include <optional>

#include "bridge/page_scripts.hpp"
#include "bridge/template_names.hpp"

namespace bridge {
namespace {

constexpr std::string_view kTokenStart = "__TEMPLATE_";
constexpr std::string_view kTokenEnd = "__";

// The cast works only while the table's order matches the enumerators' numbering.
std::optional<TemplateName> template_name_of(std::string_view name) {
  for (std::size_t index = 0; index < kTemplateNames.size(); ++index) {
    if (kTemplateNames[index] == name) {
      return static_cast<TemplateName>(index);
    }
  }
  return std::nullopt;
}

// A name the manifest lists without a value here fails the build (-Werror=switch).
nlohmann::json value_of(TemplateName name, const TemplateValues& values) {
  switch (name) {
    case TemplateName::kOsName:
      return values.os_name;
    case TemplateName::kInvokeKey:
      return values.invoke_key;
    case TemplateName::kChannelFetchCommand:
      return values.channel_fetch_command;
    case TemplateName::kWindowLabel:
      return values.window_label;
    case TemplateName::kWebviewLabel:
      return values.webview_label;
    case TemplateName::kPattern:
      return values.pattern;
    case TemplateName::kProtocolScheme:
      return values.protocol_scheme;
    case TemplateName::kPathSep:
      return values.path_sep;
    case TemplateName::kPathDelimiter:
      return values.path_delimiter;
  }
  return nullptr;  // not reached: the switch names every value
}

// With no registry, no group counts as registered, so scripts tied to a group are left out.
bool is_registered(std::string_view group, const protocol::GroupRegistry* groups) {
  return groups && groups->find(group) != nullptr;
}

}  // namespace

std::string fill_template(std::string_view text, const TemplateValues& values) {
  std::string out;
  out.reserve(text.size() + 64);
  // Everything before `position` has already been written to `out`.
  std::size_t position = 0;
  while (true) {
    const std::size_t start = text.find(kTokenStart, position);
    if (start == std::string_view::npos) {
      break;
    }
    const std::size_t name_start = start + kTokenStart.size();
    // The search begins after the start marker, whose own underscores would otherwise match. A
    // name ends at the first `__`, so it cannot contain one.
    const std::size_t end = text.find(kTokenEnd, name_start);
    if (end == std::string_view::npos) {
      break;
    }
    const auto name = template_name_of(text.substr(name_start, end - name_start));
    const std::size_t token_end = end + kTokenEnd.size();
    out.append(text.substr(position, start - position));
    if (name) {
      // dump() adds the quotes and escapes: a value of linux is written as "linux", so the script
      // must not quote the token itself. Inserted text is not scanned again for tokens.
      out += value_of(*name, values).dump();
    } else {
      out.append(text.substr(start, token_end - start));
    }
    position = token_end;
  }
  out.append(text.substr(position));
  return out;
}

std::vector<std::string> build_script_list(const ScriptListInput& input) {
  std::vector<std::string> list;
  for (const PageScript& script : kPageScripts) {
    if ((script.global_api && !input.with_global_api) ||
        (!script.group.empty() && !is_registered(script.group, input.groups))) {
      continue;
    }
    std::string text =
        script.templated ? fill_template(script.text, input.values) : std::string(script.text);
    // Wrapping comes after filling, so tokens are not replaced in the scope text.
    if (script.wrapped) {
      text = std::string(kGroupScopeBefore) + text + std::string(kGroupScopeAfter);
    }
    list.push_back(std::move(text));
  }
  return list;
}

}  // namespace bridge
