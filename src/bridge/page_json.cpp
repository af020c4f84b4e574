#include "bridge/page_json.hpp"

#include <string>

#include "protocol/texts.hpp"

namespace bridge {

bool json_depth_within(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        if (++depth > limit) {
          return false;
        }
        break;
      case ']':
      case '}':
        if (depth > 0) {
          --depth;
        }
        break;
      default:
        break;
    }
  }
  return true;
}

namespace {

// The reader's message quotes the token it stopped in, which can be most of the text: the page
// gets the start of it.
constexpr std::size_t kReaderMessageBytes = 300;

std::string reader_message(std::string_view what) {
  if (what.size() <= kReaderMessageBytes) {
    return std::string(what);
  }
  return std::string(what.substr(0, kReaderMessageBytes)) + "...";
}

}  // namespace

support::Result<nlohmann::json> parse_page_json(std::string_view text) {
  if (!json_depth_within(text, kMaxJsonDepth)) {
    return support::fail(protocol::json_too_deep_text(kMaxJsonDepth));
  }
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& failure) {
    return support::fail(reader_message(failure.what()));
  }
}

}  // namespace bridge
