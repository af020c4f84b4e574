#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Received text written into a log line: nothing in it may end the line or move the terminal.
namespace support {

enum class LogEscape {
  // Byte by byte: printable ASCII stays, a quote or a backslash takes a backslash, every other
  // byte is \xNN. A byte becomes one, two or four characters, never fewer than one.
  kBytes,
  // Character by character: well-formed UTF-8 stays and each ill-formed subpart shows as
  // U+FFFD; a backslash is doubled, newline, return and tab are \n \r \t, other C0 controls and
  // DEL are \xNN, and C1 controls, which terminals take as commands, are \u00NN.
  kCharacters,
};

struct EscapedText {
  std::string text;
  // How many bytes of the input `text` shows: all of them unless the bound cut it.
  std::size_t shown_bytes = 0;
};

// `text` escaped in `style`, stopping before the first byte or character whose escape would
// take the result past `max_bytes`: a cut never splits an escape or a character.
EscapedText escape_for_log(std::string_view text, LogEscape style,
                           std::size_t max_bytes = std::string::npos);

}  // namespace support
