#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/page_json.hpp"
#include "protocol/command.hpp"
#include "protocol/http_fields.hpp"
#include "protocol/response.hpp"
#include "support/error.hpp"
#include "support/url.hpp"

namespace bridge {

// The command name of an `ipc` address: its path without the leading "/", query or fragment,
// percent-decoded, with ill-formed UTF-8 replaced by U+FFFD.
std::string command_name_of(std::string_view uri);

// A POST whose address and headers are parsed and whose body is still to be read.
struct CommandHead {
  enum class BodyKind { kRaw, kJson };
  protocol::CommandRequest command;  // everything but the body
  BodyKind body_kind = BodyKind::kRaw;
};

// Parses Origin headers, keeping the last one that parsed: a page sends the same header with
// every command, and parsing it is a good part of what reading a head costs. A text that does
// not parse is parsed again each time and replaces nothing. One thread's own.
class OriginCache {
 public:
  support::Result<support::Url> parse(std::string_view text);

 private:
  std::string text_;
  std::optional<support::Url> url_;
};

// Parses the address and headers of a POST to the `ipc` scheme, in the order the page's
// failures are reported; the origin through `origins` when given. A failure carries the text the
// page receives with status 500.
support::Result<CommandHead> parse_command_head(std::string_view uri, protocol::HeaderMap headers,
                                                OriginCache* origins = nullptr);

// Adds the body to a parsed head: raw bytes as they are, JSON read as `build` says (an empty
// body is {}; a JSON body that is only checked leaves the command's body null).
support::Result<protocol::CommandRequest> complete_command(CommandHead head,
                                                           protocol::RawBytes body,
                                                           JsonBuild build = JsonBuild::kWhole);

protocol::Response preflight_reply();
protocol::Response method_not_allowed_reply();
protocol::Response failure_reply(std::string_view text);
protocol::Response answer_reply(const protocol::Answer& answer);

}  // namespace bridge
