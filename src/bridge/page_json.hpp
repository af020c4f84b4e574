#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

#include "support/error.hpp"

namespace bridge {

// The deepest nesting of arrays and objects accepted in JSON from a page. Writing a value out,
// copying or comparing it recurses once per level, so the bound keeps that work well inside
// the main thread's stack; no command's arguments come near it.
inline constexpr std::size_t kMaxJsonDepth = 512;

// Whether the arrays and objects of JSON text nest at most `limit` deep. Brackets inside
// strings do not count; text that is not JSON gives an answer the JSON reader then rejects.
bool json_depth_within(std::string_view text, std::size_t limit);

// Parses JSON text that came from a page. Fails with the JSON reader's message (its first few
// hundred bytes), or when the text nests deeper than kMaxJsonDepth (checked before anything is
// built).
support::Result<nlohmann::json> parse_page_json(std::string_view text);

}  // namespace bridge
