#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/error.hpp"

namespace support {

// A media type as an HTTP Content-Type header carries it: "type/subtype; name=value".
struct MediaType {
  std::string type;     // lower case
  std::string subtype;  // lower case
  // Names lower case; quoted values unquoted.
  std::vector<std::pair<std::string, std::string>> parameters;

  // "type/subtype", lower case, without parameters.
  std::string essence() const { return type + '/' + subtype; }
};

// Parses a Content-Type value by the HTTP grammar (tokens, optional parameters with token or
// quoted-string values, optional whitespace around separators).
Result<MediaType> parse_media_type(std::string_view text);

}  // namespace support
