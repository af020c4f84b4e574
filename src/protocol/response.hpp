#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace protocol {

// An answer to a scheme request, as the native side makes it and the backend hands it to the
// engine: `ipc` replies and the asset scheme's answers alike.
struct Response {
  unsigned status = 200;
  // The content type is the "Content-Type" header's value; none when absent.
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;

  // The first value of the header named exactly `name`; empty when there is none.
  std::string_view header(std::string_view name) const;
};

}  // namespace protocol
