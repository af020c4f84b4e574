#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace protocol {

// Visible ASCII, space and tab: what a header value must be to be read as text.
bool is_visible_ascii(std::string_view text);

// An HTTP field name (a token).
bool is_header_name(std::string_view text);
// An HTTP field value: no control character except tab, no DEL.
bool is_header_value(std::string_view text);

// Decimal digits with an optional leading "+", at most 4,294,967,295.
std::optional<std::uint32_t> parse_decimal_u32(std::string_view text);

// The most a request's address and headers may take together: far above what a browser sends,
// and it bounds what a page makes the native side copy and hold before the body.
inline constexpr std::size_t kMaxRequestHeadBytes = std::size_t{64} << 10;

// Request headers; names compare without regard to case.
class HeaderMap {
 public:
  void add(std::string_view name, std::string_view value);
  // The first value under the name.
  std::optional<std::string_view> get(std::string_view name) const;
  // (name in lower case, value), in arrival order.
  const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

  friend bool operator==(const HeaderMap&, const HeaderMap&) = default;

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

}  // namespace protocol
