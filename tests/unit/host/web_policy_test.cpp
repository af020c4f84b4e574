/*
 * Checks the decisions the host takes for web content: whether a response is shown, which
 * permissions a page gets, what the asset scheme answers and whether the look is light or dark.
 * The functions take plain values and return a result, so most tests are tables of inputs and
 * expected answers and start no window. Permissions rest on comparing the requesting address's
 * origin with the page's. Appearance takes two calls in order: prefer_dark_override first, then
 * theme_of with the setting that results.
 */
#include "host/web_policy.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using host::web_policy::ResponseDecision;

TEST(WebPolicy, NoResponseEverBecomesADownload) {
  struct Case {
    bool supported;
    // No value stands for a response without the header, which is then judged by supported alone.
    std::optional<std::string_view> disposition;
    ResponseDecision expected;
  };
  // The disposition's type is compared as a whole word, ignoring case and the spaces around it: "
  // Attachment ; filename=x.bin" is ignored, while "attachments" is shown. An unsupported response
  // is ignored even when marked inline.
  const std::vector<Case> cases = {
      {true, std::nullopt, ResponseDecision::kShow},
      {true, "inline", ResponseDecision::kShow},
      {true, "inline; filename=\"a.txt\"", ResponseDecision::kShow},
      {true, "attachment", ResponseDecision::kIgnore},
      {true, "  Attachment ; filename=x.bin", ResponseDecision::kIgnore},
      {true, "attachments", ResponseDecision::kShow},
      {false, std::nullopt, ResponseDecision::kIgnore},
      {false, "inline", ResponseDecision::kIgnore},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::web_policy::decide_response(c.supported, c.disposition), c.expected)
        << c.supported << " " << c.disposition.value_or("(none)");
  }
}

TEST(WebPolicy, MediaCaptureIsGrantedToThePageLocationsOriginOnly) {
  const auto page = *support::Url::parse("https://tessaline.example/desktop");
  // Origins are compared by scheme, host and port, not as text. Port 443 is the default for https,
  // so writing it out changes nothing, while 8443 makes another origin. Host case, path, query and
  // fragment do not count. A host that merely begins with the page's is a different host, and an
  // address that does not parse is refused.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://tessaline.example/desktop", true},
      {"https://tessaline.example:443/other?x#y", true},
      {"https://TESSALINE.example/", true},
      {"http://tessaline.example/desktop", false},
      {"https://tessaline.example:8443/desktop", false},
      {"https://evil.example/desktop", false},
      {"https://tessaline.example.evil.example/", false},
      {"", false},
      {"not a url", false},
  };
  for (const auto& [uri, granted] : cases) {
    EXPECT_EQ(host::web_policy::grant_media_capture(page, uri), granted) << uri;
  }
}

TEST(WebPolicy, OnlyCameraMicrophoneAndTheirNamesAreGrantedAndOnlyToThePagesOrigin) {
  using host::web_policy::Permission;
  using host::web_policy::PermissionDecision;
  const auto page = *support::Url::parse("https://tessaline.example/desktop");
  const std::string own = "https://tessaline.example/desktop";
  const std::string foreign = "https://evil.example/desktop";
  struct Case {
    Permission permission;
    // Expected answer when the page's own origin asks. The other origins need no column, since
    // they are denied in every row.
    PermissionDecision own_origin;
  };
  const std::vector<Case> cases = {
      {Permission::kMediaCapture, PermissionDecision::kAllow},
      {Permission::kDeviceInfo, PermissionDecision::kAllow},
      {Permission::kDisplayCapture, PermissionDecision::kDeny},
      {Permission::kNotifications, PermissionDecision::kDeny},
      {Permission::kGeolocation, PermissionDecision::kDeny},
      {Permission::kPointerLock, PermissionDecision::kDeny},
      {Permission::kClipboardRead, PermissionDecision::kDeny},
      {Permission::kMediaKeySystem, PermissionDecision::kDeny},
      {Permission::kWebsiteDataAccess, PermissionDecision::kDeny},
      {Permission::kMediaPlugins, PermissionDecision::kDeny},
      {Permission::kOther, PermissionDecision::kDeny},
  };
  for (const Case& c : cases) {
    // The rows carry no label, so this number tells which permission failed.
    const int kind = static_cast<int>(c.permission);
    EXPECT_EQ(host::web_policy::decide_permission(c.permission, page, own), c.own_origin) << kind;
    // Includes kMediaCapture and kDeviceInfo: a permission that can be granted still depends on
    // who asks.
    EXPECT_EQ(host::web_policy::decide_permission(c.permission, page, foreign),
              PermissionDecision::kDeny)
        << kind;
    EXPECT_EQ(host::web_policy::decide_permission(c.permission, page, ""),
              PermissionDecision::kDeny)
        << kind;
  }
}

