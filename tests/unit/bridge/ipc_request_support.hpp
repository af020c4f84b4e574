#pragma once

#include <string>
#include <utility>

#include "bridge/ipc_request.hpp"
#include "protocol/command.hpp"
#include "protocol/http_fields.hpp"
#include "support/error.hpp"

namespace testing_support {

// A request to the `ipc` scheme with its body at hand.
struct IpcRequest {
  std::string method;
  std::string uri;  // "ipc://localhost/<percent-encoded command name>"
  protocol::HeaderMap headers;
  protocol::RawBytes body;
};

// The head, then the body built whole, as the inbox reads a request.
inline support::Result<protocol::CommandRequest> parse_command_request(IpcRequest request) {
  auto head = bridge::parse_command_head(request.uri, std::move(request.headers));
  if (!head) {
    return std::unexpected(head.error());
  }
  return bridge::complete_command(std::move(*head), std::move(request.body));
}

}  // namespace testing_support
