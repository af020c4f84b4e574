/*
 * Checks UTF-8 strictly, one sequence at a time. utf8_sequence_at judges the bytes at an index and
 * says how far to advance; validation stops at the first refusal, while the lossy copy writes a
 * replacement and goes on. The UTF-16 count looks at single bytes instead.
 */
#include "support/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace support {

Utf8Sequence utf8_sequence_at(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  const std::uint8_t lead = byte(i);
  if (lead < 0x80) {
    return {1, true};
  }
  std::size_t length = 0;
  // Bounds for the second byte only: after E0 or F0 a lower one would be an overlong form, after
  // F4 a higher one would pass U+10FFFF.
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // Length 1, never 0, keeps the callers' loops moving.
    return {1, false};
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (i + k >= s.size()) {
      return {k, false};
    }
    const std::uint8_t next = byte(i + k);
    const std::uint8_t lo = k == 1 ? low : 0x80;
    const std::uint8_t hi = k == 1 ? high : 0xBF;
    if (next < lo || next > hi) {
      // The offending byte is not counted, so it is judged next as a lead: E2 82 41 gives length
      // 2, then 'A'.
      return {k, false};
    }
  }
  return {length, true};
}

std::size_t utf16_length_of(std::string_view utf8) {
  std::size_t units = 0;
  for (const char c : utf8) {
    const auto byte = static_cast<std::uint8_t>(c);
    // F0 9F 98 80 adds 2, 0, 0, 0: a surrogate pair.
    units +=
        static_cast<std::size_t>((byte & 0xC0) != 0x80) + static_cast<std::size_t>(byte >= 0xF0);
  }
  return units;
}

bool is_valid_utf8(std::string_view bytes) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080U;
  for (std::size_t i = 0; i < bytes.size();) {
    // Runs of ASCII, most of what pages send, are passed eight bytes at a time.
    std::uint64_t word = 0;
    // The size test must come first to keep the copy in bounds.
    if (i + sizeof word <= bytes.size() &&
        (std::memcpy(&word, bytes.data() + i, sizeof word), (word & kHighBits) == 0)) {
      i += sizeof word;
      continue;
    }
    const Utf8Sequence sequence = utf8_sequence_at(bytes, i);
    if (!sequence.valid) {
      return false;
    }
    i += sequence.length;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Sequence sequence = utf8_sequence_at(bytes, i);
    out += sequence.valid ? bytes.substr(i, sequence.length) : kUtf8Replacement;
    i += sequence.length;
  }
  return out;
}

}  // namespace support
