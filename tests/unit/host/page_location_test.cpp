#include "host/page_location.hpp"

#include <gtest/gtest.h>

namespace {

// The development URL is set in each case, so the release rows also show that it is not picked for
// them. Both texts must parse, since the results are dereferenced.
settings::Build build_with(std::optional<std::string> production) {
  settings::Build build;
  build.development_url = *support::Url::parse("http://localhost:3001/desktop");
  if (production) build.production_url = *support::Url::parse(*production);
  return build;
}

settings::WindowUrl app_path(std::string path) {
  return {settings::WindowUrl::Kind::kApplicationPath, std::move(path)};
}

struct LocationCase {
  const char* what;
  std::optional<std::string> production;
  host::BuildKind kind;
  settings::WindowUrl url;
  std::string expected;
};

TEST(PageLocation, ResolvesTheUrlSettingAgainstTheBuildsBase) {
  using enum host::BuildKind;
  // "index.html" stands for the base itself, while "other.html" replaces the last segment as a
  // relative reference does. For "../x/y.html" against /app/desktop the starting folder is /app/,
  // ".." leads to /, and the result is /x/y.html.
  const std::vector<LocationCase> cases = {
      {"index.html is the production location itself", "https://tessaline.example/desktop",
       kRelease, app_path("index.html"), "https://tessaline.example/desktop"},
      {"another file replaces the last segment", "https://tessaline.example/desktop", kRelease,
       app_path("other.html"), "https://tessaline.example/other.html"},
      {"a nested path resolves by URL rules", "https://tessaline.example/app/desktop", kRelease,
       app_path("../x/y.html"), "https://tessaline.example/x/y.html"},
      {"no production location gives the asset origin", std::nullopt, kRelease,
       app_path("index.html"), "host://localhost"},
      {"development builds load the development location", "https://tessaline.example/desktop",
       kDevelopment, app_path("index.html"), "http://localhost:3001/desktop"},
      {"an external location is used unchanged", "https://tessaline.example/desktop", kRelease,
       settings::WindowUrl{settings::WindowUrl::Kind::kExternal, "https://elsewhere.example/a?b"},
       "https://elsewhere.example/a?b"},
  };
  for (const LocationCase& c : cases) {
    auto location = host::resolve_page_location(build_with(c.production), c.kind, c.url);
    // ASSERT ends the test here because the next line dereferences the result.
    ASSERT_TRUE(location.has_value()) << c.what;
    EXPECT_EQ(location->text(), c.expected) << c.what;
  }
}

TEST(PageLocation, TheProgramsOwnSettingsLoadTheDesktopPath) {
  const auto record = settings::build_application_settings();
  auto release = host::resolve_page_location(record.build, host::BuildKind::kRelease,
                                             record.app.windows.at(0).url);
  ASSERT_TRUE(release.has_value());
  EXPECT_EQ(release->text(), std::string(settings::production_url_text()));
  EXPECT_EQ(release->path(), "/desktop");
}

}  // namespace
