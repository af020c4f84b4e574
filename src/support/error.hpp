#pragma once

#include <expected>
#include <string>
#include <utility>

namespace support {

// A native operation's failure, described for the user or the log.
struct Error {
  // How the entry point reports it.
  enum class Kind {
    kFailure,    // a failed run, described as one
    kSetup,      // the running loop could not set up a window: reported as it stands
    kLoopFault,  // a fault inside the running loop: already on standard error
    kReported,   // a start the program refused: its reason already on standard error
  };
  std::string message;
  Kind kind = Kind::kFailure;
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error{std::move(message)});
}

}  // namespace support
