/*
 * Decides how web content is treated: whether a response is shown, whether a permission request is
 * granted, what a missing asset answers, and whether the theme is light or dark. Each function
 * works from its arguments alone and keeps no state, so calls need no order. Permission and asset
 * answers depend on the page location's origin; a light or dark preference from the desktop
 * outranks the theme's name and flag.
 */
#include "host/web_policy.hpp"

#include "protocol/names.hpp"
#include "support/ascii.hpp"

namespace host::web_policy {

bool is_attachment(std::string_view content_disposition) {
  // Without ";" the whole value is the type; "Attachment; filename=a.txt" is cut to "Attachment",
  // which matches in any case.
  const std::string_view type = support::ascii::trim_http_whitespace(
      content_disposition.substr(0, content_disposition.find(';')));
  return support::ascii::equals_ignoring_case(type, "attachment");
}

ResponseDecision decide_response(bool mime_type_supported,
                                 std::optional<std::string_view> content_disposition) {
  if (!mime_type_supported) return ResponseDecision::kIgnore;
  if (content_disposition && is_attachment(*content_disposition)) return ResponseDecision::kIgnore;
  return ResponseDecision::kShow;
}

bool grant_media_capture(const support::Url& page_location, std::string_view document_uri) {
  const auto document = support::Url::parse(document_uri);
  // A document URI that does not parse has no origin to compare, so it is refused.
  return document && document->same_origin(page_location);
}

PermissionDecision decide_permission(Permission permission, const support::Url& page_location,
                                     std::string_view document_uri) {
  // With no default label, a compiler can warn when a new Permission is not handled; whatever
  // leaves the switch is denied.
  switch (permission) {
    case Permission::kMediaCapture:
    case Permission::kDeviceInfo:
      return grant_media_capture(page_location, document_uri) ? PermissionDecision::kAllow
                                                              : PermissionDecision::kDeny;
    case Permission::kDisplayCapture:
    case Permission::kNotifications:
    case Permission::kGeolocation:
    case Permission::kPointerLock:
    case Permission::kClipboardRead:
    case Permission::kMediaKeySystem:
    case Permission::kWebsiteDataAccess:
    case Permission::kMediaPlugins:
    case Permission::kOther:
      break;
  }
  return PermissionDecision::kDeny;
}

protocol::Response asset_response(const support::Url& page_location, std::string_view path) {
  const std::string body = "asset not found: " + std::string(path);
  // The allowed origin lets the page's script read this error even when the asset's URL has
  // another origin.
  return protocol::Response{
      .status = 500,
      .headers = {{"Content-Type", std::string(protocol::kTextPlain)},
                  {"Access-Control-Allow-Origin", page_location.origin()}},
      .body = std::vector<std::uint8_t>(body.begin(), body.end()),
  };
}

settings::Theme theme_of(std::string_view theme_name, bool prefer_dark) {
  const std::string name = support::ascii::to_lower(theme_name);
  const bool dark_variant = name.ends_with("-dark") || name.ends_with(":dark");
  return prefer_dark || dark_variant ? settings::Theme::kDark : settings::Theme::kLight;
}

ColorScheme color_scheme_of(std::uint32_t published) {
  switch (published) {
    case 1:
      return ColorScheme::kPreferDark;
    case 2:
      return ColorScheme::kPreferLight;
    default:
      return ColorScheme::kNoPreference;
  }
}

std::optional<bool> prefer_dark_override(std::optional<ColorScheme> desktop) {
  if (desktop == ColorScheme::kPreferDark) return true;
  if (desktop == ColorScheme::kPreferLight) return false;
  return std::nullopt;
}

// A missing value and kNoPreference both fall through to the theme: "Adwaita-dark" then gives
// kDark even when prefer_dark is false.
settings::Theme theme_of(std::optional<ColorScheme> desktop, std::string_view theme_name,
                         bool prefer_dark) {
  if (desktop == ColorScheme::kPreferDark) return settings::Theme::kDark;
  if (desktop == ColorScheme::kPreferLight) return settings::Theme::kLight;
  return theme_of(theme_name, prefer_dark);
}

}  // namespace host::web_policy
