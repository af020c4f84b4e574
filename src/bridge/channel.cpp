/*
 * Streams numbered messages from native code to one page callback. Small messages travel inside
 * the evaluated script; larger ones wait in a ChannelDataStore while the script makes the page
 * invoke the channel fetch command, which handle_channel_command answers by taking the body out.
 * Since a fetched message can arrive later than an inline one sent after it, each carries its
 * index.
 */
#include "bridge/channel.hpp"

#include "bridge/callback_script.hpp"
#include "protocol/names.hpp"
#include "protocol/texts.hpp"

namespace bridge {

// handle_channel_command reads from this store alone, so a channel whose large messages are
// fetched through it must be built on the same store.
ChannelDataStore& ChannelDataStore::process() {
  static ChannelDataStore store;
  return store;
}

std::uint32_t ChannelDataStore::store(protocol::AnswerBody body) {
  const std::uint32_t id = next_id_.fetch_add(1);
  const std::lock_guard guard(lock_);
  entries_.insert_or_assign(id, std::move(body));
  return id;
}

std::optional<protocol::AnswerBody> ChannelDataStore::take(std::uint32_t id) {
  const std::lock_guard guard(lock_);
  const auto found = entries_.find(id);
  if (found == entries_.end()) {
    return std::nullopt;
  }
  // Removed as it is handed over, so a second fetch of the same id gets the not-found text.
  protocol::AnswerBody body = std::move(found->second);
  entries_.erase(found);
  return body;
}

// Accepts kChannelPrefix followed by a decimal that fits 32 bits, so the prefix and 7 give 7; any
// other value is quoted as JSON in the error.
support::Result<std::uint32_t> parse_channel_reference(const nlohmann::json& value) {
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (text.starts_with(protocol::kChannelPrefix)) {
      if (const auto id = protocol::parse_decimal_u32(
              std::string_view(text).substr(protocol::kChannelPrefix.size()))) {
        return *id;
      }
    }
  }
  return support::fail(protocol::invalid_channel_value_text(protocol::to_json_text(value)));
}

Channel::Channel(std::uint32_t callback_id, Evaluate evaluate, ChannelDataStore& store)
    : callback_id_(callback_id), evaluate_(std::move(evaluate)), store_(store) {}

Channel::~Channel() {
  // The counter equals the number of messages sent: after indexes 0, 1 and 2 the end carries 3.
  evaluate_(run_callback_script(callback_id_,
                                "{ end: true, index: " + std::to_string(counter_.load()) + " }"));
}

void Channel::send(const nlohmann::json& message) {
  send_body(protocol::JsonText{protocol::to_json_text(message)});
}

void Channel::send_raw(protocol::RawBytes message) {
  send_body(std::move(message));
}

void Channel::send_body(protocol::AnswerBody body) {
  // Taken before the size is looked at, so inline and fetched messages share one sequence.
  const std::string index = std::to_string(counter_.fetch_add(1));
  if (const auto* json = std::get_if<protocol::JsonText>(&body);
      json && json->text.size() < kMaxInlineJson) {
    evaluate_(
        run_callback_script(callback_id_, "{ message: " + json->text + ", index: " + index + " }"));
    return;
  }
  if (const auto* raw = std::get_if<protocol::RawBytes>(&body);
      raw && raw->size() < kMaxInlineRaw) {
    evaluate_(run_callback_script(
        callback_id_,
        "{ message: new Uint8Array(" + byte_array_text(*raw) + ").buffer, index: " + index + " }"));
    return;
  }
  // Stored before the script is evaluated, because the page may fetch at once.
  const std::uint32_t data_id = store_.store(std::move(body));
  const std::string fetch_options = protocol::to_json_text(
      {{"headers", {{protocol::kChannelIdHeader, std::to_string(data_id)}}}});
  evaluate_("window.__HOST_INTERNALS__.invoke(" +
            protocol::to_json_text(std::string(protocol::kChannelFetchCommand)) + ", null, " +
            fetch_options + ").then((response) => " +
            run_callback_script(callback_id_, "{ message: response, index: " + index + " }") +
            ").catch(console.error)");
}

protocol::Answer fetch_channel_data(const protocol::HeaderMap& headers, ChannelDataStore& store) {
  const auto header = headers.get(protocol::kChannelIdHeader);
  const auto id = header && protocol::is_visible_ascii(*header)
                      ? protocol::parse_decimal_u32(*header)
                      : std::nullopt;
  if (!id) {
    return protocol::Answer::error(std::string(protocol::kMissingChannelIdText));
  }
  auto body = store.take(*id);
  if (!body) {
    return protocol::Answer::error(std::string(protocol::kDataNotFoundText));
  }
  return protocol::Answer::ok_body(std::move(*body));
}

bool handle_channel_command(protocol::Invocation& invocation) {
  // False makes admit send the command-not-found text, so the responder must stay untouched here.
  if (invocation.command != "fetch") {
    return false;
  }
  invocation.responder.respond(
      fetch_channel_data(invocation.request.headers, ChannelDataStore::process()));
  return true;
}

}  // namespace bridge
