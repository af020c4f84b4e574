/*
 * Scans JSON text once, front to back, and hands each value to a SAX handler, tracking open
 * containers on its own stack. The main loop alternates between reading a value and reading what
 * may follow it; strings are decoded into one shared buffer before they are passed on. A doubt
 * ends the scan at once, but events already given are not taken back, so a caller that falls back
 * to the library's reader must discard what its handler collected. The accept check has nothing to
 * discard, because its handler stores nothing.
 */
#include "bridge/quick_json.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/utf8.hpp"

namespace bridge {
namespace {

using Json = nlohmann::json;
using Events = nlohmann::json_sax<Json>;

// What the library's reader says a container's size is when it does not know it.
constexpr std::size_t kUnknownSize = static_cast<std::size_t>(-1);

// Good for one read, since the cursor is not reset. It keeps pointers into the text and a
// reference to the handler, so both must outlive it.
class QuickReader {
 public:
  QuickReader(std::string_view text, Events& events, std::size_t max_depth)
      : at_(text.data()), end_(text.data() + text.size()), events_(events), max_depth_(max_depth) {}

  QuickRead read() {
    // The library's reader skips a byte-order mark; such text is left to it.
    if (at_ != end_ && static_cast<unsigned char>(*at_) == 0xEF) return QuickRead::kUnsure;
    skip_space();
    // For `[1,{"a":2}]` the flag stays true after `[`, turns false after 1, and true again at the
    // comma. `{` also consumes the name "a" and leaves it true for 2. The two closing brackets
    // then empty the stack with the flag false, and the end of the text gives kRead.
    bool want_value = true;
    for (;;) {
      if (want_value) {
        const Step step = value();
        if (step == Step::kStop) return QuickRead::kStopped;
        if (step == Step::kUnsure) return QuickRead::kUnsure;
        // A container just opened wants its first value; anything else is a whole value.
        want_value = step == Step::kOpened;
        continue;
      }
      // After a value: the end of the text, or what the open container takes next.
      skip_space();
      // With no container open, a leftover byte, such as the 2 in `1 2`, means the text is not one
      // value.
      if (open_.empty()) return at_ == end_ ? QuickRead::kRead : QuickRead::kUnsure;
      if (at_ == end_) return QuickRead::kUnsure;
      // Copied out because the closing branch pops the stack before it picks the matching end
      // event.
      const char in_object = open_.back();
      if (*at_ == ',') {
        ++at_;
        skip_space();
        if (in_object) {
          const Step step = member_name();
          if (step != Step::kOn)
            return step == Step::kStop ? QuickRead::kStopped : QuickRead::kUnsure;
        }
        // A value is now required, so the `]` in `[1,]` goes to value(), which refuses it. In
        // `{"a":1,}` the missing name is refused a step earlier.
        want_value = true;
      } else if (*at_ == (in_object ? '}' : ']')) {
        ++at_;
        open_.pop_back();
        if (!(in_object ? events_.end_object() : events_.end_array())) return QuickRead::kStopped;
      } else {
        return QuickRead::kUnsure;
      }
    }
  }

 private:
  enum class Step {
    kOn,      // read; go on
    kOpened,  // a container with something in it was opened; its first value follows
    kStop,
    kUnsure,
  };

  // A handler's refusal becomes kStop rather than kUnsure, so callers can tell it from a doubt
  // about the text.
  static Step given(bool go_on) { return go_on ? Step::kOn : Step::kStop; }

  void skip_space() {
    while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
  }

