#include "records/context.hpp"

#include <gtest/gtest.h>

namespace {

TEST(ApplicationSettings, CarryTheProductAndItsOneWindow) {
  const auto record = settings::build_application_settings();
  EXPECT_EQ(record.identity.product_name, "Tessaline");
  EXPECT_EQ(record.identity.version, "0.1.0");
  EXPECT_EQ(record.identity.identifier, "com.tessaline.app");
  EXPECT_EQ(record.build.development_url.text(), "http://localhost:3001/desktop");
  ASSERT_TRUE(record.build.production_url.has_value());
  EXPECT_EQ(record.build.production_url->scheme(), "https");
  EXPECT_EQ(record.build.production_url->path(), "/desktop");
  EXPECT_FALSE(record.bundle.copyright.has_value());
  EXPECT_EQ(record.bundle.icon.size(), 5u);
  EXPECT_FALSE(record.app.security.freeze_prototype);
  EXPECT_TRUE(record.app.with_global_api);
  EXPECT_TRUE(record.app.security.capabilities.empty());

  ASSERT_EQ(record.app.windows.size(), 1u);
  const auto& window = record.app.windows.front();
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.title, "Tessaline");
  EXPECT_EQ(window.url.kind, settings::WindowUrl::Kind::kApplicationPath);
  EXPECT_EQ(window.url.value, "index.html");
  EXPECT_TRUE(window.create && window.center && window.resizable && window.focus &&
              window.visible && window.decorations && window.drag_drop_enabled);
  EXPECT_EQ(window.width, 1200);
  EXPECT_EQ(window.height, 800);
  EXPECT_EQ(window.min_width, 800);
  EXPECT_EQ(window.min_height, 600);
  EXPECT_FALSE(window.max_width || window.max_height || window.x || window.y);
  EXPECT_FALSE(window.zoom_hotkeys_enabled || window.use_https_scheme || window.incognito);
}

TEST(ApplicationSettings, HoldExactlyTheShellGroupSettings) {
  const auto record = settings::build_application_settings();
  ASSERT_EQ(record.group_settings.size(), 1u);
  EXPECT_EQ(record.group_settings.at("shell"), (nlohmann::json{{"open", true}}));
}

TEST(Context, IsBuiltWithEveryMember) {
  const context::Context built = context::build_context();
  EXPECT_EQ(built.package.name, "Tessaline");
  EXPECT_EQ(built.package.version.major, 0u);
  EXPECT_EQ(built.package.version.minor, 1u);
  EXPECT_EQ(built.package.version.patch, 0u);
  EXPECT_EQ(built.package.version.to_string(), "0.1.0");
  EXPECT_TRUE(built.package.version.pre_release.empty());
  EXPECT_EQ(built.package.authors, "Tessaline");
  EXPECT_EQ(built.package.description, "Tessaline Desktop App");
  EXPECT_EQ(built.package.crate_name, "tessaline");
  EXPECT_FALSE(built.application_icon.has_value());
  EXPECT_EQ(built.pattern.name, "brownfield");

  ASSERT_TRUE(built.default_window_icon.has_value());
  EXPECT_EQ(built.default_window_icon->width, 32u);
  EXPECT_EQ(built.default_window_icon->height, 32u);
  EXPECT_EQ(built.default_window_icon->rgba.size(), 4096u);
  // The icon has transparent corners and an opaque centre.
  EXPECT_EQ(built.default_window_icon->rgba[3], 0);
  EXPECT_EQ(built.default_window_icon->rgba[(16 * 32 + 16) * 4 + 3], 255);

  ASSERT_TRUE(built.access_authority);
  EXPECT_EQ(built.access_authority->catalogue(), catalogue::build_permission_catalogue());
  EXPECT_TRUE(built.access_authority->allowed_commands.empty());
  EXPECT_TRUE(built.access_authority->denied_commands.empty());
  EXPECT_FALSE(built.access_authority->has_app_manifest);

  for (const char* path : {"index.html", "", "/desktop", "icons/32x32.png"}) {
    EXPECT_FALSE(built.assets.get(path).has_value()) << path;
  }
  EXPECT_TRUE(built.assets.paths().empty());
}

TEST(BundleType, TheMarkerNamesNoPackageFormat) {
  EXPECT_EQ(std::string_view(context::kBundleTypeMarker.text, context::kBundleTypeMarker.length),
            "UNK");
  EXPECT_FALSE(context::bundle_type_of(context::kBundleTypeMarker).has_value());
  struct Case {
    const char* text;
    std::optional<context::BundleType> type;
  };
  for (const Case& c :
       {Case{"DEB", context::BundleType::kDeb}, Case{"RPM", context::BundleType::kRpm},
        Case{"APP", context::BundleType::kAppImage}, Case{"MSI", context::BundleType::kMsi},
        Case{"NSS", context::BundleType::kNsis}, Case{"DEBX", std::nullopt},
        Case{"deb", std::nullopt}}) {
    const context::BundleTypeMarker marker{c.text, std::string_view(c.text).size()};
    EXPECT_EQ(context::bundle_type_of(marker), c.type) << c.text;
  }
}

}  // namespace
