#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/command.hpp"
#include "protocol/command_name.hpp"
#include "protocol/group.hpp"
#include "protocol/labels.hpp"
#include "records/catalogue.hpp"
#include "support/url.hpp"

namespace bridge {

// Where a request comes from: the host's own pages and the service's own origin are local.
struct RequestOrigin {
  enum class Kind { kLocal, kRemote };
  Kind kind = Kind::kRemote;
  support::Url url;
};

RequestOrigin classify_origin(const support::Url& origin, const support::Url& page_location);

// Exact equality in a time that does not depend on where the texts differ.
bool invoke_keys_equal(std::string_view received, std::string_view expected);

bool context_matches(const catalogue::ExecutionContext& context, const RequestOrigin& origin);

// True when a glob pattern (fnmatch) matches the whole label.
bool any_label_matches(const std::vector<std::string>& patterns, std::string_view label);

// The grants that let the command run for these labels and this origin; none when a denial
// applies or nothing is granted.
std::optional<std::vector<catalogue::ResolvedCommand>> lookup_command(
    const catalogue::AccessAuthority& authority, const std::string& name,
    const protocol::WebviewLabels& labels, const RequestOrigin& origin);

// Everything admission reads; fixed for the run.
struct AdmissionRules {
  const catalogue::AccessAuthority* authority = nullptr;
  std::string invoke_key;
  support::Url page_location;
  const protocol::GroupRegistry* groups = nullptr;
  // Takes one line for standard error.
  std::function<void(std::string_view)> log_line;
};

enum class AdmissionOutcome {
  kDropped,
  kRefused,
  kGroupNotFound,
  kCommandNotFound,
  kDispatched,
};

// What admission does with a request, decided from its name, key, origin and labels alone:
// its arguments play no part, so whether they are read at all can be known before they are.
struct AdmissionVerdict {
  AdmissionOutcome outcome = AdmissionOutcome::kDropped;
  // The name split into group and command; empty for a dropped request.
  protocol::CommandName name;
  // For a dispatched command: the group that implements it, and the grants that let it run
  // (none for the channel fetch).
  const protocol::CommandGroup* group = nullptr;
  std::optional<std::vector<catalogue::ResolvedCommand>> access;
};
AdmissionVerdict judge(const AdmissionRules& rules, const std::string& cmd,
                       std::string_view invoke_key, const support::Url& origin,
                       const protocol::WebviewLabels& labels);

// A request and judge's verdict on it, worked out once, before its arguments were read.
struct JudgedCommand {
  protocol::CommandRequest request;
  AdmissionVerdict verdict;
};

// Admits one request as its verdict says: drops it (wrong key, no answer), refuses it, answers
// "not found", or hands it to the group that implements it.
AdmissionOutcome admit(const AdmissionRules& rules, JudgedCommand command,
                       protocol::WebviewLabels labels, protocol::Responder responder);

// How many bytes of each received value the wrong-key line shows.
inline constexpr std::size_t kLoggedValueBytes = 200;

// The standard-error line for a request with a wrong key. It never contains `run_key` (a Z85
// text), control characters in the received texts are escaped, and each is cut after
// kLoggedValueBytes.
std::string wrong_key_line(std::string_view cmd, std::string_view received_key,
                           std::string_view run_key);

}  // namespace bridge