  // One value; an array or object is only opened here (and closed at once when empty).
  Step value() {
    if (at_ == end_) return Step::kUnsure;
    switch (*at_) {
      case '{':
      case '[': {
        const bool object = *at_ == '{';
        ++at_;
        // Tested before the push: with a limit of 2, two containers may be open and a third is
        // refused even if it is empty. A limit of 0 refuses every container.
        if (open_.size() >= max_depth_) return Step::kUnsure;
        if (!(object ? events_.start_object(kUnknownSize) : events_.start_array(kUnknownSize))) {
          return Step::kStop;
        }
        skip_space();
        // An empty container is never pushed; its start and end events go out together and read()
        // treats it as a finished value.
        if (at_ != end_ && *at_ == (object ? '}' : ']')) {
          ++at_;
          return given(object ? events_.end_object() : events_.end_array());
        }
        open_.push_back(object);
        // An object's first name is read here, so read() finds a value next, just as it does in an
        // array.
        const Step named = object ? member_name() : Step::kOn;
        return named == Step::kOn ? Step::kOpened : named;
      }
      case '"':
        if (!string()) return Step::kUnsure;
        // The handler gets the buffer by mutable reference and may change it or move from it;
        // string() clears it before the next use.
        return given(events_.string(text_));
      case 't':
        return literal("true") ? given(events_.boolean(true)) : Step::kUnsure;
      case 'f':
        return literal("false") ? given(events_.boolean(false)) : Step::kUnsure;
      case 'n':
        return literal("null") ? given(events_.null()) : Step::kUnsure;
      default:
        return number();
    }
  }

  // A member's name and its colon, the value left to read.
  Step member_name() {
    if (at_ == end_ || *at_ != '"' || !string()) return Step::kUnsure;
    if (!events_.key(text_)) return Step::kStop;
    skip_space();
    if (at_ == end_ || *at_ != ':') return Step::kUnsure;
    ++at_;
    skip_space();
    return Step::kOn;
  }

  bool literal(std::string_view word) {
    // The length is tested first so that the comparison cannot run past the end. In `truex` the
    // word matches and the `x` is left for read() to refuse.
    if (static_cast<std::size_t>(end_ - at_) < word.size() ||
        std::memcmp(at_, word.data(), word.size()) != 0) {
      return false;
    }
    at_ += word.size();
    return true;
  }

  static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Four hex digits after "\u"; -1 when they are not.
  long unit() {
    // The cursor must be on the backslash, with six bytes left: `\`, `u` and four digits. It moves
    // only on success.
    if (end_ - at_ < 6 || at_[0] != '\\' || at_[1] != 'u') return -1;
    long value = 0;
    for (int i = 2; i < 6; ++i) {
      const int digit = hex_digit(at_[i]);
      if (digit < 0) return -1;
      value = value * 16 + digit;
    }
    at_ += 6;
    return value;
  }

  // Writes UTF-8 in one to four bytes: 0xE9 becomes C3 A9. Surrogates must be ruled out
  // beforehand, as escape() does.
  void append_code_point(std::uint32_t point) {
    if (point < 0x80) {
      text_ += static_cast<char>(point);
    } else if (point < 0x800) {
      text_ += static_cast<char>(0xC0 | (point >> 6));
      text_ += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
      text_ += static_cast<char>(0xE0 | (point >> 12));
      text_ += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
      text_ += static_cast<char>(0x80 | (point & 0x3F));
    } else {
      text_ += static_cast<char>(0xF0 | (point >> 18));
      text_ += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
      text_ += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
      text_ += static_cast<char>(0x80 | (point & 0x3F));
    }
  }

  // A string from its opening quote, into text_; false at anything the library rejects.
  bool string() {
    ++at_;
    text_.clear();
    for (;;) {
      // Plain ASCII is copied as a whole run; the scan stops at a quote, a backslash, a control
      // byte or the start of a non-ASCII sequence.
      const char* run = at_;
      while (at_ != end_ && *at_ != '"' && *at_ != '\\' &&
             static_cast<unsigned char>(*at_) >= 0x20 && static_cast<unsigned char>(*at_) < 0x80) {
        ++at_;
      }
      text_.append(run, static_cast<std::size_t>(at_ - run));
      if (at_ == end_) return false;
      const auto byte = static_cast<unsigned char>(*at_);
      if (byte == '"') {
        ++at_;
        return true;
      }
      if (byte < 0x20) return false;
      if (byte >= 0x80) {
        const std::string_view rest(at_, static_cast<std::size_t>(end_ - at_));
        const support::Utf8Sequence sequence = support::utf8_sequence_at(rest, 0);
        if (!sequence.valid) return false;
        text_.append(at_, sequence.length);
        at_ += sequence.length;
        continue;
      }
      if (!escape()) return false;
    }
  }

