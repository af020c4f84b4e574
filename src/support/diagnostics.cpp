#include "support/diagnostics.hpp"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

namespace support {
namespace {

std::string& product_name() {
  static std::string name;
  return name;
}

}  // namespace

void set_product_name(std::string_view name) {
  product_name() = name;
}

std::string diagnostic_line(std::string_view text) {
  const std::string& name = product_name();
  std::string line;
  line.reserve(name.size() + 2 + text.size());
  line.append(name).append(": ").append(text);
  return line;
}

void write_line(std::string_view line) noexcept {
  static constexpr char kLineEnd = '\n';
  iovec parts[2] = {{const_cast<char*>(line.data()), line.size()},
                    {const_cast<char*>(&kLineEnd), 1}};
  iovec* next = parts;
  int left = 2;
  // A pipe takes a line up to its atomic size whole; a longer one, or a write a signal cut
  // short, carries on where it stopped.
  while (left > 0) {
    const ssize_t written = ::writev(STDERR_FILENO, next, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    auto done = static_cast<std::size_t>(written);
    while (left > 0 && done >= next->iov_len) {
      done -= next->iov_len;
      ++next;
      --left;
    }
    if (left > 0) {
      next->iov_base = static_cast<char*>(next->iov_base) + done;
      next->iov_len -= done;
    }
  }
}

void diagnostic(std::string_view text) {
  write_line(diagnostic_line(text));
}

}  // namespace support
