#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/command.hpp"
#include "bridge/http_fields.hpp"
#include "support/error.hpp"

namespace bridge {

// A request to the `ipc` scheme as the web view hands it over.
struct IpcRequest {
  std::string method;
  std::string uri;  // "ipc://localhost/<percent-encoded command name>"
  HeaderMap headers;
  RawBytes body;
};

// A reply to an `ipc` request.
struct IpcReply {
  unsigned status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  RawBytes body;

  std::string_view header(std::string_view name) const;
};

inline constexpr std::string_view kOctetStream = "application/octet-stream";
inline constexpr std::string_view kJson = "application/json";
inline constexpr std::string_view kTextPlain = "text/plain";

inline constexpr std::string_view kMethodNotAllowedText = "only POST and OPTIONS are allowed";
inline constexpr std::string_view kNoWebviewText = "failed to acquire webview reference";

// The command name of an `ipc` address: its path without the leading "/", query or fragment,
// percent-decoded, with ill-formed UTF-8 replaced by U+FFFD.
std::string command_name_of(std::string_view uri);

// Parses a POST to the `ipc` scheme into a command request. A failure carries the text the
// page receives with status 500.
support::Result<CommandRequest> parse_command_request(const IpcRequest& request);

IpcReply preflight_reply();
IpcReply method_not_allowed_reply();
IpcReply failure_reply(std::string_view text);
IpcReply answer_reply(const Answer& answer);

}  // namespace bridge
