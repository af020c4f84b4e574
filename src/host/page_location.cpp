#include "host/page_location.hpp"

#include "protocol/names.hpp"

namespace host {

BuildKind current_build_kind() {
  return settings::is_development_build() ? BuildKind::kDevelopment : BuildKind::kRelease;
}

support::Url base_location(const settings::Build& build, BuildKind kind) {
  if (kind == BuildKind::kDevelopment) {
    return build.development_url;
  }
  if (build.production_url) {
    return *build.production_url;
  }
  // A constant that always parses.
  return *support::Url::parse(protocol::kAssetOrigin);
}

support::Result<support::Url> resolve_page_location(const settings::Build& build, BuildKind kind,
                                                    const settings::WindowUrl& url) {
  if (url.kind == settings::WindowUrl::Kind::kExternal) {
    return support::Url::parse(url.value);
  }
  const support::Url base = base_location(build, kind);
  // The entry document is the base itself, so "/desktop" is loaded as it stands.
  if (url.value == "index.html") {
    return base;
  }
  return base.resolve(url.value);
}

}  // namespace host
