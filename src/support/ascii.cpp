/*
 * Compares, lowers and trims text by plain byte ranges, leaving bytes outside ASCII unchanged. The
 * trim functions return views into their input, so that text must outlive the result.
 */
#include "support/ascii.hpp"

#include <algorithm>

namespace support::ascii {
namespace {

char lower_char(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string_view trim_any(std::string_view text, std::string_view set) {
  // Text made up only of set characters, or empty, gives an empty view. For "  a b " first is 2
  // and the last kept index is 4, so the length is 3: "a b".
  const auto first = text.find_first_not_of(set);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(set) - first + 1);
}

}  // namespace

std::string to_lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), lower_char);
  return out;
}

// Lowers each byte during the comparison, so no copies are made.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, {}, lower_char, lower_char);
}

std::string_view trim(std::string_view text) {
  return trim_any(text, " \t\n\r\f\v");
}

std::string_view trim_http_whitespace(std::string_view text) {
  return trim_any(text, " \t");
}

bool is_token_char(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
    return true;
  }
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, is_token_char);
}

}  // namespace support::ascii
