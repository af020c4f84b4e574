// Feeds the message-port parser the text a page posts, then builds what the page would get.
#include <cstdint>
#include <string_view>

#include "bridge/callback_script.hpp"
#include "bridge/fallback_message.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto message = bridge::parse_fallback_message(text);
  if (!message) {
    return bridge::console_error_script(message.error().message).empty() ? -1 : 0;
  }
  const auto answer = bridge::Answer::error("Command " + message->cmd + " not allowed by ACL");
  return bridge::answer_script(answer, message->callback, message->error).empty() ? -1 : 0;
}
