#include "support/diagnostics.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "records/settings.hpp"

namespace {

// Everything `write` puts on standard error while it runs, read through a pipe: a pipe takes
// at most its buffer's size in one write, as a terminal or a log collector may.
template <class Write>
std::string written_through_a_pipe(Write write) {
  int ends[2];
  if (::pipe(ends) != 0) return "(no pipe)";
  std::string read;
  std::thread reader([&] {
    char piece[4096];
    ssize_t count;
    while ((count = ::read(ends[0], piece, sizeof piece)) > 0) read.append(piece, count);
  });
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(ends[1], STDERR_FILENO);
  ::close(ends[1]);
  write();
  ::dup2(saved, STDERR_FILENO);  // the pipe's last writer goes: the reader sees its end
  ::close(saved);
  reader.join();
  ::close(ends[0]);
  return read;
}

TEST(Diagnostics, WritesEachLineWholeAfterTheProductName) {
  const std::string name(settings::product_name());
  // Longer than a pipe's buffer, so it takes several writes.
  const std::string long_text(std::size_t{1} << 18, 'x');
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"a short line", "the page does not answer"},
      {"an empty text", ""},
      {"a line longer than the pipe holds", long_text},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(written_through_a_pipe([&] { support::diagnostic(c.text); }),
              name + ": " + c.text + "\n")
        << c.what;
    EXPECT_EQ(written_through_a_pipe([&] { support::write_line(c.text); }), c.text + "\n")
        << c.what;
  }
}

}  // namespace
