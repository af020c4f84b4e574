#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/response.hpp"
#include "records/settings.hpp"
#include "support/url.hpp"

// What the web view is allowed to do with responses, media devices, assets and appearance.
namespace host::web_policy {

enum class ResponseDecision { kShow, kIgnore };

// A response is shown when the view can display it and it is not marked as an attachment;
// nothing ever becomes a download.
ResponseDecision decide_response(bool mime_type_supported,
                                 std::optional<std::string_view> content_disposition);

bool is_attachment(std::string_view content_disposition);

// Camera and microphone: granted, without a prompt, only to a document of the page location's
// own origin. The system offers no prompt of its own here, so granting every site the view
// navigates to would give any of them silent access.
bool grant_media_capture(const support::Url& page_location, std::string_view document_uri);

// What a page asks the view's permission for.
enum class Permission {
  kMediaCapture,    // camera, microphone
  kDeviceInfo,      // the names of those devices
  kDisplayCapture,  // the screen or a window
  kNotifications,
  kGeolocation,
  kPointerLock,
  kClipboardRead,
  kMediaKeySystem,     // encrypted media
  kWebsiteDataAccess,  // a frame's own storage under another site
  kMediaPlugins,       // installing missing media plugins
  kOther,              // a kind the engine may add later
};

enum class PermissionDecision { kAllow, kDeny };

// Every request is answered here, none is left to the engine (whose defaults allow some) or to
// a prompt nobody can answer: camera, microphone and their device names are granted as
// grant_media_capture says, everything else is refused. `document_uri` is the address of the
// document that asks.
PermissionDecision decide_permission(Permission permission, const support::Url& page_location,
                                     std::string_view document_uri);

// The host asset scheme carries no files: every request gets this answer, "asset not found"
// with status 500, readable by the page's origin.
protocol::Response asset_response(const support::Url& page_location, std::string_view path);

// Dark when the application prefers a dark theme or the theme is a dark variant.
settings::Theme theme_of(std::string_view theme_name, bool prefer_dark);

// The desktop's colour-scheme preference, as the settings portal publishes it.
enum class ColorScheme { kNoPreference, kPreferDark, kPreferLight };

// 0 no preference, 1 prefer dark, 2 prefer light; a value the portal may add later is no
// preference.
ColorScheme color_scheme_of(std::uint32_t published);

// What the host sets the toolkit's "prefer dark" setting to, which the page's
// `prefers-color-scheme` follows: the desktop's preference when it states one; none leaves the
// user's own setting in force. `desktop` is empty when there is no portal or it did not answer.
std::optional<bool> prefer_dark_override(std::optional<ColorScheme> desktop);

// The window's appearance: the desktop's preference when it states one, else the toolkit's
// settings (prefer dark; a dark theme variant's name is the last guess).
settings::Theme theme_of(std::optional<ColorScheme> desktop, std::string_view theme_name,
                         bool prefer_dark);

}  // namespace host::web_policy
