/*
 * Fills a buffer with random bytes from the kernel.
 */
#include "support/random_bytes.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace support {

Result<void> fill_random(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    const ssize_t got = ::getrandom(out.data() + filled, out.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) {
        // A signal arrived before any byte was delivered; ask again.
        continue;
      }
      return fail(std::string("failed to get random bytes: ") + std::strerror(errno));
    }
    // A call may deliver fewer bytes than asked, so the next continues after them.
    filled += static_cast<std::size_t>(got);
  }
  return {};
}

}  // namespace support
