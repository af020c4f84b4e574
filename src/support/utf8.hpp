#pragma once

#include <string>
#include <string_view>

namespace support {

bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8 with every ill-formed sequence (each maximal invalid subpart) replaced
// by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace support
