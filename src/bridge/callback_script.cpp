/*
 * Builds the script texts that carry answers, error messages and guarded code to a page. An
 * answer's body becomes JSON text, data_expression chooses between a plain literal and a
 * JSON.parse call, and run_callback_script puts the result into the callback call. Nothing is
 * evaluated here and no state is shared.
 */
#include "bridge/callback_script.hpp"

#include <nlohmann/json.hpp>

#include "protocol/names.hpp"

namespace bridge {

std::string data_expression(std::string text) {
  // Only long containers are wrapped: a text of exactly 10240 bytes, or a long string, comes back
  // as it is.
  if (text.size() <= kJsonParseThreshold || !(text.starts_with('{') || text.starts_with('['))) {
    return text;
  }
  std::string wrapped = "JSON.parse('";
  wrapped.reserve(text.size() + text.size() / 8 + 16);
  for (const char c : text) {
    switch (c) {
      // The script's string literal takes off one level of escaping, so JSON's own backslashes are
      // doubled: `\"` is written `\\"` and reaches JSON.parse as `\"` again.
      case '\\':
      case '\'':
        wrapped += '\\';
        wrapped += c;
        break;
      // Valid JSON has these only as whitespace; raw, they would end the script string.
      case '\n':
        wrapped += "\\n";
        break;
      case '\r':
        wrapped += "\\r";
        break;
      default:
        wrapped += c;
    }
  }
  wrapped += "')";
  if (wrapped.size() >= kMaxWrappedLength) {
    return text;
  }
  return wrapped;
}

std::string byte_array_text(const protocol::RawBytes& bytes) {
  std::string out = "[";
  out.reserve(bytes.size() * 4 + 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) {
      out += ',';
    }
    out += std::to_string(bytes[i]);
  }
  out += ']';
  return out;
}

std::string run_callback_script(std::uint32_t id, std::string_view data_expression) {
  std::string script = "window.__HOST_INTERNALS__.runCallback(";
  script += std::to_string(id);
  script += ", ";
  script += data_expression;
  script += ')';
  return script;
}

std::string answer_script(const protocol::Answer& answer, std::uint32_t success,
                          std::uint32_t error) {
  if (const auto* raw = std::get_if<protocol::RawBytes>(&answer.body)) {
    const std::uint32_t id = answer.kind == protocol::Answer::Kind::kOk ? success : error;
    return run_callback_script(id, data_expression(byte_array_text(*raw)));
  }
  const std::string& text = std::get<protocol::JsonText>(answer.body).text;
  // Ill-formed text would break the script, so it goes to the error callback even for a kOk
  // answer, replaced by the reader's message. The second parse only obtains that message.
  if (!nlohmann::json::accept(text)) {
    std::string message = "invalid JSON in the answer";
    try {
      const auto parsed = nlohmann::json::parse(text);
      static_cast<void>(parsed);
    } catch (const nlohmann::json::exception& failure) {
      message = failure.what();
    }
    return run_callback_script(error, protocol::to_json_text(message));
  }
  const std::uint32_t id = answer.kind == protocol::Answer::Kind::kOk ? success : error;
  return run_callback_script(id, data_expression(text));
}

std::string console_error_script(std::string_view message) {
  return "console.error(" + protocol::to_json_text(std::string(message)) + ")";
}

std::string document_script(std::string_view document_token, std::string_view script) {
  std::string guarded = "if(window.";
  guarded.reserve(script.size() + document_token.size() + 48);
  // The line break before the closing brace keeps a script ending in a `//` comment from
  // swallowing the brace.
  guarded.append(protocol::kDocumentTokenField)
      .append("===\"")
      .append(document_token)
      .append("\"){")
      .append(script)
      .append("\n}");
  return guarded;
}

}  // namespace bridge
