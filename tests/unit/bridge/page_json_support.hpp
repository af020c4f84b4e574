#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "bridge/page_json.hpp"
#include "support/error.hpp"

namespace bridge {

// What read_page_json gives, read by the JSON library's own reader alone (read_page_json's
// fallback in page_json.cpp): only slower on text without faults, and compared with it here.
support::Result<nlohmann::json> read_page_json_with_library(std::string_view text, JsonBuild build,
                                                            const MemberBuilds& build_member = {});

}  // namespace bridge
