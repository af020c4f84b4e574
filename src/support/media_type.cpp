/*
 * Parses a media type in one pass from left to right, without backtracking. parse_media_type
 * drives a Reader, whose position moves forward past what each call accepts, and builds the result
 * from the tokens and quoted strings it returns. The first mismatch ends the parse with an error,
 * so a partly filled MediaType is not handed out.
 */
#include "support/media_type.hpp"

#include "support/ascii.hpp"

namespace support {
namespace {

using ascii::is_token_char;
using ascii::to_lower;

bool is_whitespace(char c) {
  return c == ' ' || c == '\t';
}

// Leaves out the quote (0x22) and the backslash (0x5C), which quoted_rest handles before it asks
// here.
bool is_quoted_text(unsigned char c) {
  return c == '\t' || c == ' ' || c == 0x21 || (c >= 0x23 && c <= 0x5B) ||
         (c >= 0x5D && c <= 0x7E) || c >= 0x80;
}

bool is_quoted_pair_char(unsigned char c) {
  return c == '\t' || (c >= 0x20 && c <= 0x7E) || c >= 0x80;
}

// Cursor over a borrowed text. peek does not check the end, so callers test at_end first.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool at_end() const { return position_ == text_.size(); }
  char peek() const { return text_[position_]; }
  void skip_whitespace() {
    while (!at_end() && is_whitespace(peek())) {
      ++position_;
    }
  }
  bool take(char c) {
    if (!at_end() && peek() == c) {
      ++position_;
      return true;
    }
    return false;
  }
  // Returns a view into the input, empty when no token character is next; callers must treat empty
  // as an error.
  std::string_view token() {
    const std::size_t start = position_;
    while (!at_end() && is_token_char(peek())) {
      ++position_;
    }
    return text_.substr(start, position_ - start);
  }
  // After the opening quote; false when the string is not closed or holds a bad byte.
  bool quoted_rest(std::string& out) {
    while (!at_end()) {
      const auto c = static_cast<unsigned char>(text_[position_++]);
      if (c == '"') {
        return true;
      }
      if (c == '\\') {
        if (at_end() || !is_quoted_pair_char(static_cast<unsigned char>(peek()))) {
          return false;
        }
        // Only the character after the backslash is kept: a\"b yields a"b.
        out += text_[position_++];
      } else if (is_quoted_text(c)) {
        out += static_cast<char>(c);
      } else {
        return false;
      }
    }
    return false;
  }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
};

}  // namespace

Result<MediaType> parse_media_type(std::string_view text) {
  Reader reader(text);
  MediaType media;
  reader.skip_whitespace();
  media.type = to_lower(reader.token());
  if (media.type.empty() || !reader.take('/')) {
    return fail("invalid media type");
  }
  media.subtype = to_lower(reader.token());
  if (media.subtype.empty()) {
    return fail("invalid media type");
  }
  while (true) {
    reader.skip_whitespace();
    if (reader.at_end()) {
      return media;
    }
    if (!reader.take(';')) {
      return fail("invalid media type");
    }
    reader.skip_whitespace();
    if (reader.at_end() || reader.peek() == ';') {
      // The semicolon is left unread for the next round to take, so "a/b;;c=d" gives one
      // parameter.
      continue;  // an empty parameter is allowed
    }
    std::string name = to_lower(reader.token());
    // No whitespace is skipped around the equals sign, so "a =b" fails here.
    if (name.empty() || !reader.take('=')) {
      return fail("invalid media type parameter");
    }
    std::string value;
    // A quoted value may be empty, an unquoted one may not. Neither is lower-cased.
    if (reader.take('"')) {
      if (!reader.quoted_rest(value)) {
        return fail("invalid media type parameter");
      }
    } else {
      value = reader.token();
      if (value.empty()) {
        return fail("invalid media type parameter");
      }
    }
    // Repeated names are all kept, in input order.
    media.parameters.emplace_back(std::move(name), std::move(value));
  }
}

}  // namespace support
