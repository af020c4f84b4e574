#pragma once

#include <string>
#include <string_view>

// The one way the program writes to standard error.
namespace support {

// The name that opens every line the program writes about itself: the product name from the
// settings, set once at start, before any other thread runs.
void set_product_name(std::string_view name);

// "<product name>: <text>".
std::string diagnostic_line(std::string_view text);

// Writes `line` and a line end to standard error in one write, so that lines written by several
// threads or processes at once never interleave. Allocates nothing: a handler that may only
// write can use it.
void write_line(std::string_view line) noexcept;

// Writes diagnostic_line(text).
void diagnostic(std::string_view text);

}  // namespace support
