#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "support/url.hpp"

// The program's whole configuration: fixed at build time and carried in the binary.
// The record keeps every key a setting can have. In each struct the fields this build reads
// come first; the ones marked "carried" keep the record whole, but no code in this build reads
// them.
namespace settings {

enum class TitleBarStyle { kVisible, kTransparent, kOverlay };
enum class ScrollBarStyle { kDefault, kFluentOverlay };
enum class Theme { kLight, kDark };

// An application path ("index.html") or an absolute location.
struct WindowUrl {
  enum class Kind { kApplicationPath, kExternal };
  // Read by the program.
  Kind kind = Kind::kApplicationPath;
  std::string value = "index.html";
};

// One entry of the window list; every key a window entry can carry.
struct WindowConfig {
  // Read by the program.
  std::string label = "main";
  bool create = true;
  WindowUrl url;
  std::optional<std::string> user_agent;
  bool drag_drop_enabled = true;
  bool center = false;
  std::optional<double> x;
  std::optional<double> y;
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  bool resizable = true;
  bool closable = true;
  std::string title;
  bool focus = true;
  bool visible = true;
  bool decorations = true;
  bool javascript_disabled = false;
  bool accept_first_mouse = false;
  // Carried, not read by this build.
  std::optional<bool> prevent_overflow;
  bool maximizable = true;
  bool minimizable = true;
  bool fullscreen = false;
  bool focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool always_on_bottom = false;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  std::optional<std::string> window_classname;
  std::optional<Theme> theme;
  TitleBarStyle title_bar_style = TitleBarStyle::kVisible;
  std::optional<std::pair<double, double>> traffic_light_position;
  bool hidden_title = false;
  std::optional<std::string> tabbing_identifier;
  std::optional<std::string> additional_browser_args;
  bool shadow = true;
  std::optional<nlohmann::json> window_effects;
  bool incognito = false;
  std::optional<std::string> parent;
  std::optional<std::string> proxy_url;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
  std::optional<bool> devtools;
  std::optional<std::string> background_color;
  std::optional<bool> background_throttling;
  bool allow_link_preview = true;
  bool disable_input_accessory_view = false;
  std::optional<std::string> data_directory;
  std::optional<std::string> data_store_identifier;
  ScrollBarStyle scroll_bar_style = ScrollBarStyle::kDefault;
};

// The product's name: the window's title, and what opens every line the program writes about
// itself.
std::string_view product_name();

struct Identity {
  // Read by the program.
  std::string product_name;
  std::string version;
  // The desktop identity: the toolkit's program name, and the names of the desktop entry, the
  // icon and the software-centre record the build lays out.
  std::string identifier;
  // Carried, not read by this build.
  std::optional<std::string> main_executable_name;
  std::optional<std::string> schema;
};

struct Build {
  // Read by the program.
  support::Url development_url;
  std::optional<support::Url> production_url;
  // Carried, not read by this build.
  std::optional<std::string> before_dev_command;
  std::optional<std::string> before_build_command;
  std::optional<std::string> before_bundle_command;
  std::optional<std::string> runner;
  std::optional<std::vector<std::string>> features;
  std::vector<std::string> additional_watch_folders;
  bool remove_unused_commands = false;
};

struct Bundle {
  // Read by the program.
  std::optional<std::string> publisher;
  std::optional<std::string> copyright;
  // Carried, not read by this build.
  bool active = true;
  std::string targets = "all";
  std::vector<std::string> icon;
  bool create_updater_artifacts = false;
  std::optional<std::string> homepage;
  std::optional<std::string> license;
  std::optional<std::string> license_file;
  std::optional<std::string> category;
  std::optional<std::string> short_description;
  std::optional<std::string> long_description;
  std::optional<nlohmann::json> resources;
  std::optional<nlohmann::json> file_associations;
  std::optional<nlohmann::json> external_bin;
  bool use_local_tools_dir = false;
};

struct AssetProtocol {
  // Carried, not read by this build.
  bool enable = false;
  std::vector<std::string> scope;
};

enum class SecurityPatternKind { kBrownfield };

struct Security {
  // Carried, not read by this build.
  std::optional<std::string> csp;
  std::optional<std::string> dev_csp;
  bool freeze_prototype = false;
  bool dangerous_disable_asset_csp_modification = false;
  AssetProtocol asset_protocol;
  SecurityPatternKind pattern = SecurityPatternKind::kBrownfield;
  std::vector<std::string> capabilities;
  std::optional<nlohmann::json> headers;
};

struct App {
  // Read by the program.
  std::vector<WindowConfig> windows;
  bool with_global_api = true;
  // Carried, not read by this build.
  Security security;
  std::optional<nlohmann::json> tray_icon;
  bool macos_private_api = false;
  bool enable_gtk_app_id = false;
};

struct ApplicationSettings {
  // Read by the program.
  Identity identity;
  Build build;
  Bundle bundle;
  App app;
  // Command group name -> free-form settings value.
  std::map<std::string, nlohmann::json> group_settings;
};

// The production page location this binary was built with, and whether it is a development
// build (which loads the development location instead).
std::string_view production_url_text();
bool is_development_build();

// Builds the record from constants. Throws when a built-in location fails to parse.
ApplicationSettings build_application_settings();

}  // namespace settings
