/*
 * Assembles the ApplicationSettings record from constants written here and from TESSALINE_ values
 * set by the build. Both page locations are parsed whatever the kind of build, so a malformed one
 * throws before a record is returned. Fields not set here keep the defaults of their structs.
 */
#include "records/settings.hpp"

#include <stdexcept>

namespace settings {
namespace {

constexpr std::string_view kProductName = "Tessaline";
constexpr std::string_view kDevelopmentUrl = "http://localhost:3001/desktop";

// Turns a parse failure into an exception carrying both the text and the parser's reason.
support::Url parse_or_throw(std::string_view text) {
  auto url = support::Url::parse(text);
  if (!url) {
    throw std::runtime_error("invalid page location " + std::string(text) + ": " +
                             url.error().message);
  }
  return *url;
}

WindowConfig main_window() {
  WindowConfig window;
  window.label = "main";
  window.create = true;
  window.url = WindowUrl{WindowUrl::Kind::kApplicationPath, "index.html"};
  window.drag_drop_enabled = true;
  window.center = true;
  window.width = 1200;
  window.height = 800;
  window.min_width = 800;
  window.min_height = 600;
  window.title = std::string(kProductName);
  return window;
}

}  // namespace

std::string_view product_name() {
  return kProductName;
}

std::string_view production_url_text() {
  return TESSALINE_PRODUCTION_URL;
}

bool is_development_build() {
  return TESSALINE_DEVELOPMENT_BUILD;
}

ApplicationSettings build_application_settings() {
  ApplicationSettings record;
  record.identity =
      Identity{std::string(kProductName), "0.1.0", "com.tessaline.app", std::nullopt, std::nullopt};
  record.build.development_url = parse_or_throw(kDevelopmentUrl);
  record.build.production_url = parse_or_throw(production_url_text());
  record.bundle.icon = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                        "icons/icon.icns", "icons/icon.ico"};
  record.app.windows = {main_window()};
  // This key must equal the shell group's kGroupName, which its start step looks up; `true`
  // selects the default open pattern there.
  record.group_settings.emplace("shell", nlohmann::json{{"open", true}});
  return record;
}

}  // namespace settings
