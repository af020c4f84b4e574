#include "host/web_policy.hpp"

#include <algorithm>
#include <cctype>

namespace host::web_policy {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

}  // namespace

bool is_attachment(std::string_view content_disposition) {
  const std::string_view type = trim(content_disposition.substr(0, content_disposition.find(';')));
  return lower(type) == "attachment";
}

ResponseDecision decide_response(bool mime_type_supported,
                                 std::optional<std::string_view> content_disposition) {
  if (!mime_type_supported) return ResponseDecision::kIgnore;
  if (content_disposition && is_attachment(*content_disposition)) return ResponseDecision::kIgnore;
  return ResponseDecision::kShow;
}

bool grant_media_capture(const support::Url& page_location, std::string_view document_uri) {
  const auto document = support::Url::parse(document_uri);
  return document && document->same_origin(page_location);
}

AssetResponse asset_response(const support::Url& page_location, std::string_view path) {
  return AssetResponse{.allow_origin = page_location.origin(),
                       .body = "asset not found: " + std::string(path)};
}

settings::Theme theme_of(std::string_view theme_name, bool prefer_dark) {
  const std::string name = lower(theme_name);
  const bool dark_variant = name.ends_with("-dark") || name.ends_with(":dark");
  return prefer_dark || dark_variant ? settings::Theme::kDark : settings::Theme::kLight;
}

}  // namespace host::web_policy
