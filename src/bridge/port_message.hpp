#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "protocol/command.hpp"
#include "protocol/http_fields.hpp"
#include "support/error.hpp"

namespace bridge {

// What the page posts to the message port, as a typed record: a command, or the report a
// document's transport sends first, which holds only the document's token and the invoke key.
struct ParsedPortMessage {
  enum class Kind { kCommand, kDocumentStart };
  Kind kind = Kind::kCommand;
  std::string cmd;
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  nlohmann::json payload;
  protocol::HeaderMap headers;
  // Set by the page once the `ipc` scheme failed; it changes nothing here.
  bool custom_protocol_ipc_blocked = false;
  // The posting document's token; empty when the message carries none of the right form
  // (protocol::kDocumentTokenLength lowercase hex digits): nothing is then run for it.
  std::string document_token;
  std::string invoke_key;
};

// Fails when the text is longer than kMaxCommandBytes, with the JSON reader's message, a message
// naming the field at fault, or "invalid header `name`: `value`". The whole text is checked,
// but an array or object payload is built only when `reads_payload` says the message's command
// will read it (a message with another key, or a refused command, never does): a page can make
// a tree cost far more memory than its text. Without `reads_payload` it is always built.
// A message with no `cmd` but a document token and an invoke key is a document-start report.
support::Result<ParsedPortMessage> parse_port_message(
    std::string_view text, const std::function<bool(const ParsedPortMessage&)>& reads_payload = {});

// How the transport's message with `invoke_key` ends: the key is its last member, and a key
// never needs escaping in JSON. A frame without the key cannot end a text so; the inbox tells
// the page's own messages from a flood by it, before reading a text.
std::string keyed_message_ending(std::string_view invoke_key);

}  // namespace bridge