TEST(WebPolicy, TheAssetSchemeAnswersNotFoundForThePagesOrigin) {
  const auto page = *support::Url::parse("http://localhost:3001/desktop");
  const auto answer = host::web_policy::asset_response(page, "/app.js");
  EXPECT_EQ(answer.status, 500u);
  EXPECT_EQ(answer.header("Content-Type"), "text/plain");
  // The allowed origin is built from the page's address: scheme, host and port 3001 stay, the path
  // /desktop goes. It must match the page's origin exactly, or the engine would keep the answer
  // from the page's scripts.
  EXPECT_EQ(answer.header("Access-Control-Allow-Origin"), "http://localhost:3001");
  EXPECT_EQ(std::string(answer.body.begin(), answer.body.end()), "asset not found: /app.js");
  // A custom scheme is written out as scheme and host too, although the URL standard gives such
  // addresses an opaque origin, written as "null".
  EXPECT_EQ(host::web_policy::asset_response(*support::Url::parse("host://localhost"), "/")
                .header("Access-Control-Allow-Origin"),
            "host://localhost");
}

TEST(WebPolicy, DarkThemes) {
  using settings::Theme;
  // Either the flag or the name is enough for dark. The name counts when it ends in a dark variant
  // after "-" or ":", in any case, so "Yaru:Dark" is dark but "Darkness" is not.
  EXPECT_EQ(host::web_policy::theme_of("Adwaita", false), Theme::kLight);
  EXPECT_EQ(host::web_policy::theme_of("Adwaita", true), Theme::kDark);
  EXPECT_EQ(host::web_policy::theme_of("Adwaita-dark", false), Theme::kDark);
  EXPECT_EQ(host::web_policy::theme_of("Yaru:Dark", false), Theme::kDark);
  EXPECT_EQ(host::web_policy::theme_of("Darkness", false), Theme::kLight);
  EXPECT_EQ(host::web_policy::theme_of("", false), Theme::kLight);
}

TEST(WebPolicy, PublishedColorSchemes) {
  using host::web_policy::ColorScheme;
  // Only 1 and 2 express a wish. Any other number tried here, up to the largest 32-bit one, counts
  // as no preference, which leaves the choice to the toolkit's settings.
  const std::vector<std::pair<std::uint32_t, ColorScheme>> cases = {
      {0, ColorScheme::kNoPreference},          {1, ColorScheme::kPreferDark},
      {2, ColorScheme::kPreferLight},           {3, ColorScheme::kNoPreference},
      {0xFFFFFFFF, ColorScheme::kNoPreference},
  };
  for (const auto& [published, expected] : cases) {
    EXPECT_EQ(host::web_policy::color_scheme_of(published), expected) << published;
  }
}

TEST(WebPolicy, TheDesktopPreferenceDecidesTheAppearance) {
  using host::web_policy::ColorScheme;
  using settings::Theme;
  struct Case {
    const char* what;
    // No value means no portal, as the row labels say. It leads to the same result as
    // kNoPreference: nothing is overridden.
    std::optional<ColorScheme> desktop;
    const char* theme_name;
    bool own_prefer_dark;            // the user's toolkit setting
    std::optional<bool> overridden;  // what the host sets instead
    Theme theme;
  };
  // The desktop's wish must reach theme_of as well as the toolkit's flag: for "Adwaita-dark" with
  // kPreferLight the flag becomes false, yet the name alone would still give kDark.
  const std::vector<Case> cases = {
      {"no portal: the toolkit's light theme", std::nullopt, "Adwaita", false, std::nullopt,
       Theme::kLight},
      {"no portal: the user prefers dark", std::nullopt, "Adwaita", true, std::nullopt,
       Theme::kDark},
      {"no portal: a dark variant's name", std::nullopt, "Adwaita-dark", false, std::nullopt,
       Theme::kDark},
      {"desktop prefers dark over a light theme", ColorScheme::kPreferDark, "Adwaita", false, true,
       Theme::kDark},
      {"desktop prefers light over the user's dark preference", ColorScheme::kPreferLight,
       "Adwaita", true, false, Theme::kLight},
      {"desktop prefers light over a dark variant's name", ColorScheme::kPreferLight,
       "Adwaita-dark", false, false, Theme::kLight},
      {"no preference: the user's own dark preference", ColorScheme::kNoPreference, "Adwaita", true,
       std::nullopt, Theme::kDark},
      {"no preference: the toolkit's light theme", ColorScheme::kNoPreference, "Adwaita", false,
       std::nullopt, Theme::kLight},
      {"no preference: a dark variant's name is the last guess", ColorScheme::kNoPreference,
       "HighContrast:dark", false, std::nullopt, Theme::kDark},
  };
  for (const Case& c : cases) {
    // An empty result leaves the user's setting alone. With kPreferLight and own_prefer_dark true
    // it is false, so value_or passes false on and the theme comes out light; with no desktop
    // value, true passes through and gives dark.
    const std::optional<bool> overridden = host::web_policy::prefer_dark_override(c.desktop);
    // Checked apart from the theme, because a dark result can also come from the theme's name and
    // would hide a wrong override.
    EXPECT_EQ(overridden, c.overridden) << c.what;
    // The decision reads the toolkit's settings after the host has set them.
    EXPECT_EQ(
        host::web_policy::theme_of(c.desktop, c.theme_name, overridden.value_or(c.own_prefer_dark)),
        c.theme)
        << c.what;
  }
}

}  // namespace
