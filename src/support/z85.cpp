/*
 * Converts bytes to Z85 text and back, treating each group of four bytes as one big-endian 32-bit
 * number written as five base-85 digits. Both directions rest on one alphabet: encoding indexes
 * it, and decoding uses a reverse table built from it at compile time. A bad length, character or
 * group fails the whole call, while empty input gives empty output.
 */
#include "support/z85.hpp"

#include <array>

namespace support::z85 {
namespace {

constexpr std::string_view kAlphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

constexpr std::array<int, 256> make_decoder() {
  std::array<int, 256> table{};
  // Zero is the digit of '0', so bytes outside the alphabet need another mark.
  table.fill(-1);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
  }
  return table;
}

constexpr std::array<int, 256> kDecoder = make_decoder();

}  // namespace

Result<std::string> encode(std::span<const std::uint8_t> bytes) {
  if (bytes.size() % 4 != 0) {
    return fail("z85 input length must be a multiple of 4");
  }
  std::string out;
  out.reserve(bytes.size() / 4 * 5);
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    std::uint32_t value = (std::uint32_t{bytes[i]} << 24) | (std::uint32_t{bytes[i + 1]} << 16) |
                          (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]};
    std::array<char, 5> chunk{};
    // Remainders come out lowest digit first, so the chunk fills from its end: bytes 0 0 1 0 make
    // 256 = 3 * 85 + 1, written "00031".
    for (int j = 4; j >= 0; --j) {
      chunk[static_cast<std::size_t>(j)] = kAlphabet[value % 85];
      value /= 85;
    }
    out.append(chunk.data(), chunk.size());
  }
  return out;
}

Result<std::vector<std::uint8_t>> decode(std::string_view text) {
  if (text.size() % 5 != 0) {
    return fail("z85 text length must be a multiple of 5");
  }
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 5 * 4);
  for (std::size_t i = 0; i < text.size(); i += 5) {
    std::uint64_t value = 0;
    for (std::size_t j = 0; j < 5; ++j) {
      const int digit = kDecoder[static_cast<unsigned char>(text[i + j])];
      if (digit < 0) {
        return fail("invalid z85 character");
      }
      value = value * 85 + static_cast<std::uint64_t>(digit);
    }
    // Five digits reach 85^5 - 1 = 4437053124, above the 32-bit limit of 4294967295, hence the
    // 64-bit sum.
    if (value > 0xFFFFFFFFu) {
      return fail("z85 group out of range");
    }
    for (int shift = 24; shift >= 0; shift -= 8) {
      out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
  }
  return out;
}

}  // namespace support::z85
