/*
 * Checks and stores the text parts of a request: character tests for names and values, a bounded
 * decimal parser, and a header list searched in arrival order.
 */
#include "protocol/http_fields.hpp"

#include <algorithm>
#include <limits>

#include "support/ascii.hpp"

namespace protocol {

bool is_visible_ascii(std::string_view text) {
  // Bytes from 0x80 up fail whether `char` is signed or not: they are negative or above 0x7E.
  return std::ranges::all_of(text, [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
}

bool is_header_name(std::string_view text) {
  return support::ascii::is_token(text);
}

bool is_header_value(std::string_view text) {
  return std::ranges::all_of(text, [](char c) {
    // The cast lets bytes from 0x80 up pass; as signed `char` they would compare below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 0x20 && byte != 0x7F);
  });
}

std::optional<std::uint32_t> parse_decimal_u32(std::string_view text) {
  if (text.starts_with('+')) {
    text.remove_prefix(1);
  }
  // Refuses both empty text and a lone "+".
  if (text.empty()) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so the 64-bit value cannot wrap however long the text is:
    // 4294967296 is refused at its last digit.
    if (value > std::numeric_limits<std::uint32_t>::max()) {
      return std::nullopt;
    }
  }
  return static_cast<std::uint32_t>(value);
}

void HeaderMap::add(std::string_view name, std::string_view value) {
  // Repeated names are kept as separate entries.
  entries_.emplace_back(support::ascii::to_lower(name), std::string(value));
}

std::optional<std::string_view> HeaderMap::get(std::string_view name) const {
  // Stored names are in lower case already; the name asked for is compared as it stands.
  for (const auto& [entry_name, value] : entries_) {
    if (support::ascii::equals_ignoring_case(entry_name, name)) {
      return value;
    }
  }
  return std::nullopt;
}

}  // namespace protocol
