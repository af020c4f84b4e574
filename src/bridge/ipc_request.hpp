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

inline constexpr std::string_view kBodyTooLargeText =
    "request body too large: the limit is 33554432 bytes (32 MiB)";

inline constexpr std::string_view kMethodNotAllowedText = "only POST and OPTIONS are allowed";
inline constexpr std::string_view kNoWebviewText = "failed to acquire webview reference";

// The command name of an `ipc` address: its path without the leading "/", query or fragment,
// percent-decoded, with ill-formed UTF-8 replaced by U+FFFD.
std::string command_name_of(std::string_view uri);

// A POST whose address and headers are parsed and whose body is still to be read.
struct CommandHead {
  enum class BodyKind { kRaw, kJson };
  CommandRequest command;  // everything but the body
  BodyKind body_kind = BodyKind::kRaw;
};

// Parses the address and headers of a POST to the `ipc` scheme, in the order the page's
// failures are reported. A failure carries the text the page receives with status 500.
support::Result<CommandHead> parse_command_head(std::string_view uri, HeaderMap headers);

// Adds the body to a parsed head: raw bytes as they are, JSON parsed (an empty body is {}).
support::Result<CommandRequest> complete_command(CommandHead head, RawBytes body);

// Both steps at once.
support::Result<CommandRequest> parse_command_request(IpcRequest request);

IpcReply preflight_reply();
IpcReply method_not_allowed_reply();
IpcReply failure_reply(std::string_view text);
IpcReply answer_reply(const Answer& answer);

}  // namespace bridge
