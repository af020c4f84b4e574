#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace support {

inline constexpr std::string_view kUtf8Replacement = "\xEF\xBF\xBD";  // U+FFFD

// The UTF-8 sequence that starts at byte `at` (below `bytes.size()`): `length` bytes, a
// well-formed character, or when `valid` is false the maximal invalid subpart there, which
// stands for one U+FFFD.
struct Utf8Sequence {
  std::size_t length = 0;
  bool valid = false;
};
Utf8Sequence utf8_sequence_at(std::string_view bytes, std::size_t at);

bool is_valid_utf8(std::string_view bytes);

// How many UTF-16 units well-formed UTF-8 stands for: one per character, two for one past
// U+FFFF. A conversion from UTF-16 that stopped early, or dropped a unit, gives fewer than it
// was handed.
std::size_t utf16_length_of(std::string_view utf8);

// The bytes as UTF-8 with every ill-formed sequence (each maximal invalid subpart) replaced
// by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace support
