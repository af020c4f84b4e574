#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/command.hpp"

namespace bridge {

// Data texts longer than this are handed to JSON.parse rather than parsed as script.
inline constexpr std::size_t kJsonParseThreshold = 10240;
// The longest text a JSON.parse('...') wrapping may have.
inline constexpr std::size_t kMaxWrappedLength = (std::size_t{1} << 30) - 2;

// JSON text as a script expression: long objects and arrays become "JSON.parse('...')",
// which engines parse faster than the same literal.
std::string data_expression(std::string text);

// JSON array of the byte values, 0 to 255.
std::string byte_array_text(const protocol::RawBytes& bytes);

// "window.__HOST_INTERNALS__.runCallback(<id>, <data>)".
std::string run_callback_script(std::uint32_t id, std::string_view data_expression);

// The script that hands an answer to the page over the message port carrier.
std::string answer_script(const protocol::Answer& answer, std::uint32_t success,
                          std::uint32_t error);

// "console.error(<message as a JSON string>)".
std::string console_error_script(std::string_view message);

// `script` made to run only in the document whose token is `document_token`: it tests the
// page's token before anything of it runs (its arguments are not even evaluated elsewhere). A
// script the native side runs for a document may reach the next one, which the engine may
// have committed before the native side hears of it. `document_token` is a parsed one (hex
// digits only, so it needs no escaping).
std::string document_script(std::string_view document_token, std::string_view script);

}  // namespace bridge
