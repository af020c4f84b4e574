#pragma once

#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <string_view>

#include "support/error.hpp"

namespace bridge {

// The deepest nesting of arrays and objects accepted in JSON from a page. Writing a value out,
// copying or comparing it recurses once per level, so the bound keeps that work well inside
// the main thread's stack; no command's arguments come near it.
inline constexpr std::size_t kMaxJsonDepth = 512;

// The most values (numbers, strings, literals, arrays and objects; not member names) accepted
// in one JSON text from a page. A built tree costs up to about 100 bytes per value whatever the
// text's length (`[{},{},...]` is three bytes a value), so this bounds a tree to about 100 MiB;
// it still takes a 1 MiB byte array, which goes over the message port as an array of numbers.
inline constexpr std::size_t kMaxJsonValues = std::size_t{1} << 20;

// Whether the arrays and objects of JSON text nest at most `limit` deep. Brackets inside
// strings do not count; text that is not JSON gives an answer the JSON reader then rejects.
bool json_depth_within(std::string_view text, std::size_t limit);

// What reading a page's JSON text builds. The whole text is checked either way, by a reader that
// builds only what is asked for and never recurses.
enum class JsonBuild {
  kNothing,  // only check it
  kWhole,    // the whole value
  kMembers,  // the root object's members, each as `build_member` says
};

// How kMembers builds one member of the root object, by its name.
enum class MemberBuild {
  kSkip,   // not at all: the root has no such member
  kShape,  // a scalar as it is, an array or object as an empty one of its type
  kWhole,  // the whole value
};
using MemberBuilds = std::function<MemberBuild(std::string_view member)>;

// Reads JSON text that came from a page. Fails, in this order of checks, when the text nests
// deeper than kMaxJsonDepth (looked at before anything is read), with the JSON reader's message
// (its first few hundred bytes), when it holds more than kMaxJsonValues values, or when memory
// runs out. With kMembers, a root that is not an object is given back empty, of its type, and
// without `build_member` every member is built in its shape.
support::Result<nlohmann::json> read_page_json(std::string_view text, JsonBuild build,
                                               const MemberBuilds& build_member = {});

// The whole value.
inline support::Result<nlohmann::json> parse_page_json(std::string_view text) {
  return read_page_json(text, JsonBuild::kWhole);
}

}  // namespace bridge
