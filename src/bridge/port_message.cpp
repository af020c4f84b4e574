#include "bridge/port_message.hpp"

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

// Takes `suffix` off the end of `text`; false when it does not end so.
bool drop_suffix(std::string_view& text, std::string_view suffix) {
  if (!text.ends_with(suffix)) return false;
  text.remove_suffix(suffix.size());
  return true;
}

// Takes a decimal u32 as JSON writes it (no sign, no leading zero) off the end of `text`.
std::optional<std::uint32_t> drop_u32(std::string_view& text) {
  std::size_t digits = 0;
  while (digits < text.size() && digits <= 10 && text[text.size() - 1 - digits] >= '0' &&
         text[text.size() - 1 - digits] <= '9') {
    ++digits;
  }
  if (digits == 0 || digits > 10) return std::nullopt;
  const std::string_view number = text.substr(text.size() - digits);
  if (number.size() > 1 && number.front() == '0') return std::nullopt;
  std::uint64_t value = 0;
  for (const char digit : number) value = value * 10 + static_cast<std::uint64_t>(digit - '0');
  if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  text.remove_suffix(digits);
  return static_cast<std::uint32_t>(value);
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

std::optional<CallbackIds> keyed_message_callbacks(std::string_view ending,
                                                   std::string_view keyed_ending) {
  // Read backwards: `,"callback":N,"error":M,` then the key's member and the closing brace.
  std::string_view rest = ending;
  if (!drop_suffix(rest, keyed_ending) || !drop_suffix(rest, ",")) return std::nullopt;
  const std::optional<std::uint32_t> error = drop_u32(rest);
  if (!error || !drop_suffix(rest, R"(,"error":)")) return std::nullopt;
  const std::optional<std::uint32_t> success = drop_u32(rest);
  if (!success || !drop_suffix(rest, R"("callback":)")) return std::nullopt;
  if (!rest.ends_with(',') && !rest.ends_with('{')) return std::nullopt;
  return CallbackIds{.success = *success, .error = *error};
}

}  // namespace bridge
