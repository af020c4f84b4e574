/*
 * Sixteen random bytes become Z85 text, which writes four bytes as five characters; a failed fill
 * returns its error.
 */
#include "bridge/invoke_key.hpp"

#include <array>

#include "support/random_bytes.hpp"
#include "support/z85.hpp"

namespace bridge {

support::Result<std::string> make_invoke_key() {
  std::array<std::uint8_t, 16> bytes{};
  if (auto filled = support::fill_random(bytes); !filled) {
    return std::unexpected(filled.error());
  }
  return support::z85::encode(bytes);
}

}  // namespace bridge
