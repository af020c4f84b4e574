#include "records/catalogue.hpp"

#include <algorithm>
#include <span>
#include <string_view>

namespace catalogue {
namespace {

struct GroupData {
  std::string_view name;
  std::vector<std::string_view> commands;     // name order
  std::vector<std::string_view> default_set;  // commands (or, for "core", member sets)
};

// Groups in name order; commands in name order; default sets in their own order.
const std::vector<GroupData>& catalogue_data() {
  static const std::vector<GroupData> data = {
      {"core",
       {},
       {"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
        "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
        "core:tray:default"}},
      {"core:app",
       {"app_hide", "app_show", "bundle_type", "default_window_icon",
        "fetch_data_store_identifiers", "host_version", "identifier", "name", "register_listener",
        "remove_data_store", "remove_listener", "set_app_theme", "set_dock_visibility", "version"},
       {"version", "name", "host_version", "identifier", "bundle_type", "register_listener",
        "remove_listener"}},
      {"core:event",
       {"emit", "emit_to", "listen", "unlisten"},
       {"listen", "unlisten", "emit", "emit_to"}},
      {"core:image",
       {"from_bytes", "from_path", "new", "rgba", "size"},
       {"new", "from_bytes", "from_path", "rgba", "size"}},
      {"core:menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"},
       {"new",
        "append",
        "prepend",
        "insert",
        "remove",
        "remove_at",
        "items",
        "get",
        "popup",
        "create_default",
        "set_as_app_menu",
        "set_as_window_menu",
        "text",
        "set_text",
        "is_enabled",
        "set_enabled",
        "set_accelerator",
        "set_as_windows_menu_for_nsapp",
        "set_as_help_menu_for_nsapp",
        "is_checked",
        "set_checked",
        "set_icon"}},
      {"core:path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"},
       {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
        "is_absolute"}},
      {"core:resources", {"close"}, {"close"}},
      {"core:tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
        "set_visible"},
       {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
        "set_visible", "set_temp_dir_path", "set_icon_as_template", "set_show_menu_on_left_click"}},
      {"core:webview",
       {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
        "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize",
        "set_webview_background_color", "set_webview_focus", "set_webview_position",
        "set_webview_size", "set_webview_zoom", "webview_close", "webview_hide", "webview_position",
        "webview_show", "webview_size"},
       {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}},
      {"core:window",
       {"available_monitors",
        "center",
        "close",
        "create",
        "current_monitor",
        "cursor_position",
        "destroy",
        "get_all_windows",
        "hide",
        "inner_position",
        "inner_size",
        "internal_toggle_maximize",
        "is_always_on_top",
        "is_closable",
        "is_decorated",
        "is_enabled",
        "is_focused",
        "is_fullscreen",
        "is_maximizable",
        "is_maximized",
        "is_minimizable",
        "is_minimized",
        "is_resizable",
        "is_visible",
        "maximize",
        "minimize",
        "monitor_from_point",
        "outer_position",
        "outer_size",
        "primary_monitor",
        "request_user_attention",
        "scale_factor",
        "set_always_on_bottom",
        "set_always_on_top",
        "set_background_color",
        "set_badge_count",
        "set_badge_label",
        "set_closable",
        "set_content_protected",
        "set_cursor_grab",
        "set_cursor_icon",
        "set_cursor_position",
        "set_cursor_visible",
        "set_decorations",
        "set_effects",
        "set_enabled",
        "set_focus",
        "set_focusable",
        "set_fullscreen",
        "set_icon",
        "set_ignore_cursor_events",
        "set_max_size",
        "set_maximizable",
        "set_min_size",
        "set_minimizable",
        "set_overlay_icon",
        "set_position",
        "set_progress_bar",
        "set_resizable",
        "set_shadow",
        "set_simple_fullscreen",
        "set_size",
        "set_size_constraints",
        "set_skip_taskbar",
        "set_theme",
        "set_title",
        "set_title_bar_style",
        "set_visible_on_all_workspaces",
        "show",
        "start_dragging",
        "start_resize_dragging",
        "theme",
        "title",
        "toggle_maximize",
        "unmaximize",
        "unminimize"},
       {"get_all_windows",    "scale_factor",
        "inner_position",     "outer_position",
        "inner_size",         "outer_size",
        "is_fullscreen",      "is_minimized",
        "is_maximized",       "is_focused",
        "is_decorated",       "is_resizable",
        "is_maximizable",     "is_minimizable",
        "is_closable",        "is_visible",
        "is_enabled",         "title",
        "current_monitor",    "primary_monitor",
        "monitor_from_point", "available_monitors",
        "cursor_position",    "theme",
        "is_always_on_top",   "internal_toggle_maximize"}},
      {"shell", {"execute", "kill", "open", "spawn", "stdin_write"}, {"open"}},
  };
  return data;
}

std::string hyphenated(std::string_view command) {
  std::string out(command);
  std::ranges::replace(out, '_', '-');
  return out;
}

PermissionGroup build_group(const GroupData& data) {
  PermissionGroup group;
  for (std::string_view command : data.commands) {
    Permission allow{.identifier = allow_permission_name(command)};
    allow.allowed_commands.emplace_back(command);
    Permission deny{.identifier = deny_permission_name(command)};
    deny.denied_commands.emplace_back(command);
    group.permissions.emplace(allow.identifier, std::move(allow));
    group.permissions.emplace(deny.identifier, std::move(deny));
  }
  PermissionSet defaults{.identifier = "default"};
  const bool lists_sets = data.commands.empty();
  for (std::string_view member : data.default_set) {
    defaults.permissions.push_back(lists_sets ? std::string(member)
                                              : allow_permission_name(member));
  }
  group.default_set = std::move(defaults);
  return group;
}

}  // namespace

std::string allow_permission_name(std::string_view command) {
  return "allow-" + hyphenated(command);
}

std::string deny_permission_name(std::string_view command) {
  return "deny-" + hyphenated(command);
}

PermissionCatalogue build_permission_catalogue() {
  PermissionCatalogue catalogue;
  for (const GroupData& data : catalogue_data()) {
    catalogue.emplace(std::string(data.name), build_group(data));
  }
  return catalogue;
}

CapabilitySet build_capability_set() {
  return CapabilitySet{};
}

AccessAuthority::AccessAuthority(CapabilitySet capabilities)
    : allowed_commands(std::move(capabilities.allowed_commands)),
      denied_commands(std::move(capabilities.denied_commands)),
      has_app_manifest(capabilities.has_app_manifest) {}

AccessAuthority::AccessAuthority(PermissionCatalogue catalogue, CapabilitySet capabilities)
    : AccessAuthority(std::move(capabilities)) {
  std::call_once(catalogue_made_, [&] { catalogue_ = std::move(catalogue); });
}

const PermissionCatalogue& AccessAuthority::catalogue() const {
  std::call_once(catalogue_made_, [this] { catalogue_ = build_permission_catalogue(); });
  return catalogue_;
}

}  // namespace catalogue
