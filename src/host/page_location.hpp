#pragma once

#include <string_view>

#include "records/settings.hpp"
#include "support/error.hpp"
#include "support/url.hpp"

namespace host {

// Which build the location is for: a development build loads the development location.
enum class BuildKind { kRelease, kDevelopment };

BuildKind current_build_kind();

// The location application paths are resolved against.
support::Url base_location(const settings::Build& build, BuildKind kind);

// What a window's web view loads for its `url` setting.
support::Result<support::Url> resolve_page_location(const settings::Build& build, BuildKind kind,
                                                    const settings::WindowUrl& url);

}  // namespace host
