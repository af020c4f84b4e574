#include "host/web_policy.hpp"

#include <gtest/gtest.h>

namespace {

using host::web_policy::ResponseDecision;

TEST(WebPolicy, NoResponseEverBecomesADownload) {
  struct Case {
    bool supported;
    std::optional<std::string_view> disposition;
    ResponseDecision expected;
  };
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

TEST(WebPolicy, TheAssetSchemeAnswersNotFoundForThePagesOrigin) {
  const auto page = *support::Url::parse("http://localhost:3001/desktop");
  const auto answer = host::web_policy::asset_response(page, "/app.js");
  EXPECT_EQ(answer.status, 500);
  EXPECT_EQ(answer.content_type, "text/plain");
  EXPECT_EQ(answer.allow_origin, "http://localhost:3001");
  EXPECT_EQ(answer.body, "asset not found: /app.js");
  EXPECT_EQ(
      host::web_policy::asset_response(*support::Url::parse("host://localhost"), "/").allow_origin,
      "host://localhost");
}

TEST(WebPolicy, DarkThemes) {
  using settings::Theme;
  EXPECT_EQ(host::web_policy::theme_of("Adwaita", false), Theme::kLight);
  EXPECT_EQ(host::web_policy::theme_of("Adwaita", true), Theme::kDark);
  EXPECT_EQ(host::web_policy::theme_of("Adwaita-dark", false), Theme::kDark);
  EXPECT_EQ(host::web_policy::theme_of("Yaru:Dark", false), Theme::kDark);
  EXPECT_EQ(host::web_policy::theme_of("Darkness", false), Theme::kLight);
  EXPECT_EQ(host::web_policy::theme_of("", false), Theme::kLight);
}

}  // namespace
