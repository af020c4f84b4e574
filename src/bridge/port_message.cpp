#include "bridge/port_message.hpp"

#include <algorithm>
#include <limits>

#include "bridge/page_json.hpp"
#include "protocol/command.hpp"
#include "protocol/names.hpp"
#include "protocol/texts.hpp"

namespace bridge {
namespace {

using Json = nlohmann::json;

support::Result<const Json*> required(const Json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end()) {
    return support::fail(protocol::missing_field_text(name));
  }
  return &*found;
}

support::Result<std::string> required_string(const Json& object, const char* name) {
  auto value = required(object, name);
  if (!value) {
    return std::unexpected(value.error());
  }
  if (!(*value)->is_string()) {
    return support::fail(protocol::not_string_field_text(name));
  }
  return (*value)->get<std::string>();
}

support::Result<std::uint32_t> required_u32(const Json& object, const char* name) {
  auto value = required(object, name);
  if (!value) {
    return std::unexpected(value.error());
  }
  if (!(*value)->is_number_unsigned() ||
      (*value)->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
    return support::fail(protocol::not_u32_field_text(name));
  }
  return static_cast<std::uint32_t>((*value)->get<std::uint64_t>());
}

// The token when `object` has one of the right form, else empty: what a page sends in its place
// is never copied, whatever its length.
std::string document_token_of(const Json& object) {
  const auto found = object.find(protocol::kDocumentTokenField);
  if (found == object.end() || !found->is_string()) return {};
  const std::string& token = found->get_ref<const std::string&>();
  const bool well_formed =
      token.size() == protocol::kDocumentTokenLength && std::ranges::all_of(token, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
      });
  return well_formed ? token : std::string{};
}

support::Result<void> read_options(const Json& options, ParsedPortMessage& message) {
  if (options.is_null()) {
    return {};
  }
  if (!options.is_object()) {
    return support::fail(std::string(protocol::kBadOptionsText));
  }
  if (const auto blocked = options.find("customProtocolIpcBlocked"); blocked != options.end()) {
    if (!blocked->is_boolean()) {
      return support::fail(std::string(protocol::kBadBlockedFlagText));
    }
    message.custom_protocol_ipc_blocked = blocked->get<bool>();
  }
  const auto headers = options.find("headers");
  if (headers == options.end() || headers->is_null()) {
    return {};
  }
  if (!headers->is_object()) {
    return support::fail(std::string(protocol::kBadHeadersText));
  }
  for (const auto& [name, value] : headers->items()) {
    if (!value.is_string() || !protocol::is_header_name(name) ||
        !protocol::is_header_value(value.get_ref<const std::string&>())) {
      const std::string shown =
          value.is_string() ? value.get<std::string>() : protocol::to_json_text(value);
      return support::fail(protocol::invalid_header_text(name, shown));
    }
    message.headers.add(name, value.get_ref<const std::string&>());
  }
  return {};
}

}  // namespace

support::Result<ParsedPortMessage> parse_port_message(
    std::string_view text, const std::function<bool(const ParsedPortMessage&)>& reads_payload) {
  if (text.size() > protocol::kMaxCommandBytes) {
    return support::fail(std::string(protocol::kMessageTooLargeText));
  }
  // Everything is checked; of the members only the options are built now, the payload later
  // and only if it is read.
  auto parsed = read_page_json(text, JsonBuild::kMembers,
                               [](std::string_view member) { return member == "options"; });
  if (!parsed) {
    return std::unexpected(parsed.error());
  }
  Json& root = *parsed;
  if (!root.is_object()) {
    return support::fail(std::string(protocol::kNotMessageObjectText));
  }
  ParsedPortMessage message;
  message.document_token = document_token_of(root);
  if (!root.contains("cmd") && !message.document_token.empty()) {
    if (auto key = required_string(root, protocol::kInvokeKeyField.data())) {
      message.kind = ParsedPortMessage::Kind::kDocumentStart;
      message.invoke_key = std::move(*key);
      return message;
    }
  }
  auto cmd = required_string(root, "cmd");
  if (!cmd) {
    return std::unexpected(cmd.error());
  }
  message.cmd = std::move(*cmd);
  auto callback = required_u32(root, "callback");
  if (!callback) {
    return std::unexpected(callback.error());
  }
  message.callback = *callback;
  auto error = required_u32(root, "error");
  if (!error) {
    return std::unexpected(error.error());
  }
  message.error = *error;
  auto payload = required(root, "payload");
  if (!payload) {
    return std::unexpected(payload.error());
  }
  if (const auto options = root.find("options"); options != root.end()) {
    if (auto read = read_options(*options, message); !read) {
      return std::unexpected(read.error());
    }
  }
  auto key = required_string(root, protocol::kInvokeKeyField.data());
  if (!key) {
    return std::unexpected(key.error());
  }
  message.invoke_key = std::move(*key);
  if (!(*payload)->is_structured()) {
    message.payload = std::move(root["payload"]);
  } else if (!reads_payload || reads_payload(message)) {
    auto payload_read = read_page_json(text, JsonBuild::kMembers,
                                       [](std::string_view member) { return member == "payload"; });
    if (!payload_read) {
      return std::unexpected(payload_read.error());
    }
    message.payload = std::move((*payload_read)["payload"]);
  } else {
    message.payload = nullptr;
  }
  return message;
}

std::string keyed_message_ending(std::string_view invoke_key) {
  std::string ending = "\"";
  ending.append(protocol::kInvokeKeyField).append("\":\"").append(invoke_key).append("\"}");
  return ending;
}

}  // namespace bridge
