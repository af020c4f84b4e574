#include "bridge/port_message.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include "bridge/page_json.hpp"
#include "protocol/command.hpp"
#include "protocol/names.hpp"
#include "protocol/texts.hpp"

namespace bridge {
namespace {

using Json = nlohmann::json;

// The pointer refers into the object and is good only while that member stays in place. A member
// holding null counts as present.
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

// 4294967295 passes; 4294967296, -1 and 1.0 fail. The type is tested first, so the 64-bit read
// sees only unsigned integers.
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
bool is_document_token(std::string_view token) {
  return token.size() == protocol::kDocumentTokenLength && std::ranges::all_of(token, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::string document_token_of(const Json& object) {
  const auto found = object.find(protocol::kDocumentTokenField);
  if (found == object.end() || !found->is_string()) return {};
  const std::string& token = found->get_ref<const std::string&>();
  return is_document_token(token) ? token : std::string{};
}

// Collects the options of a message already checked by OptionsCheck.
void read_options(const Json& options, ParsedPortMessage& message) {
  if (!options.is_object()) return;
  if (const auto blocked = options.find("customProtocolIpcBlocked");
      blocked != options.end() && blocked->is_boolean()) {
    message.custom_protocol_ipc_blocked = blocked->get<bool>();
  }
  const auto headers = options.find("headers");
  if (headers == options.end() || !headers->is_object()) return;
  for (const auto& [name, value] : headers->items()) {
    if (value.is_string()) message.headers.add(name, value.get_ref<const std::string&>());
  }
}

// Checks a message's options as the reader goes, building nothing of them: a page can make
// them a tree of a million values, and only a message that admission hands on needs them. The
// last `options` member counts, and in it the first fault in the text's order; every
// occurrence of a member within it is checked.
class OptionsCheck final : public nlohmann::json_sax<Json> {
 public:
  const std::optional<std::string>& failure() const { return failure_; }

  bool null() override { return scalar(Json(nullptr)); }
  bool boolean(bool value) override { return scalar(Json(value)); }
  bool number_integer(number_integer_t value) override { return scalar(Json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return scalar(Json(value)); }
  bool number_float(number_float_t value, const string_t&) override { return scalar(Json(value)); }
  bool string(string_t& value) override {
    if (in_headers()) {
      if (!protocol::is_header_name(header_name_) || !protocol::is_header_value(value)) {
        fail(protocol::invalid_header_text(header_name_, value));
      }
      return true;
    }
    return scalar(Json(nullptr), /*is_string=*/true);
  }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return open(Json::value_t::object); }
  bool start_array(std::size_t) override { return open(Json::value_t::array); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& name) override {
    if (depth_ == 1) {
      in_options_ = name == "options";
      if (in_options_) failure_.reset();
    } else if (depth_ == 2 && options_object_) {
      options_member_ = name;
    } else if (in_headers()) {
      header_name_ = name;
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  bool in_options_value() const { return depth_ == 1 && in_options_; }
  bool in_options_member(std::string_view name) const {
    return depth_ == 2 && options_object_ && options_member_ == name;
  }
  bool in_headers() const { return depth_ == 3 && headers_object_; }

  void fail(std::string text) {
    if (!failure_) failure_ = std::move(text);
  }

  // A value other than an array or object; a string outside the headers is never shown.
  bool scalar(const Json& value, bool is_string = false) {
    if (in_options_value()) {
      if (!value.is_null() || is_string) fail(std::string(protocol::kBadOptionsText));
    } else if (in_options_member("customProtocolIpcBlocked")) {
      if (!value.is_boolean() || is_string) fail(std::string(protocol::kBadBlockedFlagText));
    } else if (in_options_member("headers")) {
      if (!value.is_null() || is_string) fail(std::string(protocol::kBadHeadersText));
    } else if (in_headers()) {
      fail(protocol::invalid_header_text(header_name_, protocol::to_json_text(value)));
    }
    return true;
  }

  bool open(Json::value_t type) {
    const bool object = type == Json::value_t::object;
    if (in_options_value()) {
      options_object_ = object;
      if (!object) fail(std::string(protocol::kBadOptionsText));
    } else if (in_options_member("customProtocolIpcBlocked")) {
      fail(std::string(protocol::kBadBlockedFlagText));
    } else if (in_options_member("headers")) {
      headers_object_ = object;
      if (!object) fail(std::string(protocol::kBadHeadersText));
    } else if (in_headers()) {
      // Shown by its kind alone: writing it out would mean building it.
      fail(protocol::invalid_header_text(header_name_, object ? "{...}" : "[...]"));
    }
    ++depth_;
    return true;
  }

  bool close() {
    --depth_;
    if (depth_ == 2) headers_object_ = false;
    if (depth_ == 1) options_object_ = headers_object_ = false;
    return true;
  }

  std::size_t depth_ = 0;        // containers open around the next value
  bool in_options_ = false;      // the root member being read is `options`
  bool options_object_ = false;  // and it is an object, being read
  bool headers_object_ = false;  // and its `headers` member is an object, being read
  std::string options_member_;
  std::string header_name_;
  std::optional<std::string> failure_;
};

// The first fault of the options in `text`, JSON already read whole without a fault.
std::optional<std::string> options_fault(std::string_view text) {
  OptionsCheck check;
  Json::sax_parse(text, &check);
  return check.failure();
}

bool is_message_member(std::string_view name) {
  return name == "cmd" || name == "callback" || name == "error" || name == "payload" ||
         name == "options" || name == protocol::kInvokeKeyField ||
         name == protocol::kDocumentTokenField;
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
    std::string_view text, const std::function<bool(const ParsedPortMessage&)>& handed_on) {
  if (text.size() > protocol::kMaxCommandBytes) {
    return support::fail(std::string(protocol::kMessageTooLargeText));
  }
  // Everything is checked; of the members only the scalars the message reads are built now,
  // the options and the payload later and only if admission hands the message on.
  auto parsed = read_page_json(text, JsonBuild::kMembers, [](std::string_view member) {
    return is_message_member(member) ? MemberBuild::kShape : MemberBuild::kSkip;
  });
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
  const auto options = root.find("options");
  const bool has_options = options != root.end() && !options->is_null();
  if (has_options) {
    if (auto fault = options_fault(text)) {
      return support::fail(std::move(*fault));
    }
  }
  auto key = required_string(root, protocol::kInvokeKeyField.data());
  if (!key) {
    return std::unexpected(key.error());
  }
  message.invoke_key = std::move(*key);
  const bool payload_structured = (*payload)->is_structured();
  if (!payload_structured) {
    message.payload = std::move(root["payload"]);
  }
  if (handed_on && !handed_on(message)) {
    return message;  // no headers, no flag, a structured payload as null
  }
  if (has_options || payload_structured) {
    auto members = read_page_json(text, JsonBuild::kMembers, [&](std::string_view member) {
      return (member == "options" && has_options) || (member == "payload" && payload_structured)
                 ? MemberBuild::kWhole
                 : MemberBuild::kSkip;
    });
    if (!members) {
      return std::unexpected(members.error());
    }
    if (has_options) read_options((*members)["options"], message);
    if (payload_structured) message.payload = std::move((*members)["payload"]);
  }
  return message;
}

// The key goes in without JSON escaping, which suits Z85 text, as its alphabet has no quote or
// backslash. The ending fits only a message with the key as last member and no spaces around it.
std::string keyed_message_ending(std::string_view invoke_key) {
  std::string ending = "\"";
  ending.append(protocol::kInvokeKeyField).append("\":\"").append(invoke_key).append("\"}");
  return ending;
}

std::optional<CallbackIds> keyed_message_callbacks(std::string_view ending,
                                                   std::string_view keyed_ending) {
  // Read backwards: `,"callback":N,"error":M,"<token field>":"<token>",` then the key's member
  // and the closing brace.
  std::string_view rest = ending;
  if (!drop_suffix(rest, keyed_ending) || !drop_suffix(rest, "\",")) return std::nullopt;
  if (rest.size() < protocol::kDocumentTokenLength) return std::nullopt;
  const std::string_view token = rest.substr(rest.size() - protocol::kDocumentTokenLength);
  if (!is_document_token(token)) return std::nullopt;
  rest.remove_suffix(token.size());
  std::string token_member = ",\"";
  token_member.append(protocol::kDocumentTokenField).append("\":\"");
  if (!drop_suffix(rest, token_member)) return std::nullopt;
  const std::optional<std::uint32_t> error = drop_u32(rest);
  if (!error || !drop_suffix(rest, R"(,"error":)")) return std::nullopt;
  const std::optional<std::uint32_t> success = drop_u32(rest);
  if (!success || !drop_suffix(rest, R"("callback":)")) return std::nullopt;
  if (!rest.ends_with(',') && !rest.ends_with('{')) return std::nullopt;
  return CallbackIds{.success = *success, .error = *error, .document_token = std::string(token)};
}

}  // namespace bridge
