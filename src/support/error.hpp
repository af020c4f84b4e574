#pragma once

#include <expected>
#include <string>
#include <utility>

namespace support {

// A native operation's failure, described for the user or the log.
struct Error {
  std::string message;
  // A fault inside the running event loop: reported as it stands, not as a failed run.
  bool in_event_loop = false;
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error{std::move(message)});
}

}  // namespace support
