#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/catalogue.hpp"
#include "records/settings.hpp"
#include "support/semver.hpp"

namespace context {

struct PackageInfo {
  std::string name;
  support::SemanticVersion version;
  std::string authors;
  std::string description;
  std::string crate_name;
};

// Pixels borrowed from data carried in the program: rows top first, RGBA per pixel.
struct Image {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Files the host would serve from its own scheme; this program carries none.
class AssetSet {
 public:
  std::optional<std::span<const std::uint8_t>> get(std::string_view) const { return {}; }
  std::vector<std::string> paths() const { return {}; }
  std::vector<std::string> csp_hashes() const { return {}; }
};

// The only security pattern this program has: no isolation frame.
struct SecurityPattern {
  std::string_view name = "brownfield";
};

// Everything decided at build time, built once on the context thread and moved into the run.
struct Context {
  settings::ApplicationSettings settings;
  PackageInfo package;
  std::optional<std::vector<std::uint8_t>> application_icon;
  std::optional<Image> default_window_icon;
  std::unique_ptr<catalogue::AccessAuthority> access_authority;
  AssetSet assets;
  SecurityPattern pattern;
};

// Builds the record from constants. Throws when a built-in text fails to parse.
Context build_context();

// The bundle-type marker in section "bndltyp": address and length of a text naming the
// package format. "UNK" names none.
struct BundleTypeMarker {
  const char* text;
  std::uint64_t length;
};
extern const BundleTypeMarker kBundleTypeMarker;

enum class BundleType { kDeb, kRpm, kAppImage, kMsi, kNsis };
std::optional<BundleType> bundle_type_of(const BundleTypeMarker& marker);

}  // namespace context
