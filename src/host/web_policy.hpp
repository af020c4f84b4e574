#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "settings.hpp"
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

// The host asset scheme carries no files: every request gets this answer.
struct AssetResponse {
  int status = 500;
  std::string content_type = "text/plain";
  std::string allow_origin;
  std::string body;
};
AssetResponse asset_response(const support::Url& page_location, std::string_view path);

// Dark when the application prefers a dark theme or the theme is a dark variant.
settings::Theme theme_of(std::string_view theme_name, bool prefer_dark);

}  // namespace host::web_policy
