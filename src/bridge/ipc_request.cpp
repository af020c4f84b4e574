/*
 * Turns a page's command request into a CommandRequest and builds the HTTP replies to it. The work
 * has two stages: parse_command_head reads the address and headers and settles how the body is to
 * be read, then complete_command takes that head with the body bytes and fills in the rest.
 * Failures come back as texts that failure_reply can send. The only state kept between requests is
 * the OriginCache a caller may pass in.
 */
#include "bridge/ipc_request.hpp"

#include "bridge/page_json.hpp"
#include "protocol/names.hpp"
#include "protocol/texts.hpp"
#include "support/media_type.hpp"
#include "support/utf8.hpp"

namespace bridge {
namespace {

// Gives -1 for a character that isn't a hex digit; percent_decode tests for it before combining
// the two values.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%XX" becomes the byte; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must be there, so a final `%4` is kept as it is. `%41` gives 4 * 16 + 1 = 65,
    // `A`. Decoded bytes are not looked at again: `%2541` gives `%41`.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

support::Result<std::string_view> text_header(const protocol::HeaderMap& headers,
                                              std::string_view name,
                                              const protocol::HeaderTexts& texts) {
  const auto value = headers.get(name);
  if (!value) {
    return support::fail(std::string(texts.missing));
  }
  if (!protocol::is_visible_ascii(*value)) {
    return support::fail(std::string(texts.not_text));
  }
  return *value;
}

support::Result<std::uint32_t> callback_header(const protocol::HeaderMap& headers,
                                               std::string_view name,
                                               const protocol::HeaderTexts& texts) {
  auto text = text_header(headers, name, texts);
  if (!text) {
    return std::unexpected(text.error());
  }
  const auto id = protocol::parse_decimal_u32(*text);
  if (!id) {
    return support::fail(std::string(texts.not_number));
  }
  return *id;
}

// Each reply maker below ends here. Without the expose header, a page of another origin could not
// read kResponseHeader from script, and so could not tell "ok" from "error".
protocol::Response with_cors(protocol::Response reply) {
  reply.headers.emplace_back("Access-Control-Allow-Origin", "*");
  reply.headers.emplace_back("Access-Control-Expose-Headers",
                             std::string(protocol::kResponseHeader));
  return reply;
}

protocol::RawBytes bytes_of(std::string_view text) {
  return protocol::RawBytes(text.begin(), text.end());
}

}  // namespace

std::string command_name_of(std::string_view uri) {
  std::string_view rest = uri;
  if (const std::size_t colon = rest.find(':'); colon != std::string_view::npos) {
    rest.remove_prefix(colon + 1);
  }
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const std::size_t path_start = rest.find_first_of("/?#");
    rest.remove_prefix(path_start == std::string_view::npos ? rest.size() : path_start);
  }
  // Cut before decoding, so that an encoded `%3F` or `%23` stays part of the name.
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.starts_with('/')) {
    rest.remove_prefix(1);
  }
  return support::utf8_lossy(percent_decode(rest));
}

support::Result<support::Url> OriginCache::parse(std::string_view text) {
  // Testing url_ first keeps an empty text from matching the empty text_ of a cache that has
  // parsed nothing yet.
  if (url_ && text == text_) return *url_;
  auto parsed = support::Url::parse(text);
  if (parsed) {
    text_ = text;
    url_ = *parsed;
  }
  return parsed;
}

