#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

// Texts built at compile time from constants, so a text that states a limit follows it.
namespace support {
namespace detail {

constexpr std::size_t decimal_digits(std::size_t value) {
  std::size_t digits = 1;
  for (; value >= 10; value /= 10) ++digits;
  return digits;
}

template <std::size_t Value>
struct Decimal {
  static constexpr std::array<char, decimal_digits(Value)> chars = [] {
    std::array<char, decimal_digits(Value)> out{};
    std::size_t rest = Value;
    for (auto digit = out.rbegin(); digit != out.rend(); ++digit, rest /= 10) {
      *digit = static_cast<char>('0' + rest % 10);
    }
    return out;
  }();
};

template <const std::string_view&... Pieces>
struct Joined {
  static constexpr std::array<char, (std::size_t{0} + ... + Pieces.size())> chars = [] {
    std::array<char, (std::size_t{0} + ... + Pieces.size())> out{};
    auto at = out.begin();
    ((at = std::ranges::copy(Pieces, at).out), ...);
    return out;
  }();
};

}  // namespace detail

// `Value` in decimal digits.
template <std::size_t Value>
inline constexpr std::string_view decimal_text{detail::Decimal<Value>::chars.data(),
                                               detail::Decimal<Value>::chars.size()};

// The pieces one after another; each names a std::string_view constant.
template <const std::string_view&... Pieces>
inline constexpr std::string_view joined_text{detail::Joined<Pieces...>::chars.data(),
                                              detail::Joined<Pieces...>::chars.size()};

}  // namespace support
