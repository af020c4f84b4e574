#pragma once

#include <cstdint>
#include <span>

#include "support/error.hpp"

namespace support {

// Fills `out` from the operating system's cryptographic random source (getrandom(2)).
Result<void> fill_random(std::span<std::uint8_t> out);

}  // namespace support