support::Result<CommandHead> parse_command_head(std::string_view uri, protocol::HeaderMap headers,
                                                OriginCache* origins) {
  CommandHead head;
  protocol::CommandRequest& command = head.command;
  command.cmd = command_name_of(uri);

  std::string content_type(protocol::kOctetStream);
  std::string essence(protocol::kOctetStream);
  // A missing Content-Type, or one that isn't visible ASCII, leaves the octet-stream default and
  // so a raw body; only a readable value that doesn't parse fails.
  if (const auto header = headers.get("Content-Type");
      header && protocol::is_visible_ascii(*header)) {
    auto media = support::parse_media_type(*header);
    if (!media) {
      return support::fail(std::string(protocol::kUnknownContentTypeText));
    }
    // The whole header is kept for the failure text, while the essence, without parameters such as
    // a charset, picks the body kind.
    content_type = *header;
    essence = media->essence();
  }

  auto key = text_header(headers, protocol::kInvokeKeyHeader, protocol::kInvokeKeyTexts);
  if (!key) {
    return std::unexpected(key.error());
  }
  command.invoke_key = *key;

  auto origin_text = text_header(headers, "Origin", protocol::kOriginTexts);
  if (!origin_text) {
    return std::unexpected(origin_text.error());
  }
  auto origin = origins ? origins->parse(*origin_text) : support::Url::parse(*origin_text);
  if (!origin) {
    return support::fail(std::string(protocol::kOriginNotUrlText));
  }
  command.origin = std::move(*origin);

  auto callback = callback_header(headers, protocol::kCallbackHeader, protocol::kCallbackTexts);
  if (!callback) {
    return std::unexpected(callback.error());
  }
  command.callback = *callback;
  auto error = callback_header(headers, protocol::kErrorHeader, protocol::kErrorTexts);
  if (!error) {
    return std::unexpected(error.error());
  }
  command.error = *error;

  // An unsupported type is reported only here, after the key, origin and callback headers, so a
  // fault in one of those is what the page hears of first.
  if (essence == protocol::kOctetStream) {
    head.body_kind = CommandHead::BodyKind::kRaw;
  } else if (essence == protocol::kJson) {
    head.body_kind = CommandHead::BodyKind::kJson;
  } else {
    return support::fail(protocol::content_type_not_implemented_text(content_type));
  }
  // Moved last, because the lookups above read from `headers`.
  command.headers = std::move(headers);
  return head;
}

support::Result<protocol::CommandRequest> complete_command(CommandHead head,
                                                           protocol::RawBytes body,
                                                           JsonBuild build) {
  protocol::CommandRequest& command = head.command;
  // Checked before any JSON is read; a body of exactly kMaxCommandBytes passes.
  if (body.size() > protocol::kMaxCommandBytes) {
    return support::fail(std::string(protocol::kBodyTooLargeText));
  }
  if (head.body_kind == CommandHead::BodyKind::kRaw) {
    command.body = std::move(body);
  } else if (body.empty()) {
    command.body = nlohmann::json::object();
  } else {
    auto parsed = read_page_json(
        std::string_view(reinterpret_cast<const char*>(body.data()), body.size()), build);
    if (!parsed) {
      return std::unexpected(parsed.error());
    }
    protocol::RawBytes().swap(body);  // the text goes before the command is handed on
    command.body = std::move(*parsed);
  }
  // `command` is a reference into `head`, so without the move the body and headers would be
  // copied.
  return std::move(command);
}

protocol::Response preflight_reply() {
  return with_cors(protocol::Response{200, {{"Access-Control-Allow-Headers", "*"}}, {}});
}

protocol::Response method_not_allowed_reply() {
  return with_cors(protocol::Response{405,
                                      {{"Content-Type", std::string(protocol::kTextPlain)}},
                                      bytes_of(protocol::kMethodNotAllowedText)});
}

protocol::Response failure_reply(std::string_view text) {
  return with_cors(protocol::Response{
      500, {{"Content-Type", std::string(protocol::kTextPlain)}}, bytes_of(text)});
}

// A command that fails still gets status 200, with "error" in kResponseHeader; status 500 is what
// failure_reply uses.
protocol::Response answer_reply(const protocol::Answer& answer) {
  const bool ok = answer.kind == protocol::Answer::Kind::kOk;
  protocol::Response reply{
      200, {{std::string(protocol::kResponseHeader), ok ? "ok" : "error"}}, {}};
  if (const auto* raw = std::get_if<protocol::RawBytes>(&answer.body)) {
    reply.headers.emplace_back("Content-Type", std::string(protocol::kOctetStream));
    reply.body = *raw;
  } else {
    reply.headers.emplace_back("Content-Type", std::string(protocol::kJson));
    reply.body = bytes_of(std::get<protocol::JsonText>(answer.body).text);
  }
  return with_cors(std::move(reply));
}

}  // namespace bridge
