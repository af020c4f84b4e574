// Feeds the message-port parser the text a page posts, then does what the bridge does with
// it: the failure as the page sees it, or admission and the answer (see bridge_path.hpp).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "bridge/callback_script.hpp"
#include "bridge/page_json.hpp"
#include "bridge/port_message.hpp"
#include "bridge/quick_json.hpp"
#include "bridge_path.hpp"
#include "protocol/names.hpp"
#include "support/url.hpp"

namespace {

// The quick JSON reader must give what the library's reader gives: the same tree, the same
// message, the same verdict.
void check_quick_reader(std::string_view text) {
  for (const auto build : {bridge::JsonBuild::kWhole, bridge::JsonBuild::kMembers}) {
    const auto keep = [](std::string_view member) { return member == "payload"; };
    const auto ours = bridge::read_page_json(text, build, keep);
    const auto library = bridge::read_page_json_with_library(text, build, keep);
    if (ours.has_value() != library.has_value() ||
        (ours ? *ours != *library : ours.error().message != library.error().message)) {
      std::abort();
    }
  }
  if (bridge::accepts_json(text) != nlohmann::json::accept(text)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_quick_reader(text);
  auto message = bridge::parse_port_message(text);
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
