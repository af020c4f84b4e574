#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "protocol/command.hpp"
#include "protocol/http_fields.hpp"
#include "support/error.hpp"

namespace bridge {

// A command sent over the message port: the JSON text the page posts, as a typed record.
struct ParsedPortMessage {
  std::string cmd;
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  nlohmann::json payload;
  protocol::HeaderMap headers;
  // Set by the page once the `ipc` scheme failed; it changes nothing here.
  bool custom_protocol_ipc_blocked = false;
  std::string invoke_key;
};

// Fails when the text is longer than kMaxCommandBytes, with the JSON reader's message, a message
// naming the field at fault, or "invalid header `name`: `value`". The payload is built only for
// a message whose key is `run_key`: nothing reads the payload of any other, and a page could
// make its tree cost far more memory than its text.
support::Result<ParsedPortMessage> parse_port_message(std::string_view text,
                                                      std::string_view run_key);

}  // namespace bridge
