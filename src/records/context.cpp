/*
 * Builds the Context record that a run works from, and holds the marker naming the package format.
 * build_context fills the settings first, since the package details are derived from them, then
 * adds the capability set and the default icon. Separately, bundle_type_of turns a marker's text
 * into an enum value.
 */
#include "records/context.hpp"

#include <stdexcept>

#include "support/ascii.hpp"

namespace context {

extern const std::uint8_t kDefaultWindowIconPixels[4096];

namespace {
constexpr char kUnknownBundle[] = "UNK";
}  // namespace

static_assert(sizeof(BundleTypeMarker) == 16);
// Nothing in the program refers to the section; `retain` keeps the linker from dropping it.
__attribute__((section("bndltyp"), used, retain))
const BundleTypeMarker kBundleTypeMarker{kUnknownBundle, sizeof(kUnknownBundle) - 1};

std::optional<BundleType> bundle_type_of(const BundleTypeMarker& marker) {
  if (marker.length != 3) {
    return std::nullopt;
  }
  // The length check makes reading exactly three bytes valid here, with no terminating zero
  // needed.
  const std::string_view text(marker.text, 3);
  if (text == "DEB") return BundleType::kDeb;
  if (text == "RPM") return BundleType::kRpm;
  if (text == "APP") return BundleType::kAppImage;
  if (text == "MSI") return BundleType::kMsi;
  if (text == "NSS") return BundleType::kNsis;
  return std::nullopt;
}

Context build_context() {
  Context record;
  record.settings = settings::build_application_settings();

  auto version = support::parse_semantic_version(record.settings.identity.version);
  if (!version) {
    throw std::runtime_error("invalid package version: " + version.error().message);
  }
  const std::string& name = record.settings.identity.product_name;
  record.package =
      PackageInfo{name, *version, name, name + " Desktop App", support::ascii::to_lower(name)};

  record.access_authority =
      std::make_unique<catalogue::AccessAuthority>(catalogue::build_capability_set());

  // The span covers the whole array: 32 x 32 pixels x 4 bytes = 4096, so these sizes and the array
  // must change together.
  record.default_window_icon = Image{kDefaultWindowIconPixels, 32, 32};
  return record;
}

}  // namespace context
