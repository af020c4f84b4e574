// Feeds the message-port parser the text a page posts, then does what the bridge does with
// it: the failure as the page sees it, or admission and the answer (see bridge_path.hpp).
#include <cstdint>
#include <string_view>

#include "bridge/port_message.hpp"
#include "bridge_path.hpp"
#include "support/url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto message = bridge::parse_port_message(text);
  if (!message) {
    fuzz::check_console_error(message.error().message);
    return 0;
  }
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