  bool escape() {
    if (end_ - at_ < 2) return false;
    const char simple = at_[1];
    const char* replacement = nullptr;
    switch (simple) {
      case '"':
        replacement = "\"";
        break;
      case '\\':
        replacement = "\\";
        break;
      case '/':
        replacement = "/";
        break;
      case 'b':
        replacement = "\b";
        break;
      case 'f':
        replacement = "\f";
        break;
      case 'n':
        replacement = "\n";
        break;
      case 'r':
        replacement = "\r";
        break;
      case 't':
        replacement = "\t";
        break;
      case 'u':
        break;
      default:
        return false;
    }
    if (replacement != nullptr) {
      text_ += *replacement;
      at_ += 2;
      return true;
    }
    // The cursor is still on the backslash, as unit() expects. A low surrogate with no high one
    // before it is refused.
    const long first = unit();
    if (first < 0 || (first >= 0xDC00 && first <= 0xDFFF)) return false;
    if (first < 0xD800 || first > 0xDBFF) {
      append_code_point(static_cast<std::uint32_t>(first));
      return true;
    }
    // A high surrogate needs a low one directly after it; unit()'s -1 fails the same range test.
    const long second = unit();
    if (second < 0xDC00 || second > 0xDFFF) return false;
    append_code_point(0x10000 + ((static_cast<std::uint32_t>(first) - 0xD800) << 10) +
                      (static_cast<std::uint32_t>(second) - 0xDC00));
    return true;
  }

  static bool digit(char c) { return c >= '0' && c <= '9'; }

  // A number as the library reads it: an integer that fits 64 bits as one, signed when it has a
  // minus, else as a double, correctly rounded; anything out of range is left to the library.
  Step number() {
    const char* start = at_;
    const char* p = at_;
    if (p != end_ && *p == '-') ++p;
    if (p == end_ || !digit(*p)) return Step::kUnsure;
    // A leading zero stands alone, so `01` is read as 0 and the 1 is left for read() to refuse.
    if (*p == '0') {
      ++p;
    } else {
      while (p != end_ && digit(*p)) ++p;
    }
    bool integer = true;
    if (p != end_ && *p == '.') {
      integer = false;
      ++p;
      if (p == end_ || !digit(*p)) return Step::kUnsure;
      while (p != end_ && digit(*p)) ++p;
    }
    if (p != end_ && (*p == 'e' || *p == 'E')) {
      integer = false;
      ++p;
      if (p != end_ && (*p == '+' || *p == '-')) ++p;
      if (p == end_ || !digit(*p)) return Step::kUnsure;
      while (p != end_ && digit(*p)) ++p;
    }
    at_ = p;
    // An integer too large for its type falls through to the double below: 18446744073709551615 is
    // still given as unsigned, while 18446744073709551616 becomes a double.
    if (integer) {
      if (*start == '-') {
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(start, p, value);
        if (error == std::errc() && end == p) return given(events_.number_integer(value));
      } else {
        std::uint64_t value = 0;
        const auto [end, error] = std::from_chars(start, p, value);
        if (error == std::errc() && end == p) return given(events_.number_unsigned(value));
      }
    }
    double value = 0;
    const auto [end, error] = std::from_chars(start, p, value);
    if (error != std::errc() || end != p || !std::isfinite(value)) return Step::kUnsure;
    return given(events_.number_float(value, no_text_));
  }

  const char* at_;
  const char* end_;
  Events& events_;
  std::size_t max_depth_;
  std::vector<char> open_;  // per open container: whether it is an object
  std::string text_;        // the string or member name being read
  // Passed as number_float's text argument, so a handler cannot get the number's original spelling
  // from it.
  const std::string no_text_;
};

// Takes every event and keeps nothing.
class NoEvents final : public Events {
 public:
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }
};

}  // namespace

bool accepts_json(std::string_view text) {
  NoEvents none;
  // No depth limit is needed, since nesting costs one byte of `open_` per level rather than stack
  // frames. The library's slower check runs only when the quick read is unsure, so the verdict on
  // faulty text is the library's.
  return read_json_quickly(text, none, std::numeric_limits<std::size_t>::max()) ==
             QuickRead::kRead ||
         Json::accept(text);
}

QuickRead read_json_quickly(std::string_view text, Events& events, std::size_t max_depth) {
  return QuickReader(text, events, max_depth).read();
}

}  // namespace bridge
