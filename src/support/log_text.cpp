/*
 * Turns received text into an escaped form for the log, one piece at a time. escape_for_log asks
 * byte_piece or character_piece, depending on the style, for the piece at the current offset,
 * appends what it shows and moves on by the input bytes it covers. shown_bytes is thus both the
 * read position and the count handed back.
 */
#include "support/log_text.hpp"

#include "support/utf8.hpp"

namespace support {
namespace {

// One byte or character of the input and what the log shows for it.
struct Piece {
  std::string shown;
  // Input bytes covered, often not shown.size(); at least 1, so the loop in escape_for_log moves
  // on.
  std::size_t length = 1;
};

Piece hex_escape(std::string_view introducer, unsigned char byte, std::size_t length) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string shown(introducer);
  shown += kHex[byte >> 4];
  shown += kHex[byte & 0xF];
  return {std::move(shown), length};
}

Piece byte_piece(std::string_view text, std::size_t at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  if (byte == '\\' || byte == '"') {
    return {{'\\', text[at]}};
  }
  if (byte >= 0x20 && byte < 0x7F) {
    return {std::string(1, text[at])};
  }
  return hex_escape("\\x", byte, 1);
}

Piece character_piece(std::string_view text, std::size_t at) {
  const Utf8Sequence sequence = utf8_sequence_at(text, at);
  if (!sequence.valid) {
    return {std::string(kUtf8Replacement), sequence.length};
  }
  const auto first = static_cast<unsigned char>(text[at]);
  if (sequence.length == 1) {
    switch (first) {
      case '\n':
        return {"\\n"};
      case '\r':
        return {"\\r"};
      case '\t':
        return {"\\t"};
      case '\\':
        return {"\\\\"};
      default:
        break;
    }
    if (first < 0x20 || first == 0x7F) {
      return hex_escape("\\x", first, 1);
    }
    return {std::string(1, text[at])};
  }
  // U+0080 to U+009F.
  const auto second = static_cast<unsigned char>(text[at + 1]);
  if (first == 0xC2 && second < 0xA0) {
    return hex_escape("\\u00", second, 2);
  }
  return {std::string(text.substr(at, sequence.length)), sequence.length};
}

}  // namespace

EscapedText escape_for_log(std::string_view text, LogEscape style, std::size_t max_bytes) {
  EscapedText out;
  while (out.shown_bytes < text.size()) {
    const Piece piece = style == LogEscape::kBytes ? byte_piece(text, out.shown_bytes)
                                                   : character_piece(text, out.shown_bytes);
    // out.text never exceeds max_bytes, so the subtraction cannot wrap. With 3 bytes left, the
    // four characters of \x1b do not fit and the loop stops.
    if (piece.shown.size() > max_bytes - out.text.size()) {
      break;
    }
    out.text += piece.shown;
    out.shown_bytes += piece.length;
  }
  return out;
}

}  // namespace support
