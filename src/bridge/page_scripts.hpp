#pragma once

#include <span>
#include <string_view>

namespace bridge {

// One injected script, as src/page_scripts.json describes it; the table is generated from that
// manifest at build time and carries the texts of the .js files it names.
struct PageScript {
  std::string_view name;
  // The command group that owns the script; empty when it belongs to no group.
  std::string_view group;
  // Its `__TEMPLATE_<name>__` tokens are filled in.
  bool templated;
  // Put in a function scope of its own, between kGroupScopeBefore and kGroupScopeAfter.
  bool wrapped;
  // Part of the global page API: injected only when that API is enabled.
  bool global_api;
  std::string_view text;
};

// Every page script, in injection order.
extern const std::span<const PageScript> kPageScripts;
extern const std::string_view kGroupScopeBefore;
extern const std::string_view kGroupScopeAfter;

}  // namespace bridge
