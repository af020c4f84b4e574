// Feeds the message-port parser the text a page posts, then does what the bridge does with
// it: the failure as the page sees it, or admission and the answer (see bridge_path.hpp).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bridge/callback_script.hpp"
#include "bridge/port_message.hpp"
#include "bridge_path.hpp"
#include "protocol/names.hpp"
#include "support/url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto message = bridge::parse_port_message(text);
  // A message admission does not hand on builds less of itself, and reads the same otherwise.
  const auto unread = bridge::parse_port_message(text, [](const auto&) { return false; });
  if (message.has_value() != unread.has_value() ||
      (message ? message->cmd != unread->cmd || message->invoke_key != unread->invoke_key ||
                     message->callback != unread->callback || message->error != unread->error
               : message.error().message != unread.error().message)) {
    std::abort();
  }
  if (!message) {
    fuzz::check_console_error(message.error().message);
    return 0;
  }
  // A token is taken only in its own form, so a script made for its document cannot be broken
  // out of.
  const std::string& token = message->document_token;
  if (!token.empty()) {
    const bool hex =
        token.size() == protocol::kDocumentTokenLength && std::ranges::all_of(token, [](char c) {
          return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        });
    if (!hex || bridge::document_script(token, "x") !=
                    "if(window.__HOST_DOCUMENT_TOKEN__===\"" + token + "\"){x\n}") {
      std::abort();
    }
  }
  if (message->kind == bridge::ParsedPortMessage::Kind::kDocumentStart) return 0;
  fuzz::check_wrong_key_lines(message->cmd, message->invoke_key);
  // The ids an answer reads from the text's end alone are the message's own whenever found.
  const std::string keyed_ending = bridge::keyed_message_ending(message->invoke_key);
  const std::size_t ending_size = bridge::kCallbackIdsUnits + keyed_ending.size();
  const auto ids = bridge::keyed_message_callbacks(
      text.substr(text.size() - std::min(text.size(), ending_size)), keyed_ending);
  if (ids && (ids->success != message->callback || ids->error != message->error ||
              ids->document_token != message->document_token)) {
    std::abort();
  }
  static const auto document = support::Url::parse(fuzz::kDocumentAddress);
  fuzz::admit_and_answer(protocol::CommandRequest{
      .cmd = std::move(message->cmd),
      .callback = message->callback,
      .error = message->error,
      .origin = *document,
      .body = std::move(message->payload),
      .headers = std::move(message->headers),
      .invoke_key = std::move(message->invoke_key),
  });
  return 0;
}
