#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "protocol/http_fields.hpp"
#include "protocol/labels.hpp"
#include "records/catalogue.hpp"
#include "support/url.hpp"

namespace protocol {

using RawBytes = std::vector<std::uint8_t>;

// The most bytes one command may take on either carrier (an `ipc` request body, a message-port
// text). Command arguments are small; this leaves room for files and images passed as bytes
// while bounding what one request makes the main process hold.
inline constexpr std::size_t kMaxCommandBytes = std::size_t{32} << 20;

// A command's arguments: parsed JSON, or bytes passed through untouched.
using RequestBody = std::variant<nlohmann::json, RawBytes>;

// One command as it reaches admission, whichever carrier brought it.
struct CommandRequest {
  std::string cmd;
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  support::Url origin;
  RequestBody body;
  HeaderMap headers;
  std::string invoke_key;
};

// JSON as text, kept as produced so it can travel to the page without a second encoding.
struct JsonText {
  std::string text;
  friend bool operator==(const JsonText&, const JsonText&) = default;
};

using AnswerBody = std::variant<JsonText, RawBytes>;

// JSON text of a value; text that is not valid UTF-8 is written with U+FFFD.
std::string to_json_text(const nlohmann::json& value);

// What a command (or admission, refusing it) answers.
struct Answer {
  enum class Kind { kOk, kError };
  Kind kind = Kind::kOk;
  AnswerBody body;  // an error always carries JSON

  static Answer ok(const nlohmann::json& value) {
    return {Kind::kOk, JsonText{to_json_text(value)}};
  }
  static Answer ok_raw(RawBytes bytes) { return {Kind::kOk, std::move(bytes)}; }
  static Answer ok_body(AnswerBody body) { return {Kind::kOk, std::move(body)}; }
  static Answer error(const nlohmann::json& value) {
    return {Kind::kError, JsonText{to_json_text(value)}};
  }

  friend bool operator==(const Answer&, const Answer&) = default;
};

// Delivers at most one answer to the page over the carrier that brought the request. A
// responder dropped without answering sends nothing.
class Responder {
 public:
  using Send = std::function<void(Answer)>;

  Responder() = default;
  explicit Responder(Send send) : send_(std::move(send)) {}
  Responder(Responder&& other) noexcept : send_(std::exchange(other.send_, nullptr)) {}
  Responder& operator=(Responder&& other) noexcept {
    send_ = std::exchange(other.send_, nullptr);
    return *this;
  }

  void respond(Answer answer) {
    if (auto send = std::exchange(send_, nullptr)) {
      send(std::move(answer));
    }
  }

 private:
  Send send_;
};

// An admitted group command, handed to the group that registered it.
struct Invocation {
  std::string command;  // the part of the name after "|"
  CommandRequest request;
  WebviewLabels labels;
  // The grants that admitted the command (empty for the channel fetch).
  std::vector<catalogue::ResolvedCommand> access;
  Responder responder;
};

}  // namespace protocol
