#pragma once

#include <string>
#include <string_view>

// Text handled byte by byte as ASCII: protocol names and values that never depend on a locale.
namespace support::ascii {

// A copy with 'A'..'Z' turned into 'a'..'z'; every other byte stays as it is.
std::string to_lower(std::string_view text);

// Equal once both sides are turned to lower case by to_lower.
bool equals_ignoring_case(std::string_view a, std::string_view b);

// Without leading and trailing space, tab, LF, CR, form feed and vertical tab.
std::string_view trim(std::string_view text);

// Without leading and trailing space and tab: the optional whitespace around HTTP values.
std::string_view trim_http_whitespace(std::string_view text);

// A character an HTTP token may hold: a letter, a digit or one of "!#$%&'*+-.^_`|~".
bool is_token_char(char c);

// One or more token characters: an HTTP token, such as a field name.
bool is_token(std::string_view text);

}  // namespace support::ascii
