#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/command.hpp"
#include "protocol/http_fields.hpp"
#include "protocol/names.hpp"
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
// naming the field at fault, or "invalid header `name`: `value`" (an array or object value shown
// as `[...]` or `{...}`). The whole text is checked, but of its members only the scalars the
// message reads are built until `handed_on`, which sees the command and the key, says admission
// will hand the message on (a message with another key, or a refused command, never is): a page
// can make a tree cost far more memory than its text. A message not handed on has no headers,
// no flag and a structured payload as null. Without `handed_on` everything is built.
// A message with no `cmd` but a document token and an invoke key is a document-start report.
support::Result<ParsedPortMessage> parse_port_message(
    std::string_view text, const std::function<bool(const ParsedPortMessage&)>& handed_on = {});

// How the transport's message with `invoke_key` ends: the key is its last member, and a key
// never needs escaping in JSON. A frame without the key cannot end a text so; the inbox tells
// the page's own messages from a flood by it, before reading a text.
std::string keyed_message_ending(std::string_view invoke_key);

// The callback ids and document token of a message that ends with `keyed_ending`
// (keyed_message_ending of the run's key), read from its end alone: the transport puts them just
// before the key, the ids in decimal. So a command can be answered, in the document that sent it,
// without its text being read. `ending` is the message's last kCallbackIdsUnits +
// keyed_ending.size() UTF-16 units as UTF-8, or all of a shorter message; none when it does not
// end so.
struct CallbackIds {
  std::uint32_t success = 0;
  std::uint32_t error = 0;
  std::string document_token;
  friend bool operator==(const CallbackIds&, const CallbackIds&) = default;
};
inline constexpr std::size_t kCallbackIdsUnits =
    std::string_view(R"(,"callback":4294967295,"error":4294967295,"":"",)").size() +
    protocol::kDocumentTokenField.size() + protocol::kDocumentTokenLength;
std::optional<CallbackIds> keyed_message_callbacks(std::string_view ending,
                                                   std::string_view keyed_ending);

}  // namespace bridge
