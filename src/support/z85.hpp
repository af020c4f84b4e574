#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.hpp"

namespace support::z85 {

// Z85 (ZeroMQ base-85): every 4 bytes become 5 characters; the input length must be
// a multiple of 4.
Result<std::string> encode(std::span<const std::uint8_t> bytes);
Result<std::vector<std::uint8_t>> decode(std::string_view text);

}  // namespace support::z85
