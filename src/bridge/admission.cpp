#include "bridge/admission.hpp"

#include <fnmatch.h>

#include <algorithm>
#include <mutex>

#include "protocol/names.hpp"
#include "protocol/texts.hpp"
#include "support/diagnostics.hpp"
#include "support/log_text.hpp"

namespace bridge {
namespace {

// Byte by byte, so the cut below can be counted in received bytes.
std::string escaped_bytes(std::string_view text) {
  return support::escape_for_log(text, support::LogEscape::kBytes).text;
}

// A received value as the log shows it: quoted, escaped, without the run's key, and cut after
// kLoggedValueBytes bytes with the full length said, so one request writes a short line, in
// little time, whatever it sends. The key is looked for in the escaped text, the one that is
// written: the hex digits of an escape followed by received text can spell it just as well as
// received text alone. Every occurrence that starts before the cut is replaced whole, so a key
// straddling the cut leaves no prefix of itself at the end. The marker and the escapes' backslash
// and quote are characters no key has, so no key can form across them.
std::string logged_value(std::string_view text, std::string_view run_key) {
  constexpr std::string_view kRedacted = "_redacted_";
  // Past the cut, enough text to finish a key that starts before it: each byte escapes to at
  // least one character.
  const std::size_t looked_at = std::min(text.size(), kLoggedValueBytes + run_key.size());
  const std::string escaped = escaped_bytes(text.substr(0, looked_at));
  const std::size_t cut = text.size() <= kLoggedValueBytes
                              ? escaped.size()
                              : escaped_bytes(text.substr(0, kLoggedValueBytes)).size();
  std::string shown;
  std::size_t at = 0;
  while (at < cut) {
    if (!run_key.empty() && std::string_view(escaped).substr(at, run_key.size()) == run_key) {
      shown += kRedacted;
      at += run_key.size();
    } else {
      shown += escaped[at];
      ++at;
    }
  }
  std::string out = "\"" + shown + "\"";
  if (at < escaped.size() || looked_at < text.size()) {
    out += " (cut; " + std::to_string(text.size()) + " bytes in all)";
  }
  return out;
}

}  // namespace

RequestOrigin classify_origin(const support::Url& origin, const support::Url& page_location) {
  // The program registers no schemes of its own for pages; only its asset scheme is local.
  const bool local =
      (origin.scheme() == protocol::kAssetScheme && origin.host() == protocol::kAssetHost) ||
      origin.same_origin(page_location);
  return RequestOrigin{local ? RequestOrigin::Kind::kLocal : RequestOrigin::Kind::kRemote, origin};
}

bool invoke_keys_equal(std::string_view received, std::string_view expected) {
  // Every byte of the expected key is looked at whatever the received text holds.
  std::size_t difference = received.size() ^ expected.size();
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const unsigned char theirs = i < received.size() ? static_cast<unsigned char>(received[i]) : 0;
    difference |= theirs ^ static_cast<unsigned char>(expected[i]);
  }
  return difference == 0;
}

bool context_matches(const catalogue::ExecutionContext& context, const RequestOrigin& origin) {
  using Kind = catalogue::ExecutionContext::Kind;
  if (context.kind == Kind::kLocal) {
    return origin.kind == RequestOrigin::Kind::kLocal;
  }
  return origin.kind == RequestOrigin::Kind::kRemote &&
         fnmatch(context.url_pattern.c_str(), origin.url.text().c_str(), 0) == 0;
}

bool any_label_matches(const std::vector<std::string>& patterns, std::string_view label) {
  const std::string text(label);
  return std::ranges::any_of(patterns, [&](const std::string& pattern) {
    return fnmatch(pattern.c_str(), text.c_str(), 0) == 0;
  });
}

std::optional<std::vector<catalogue::ResolvedCommand>> lookup_command(
    const catalogue::AccessAuthority& authority, const std::string& name,
    const protocol::WebviewLabels& labels, const RequestOrigin& origin) {
  if (const auto denied = authority.denied_commands.find(name);
      denied != authority.denied_commands.end() &&
      std::ranges::any_of(denied->second, [&](const catalogue::ResolvedCommand& entry) {
        return context_matches(entry.context, origin);
      })) {
    return std::nullopt;
  }
  const auto allowed = authority.allowed_commands.find(name);
  if (allowed == authority.allowed_commands.end()) {
    return std::nullopt;
  }
  std::vector<catalogue::ResolvedCommand> kept;
  for (const catalogue::ResolvedCommand& entry : allowed->second) {
    if (context_matches(entry.context, origin) &&
        (any_label_matches(entry.webviews, labels.webview) ||
         any_label_matches(entry.windows, labels.window))) {
      kept.push_back(entry);
    }
  }
  if (kept.empty()) {
    return std::nullopt;
  }
  return kept;
}

std::string wrong_key_line(std::string_view cmd, std::string_view received_key,
                           std::string_view run_key) {
  return support::diagnostic_line("dropped the command request " + logged_value(cmd, run_key) +
                                  ": its invoke key did not match (received " +
                                  logged_value(received_key, run_key) + ")");
}

AdmissionVerdict judge(const AdmissionRules& rules, const std::string& cmd,
                       std::string_view invoke_key, const support::Url& origin_url,
                       const protocol::WebviewLabels& labels) {
  if (!invoke_keys_equal(invoke_key, rules.invoke_key)) {
    return {};  // dropped
  }
  const RequestOrigin origin = classify_origin(origin_url, rules.page_location);
  AdmissionVerdict verdict;
  bool has_app_manifest = false;
  {
    const std::lock_guard guard(rules.authority->lock);
    verdict.access = lookup_command(*rules.authority, cmd, labels, origin);
    has_app_manifest = rules.authority->has_app_manifest;
  }
  verdict.name = protocol::split_command_name(cmd);
  const protocol::CommandName& name = verdict.name;
  if ((name.is_group || has_app_manifest) && cmd != protocol::kChannelFetchCommand &&
      !verdict.access) {
    verdict.outcome = AdmissionOutcome::kRefused;
  } else if (!name.is_group) {
    // The application registers no commands of its own.
    verdict.outcome = AdmissionOutcome::kCommandNotFound;
  } else if (verdict.group = rules.groups ? rules.groups->find(name.group) : nullptr;
             !verdict.group) {
    verdict.outcome = AdmissionOutcome::kGroupNotFound;
  } else {
    verdict.outcome = AdmissionOutcome::kDispatched;
  }
  return verdict;
}

AdmissionOutcome admit(const AdmissionRules& rules, JudgedCommand command,
                       protocol::WebviewLabels labels, protocol::Responder responder) {
  AdmissionVerdict& verdict = command.verdict;
  protocol::CommandRequest& request = command.request;
  switch (verdict.outcome) {
    case AdmissionOutcome::kDropped:
      if (rules.log_line) {
        rules.log_line(wrong_key_line(request.cmd, request.invoke_key, rules.invoke_key));
      }
      return verdict.outcome;
    case AdmissionOutcome::kRefused:
      responder.respond(protocol::Answer::error(protocol::refused_text(request.cmd)));
      return verdict.outcome;
    case AdmissionOutcome::kCommandNotFound:
      responder.respond(protocol::Answer::error(protocol::command_not_found_text(request.cmd)));
      return verdict.outcome;
    case AdmissionOutcome::kGroupNotFound:
      responder.respond(
          protocol::Answer::error(protocol::group_not_found_text(verdict.name.group)));
      return verdict.outcome;
    case AdmissionOutcome::kDispatched:
      break;
  }
  const protocol::CommandGroup* group = verdict.group;
  protocol::Invocation invocation{
      verdict.name.command, std::move(request), std::move(labels),
      std::move(verdict.access).value_or(std::vector<catalogue::ResolvedCommand>{}),
      std::move(responder)};
  if (!group->handle || !group->handle(invocation)) {
    invocation.responder.respond(
        protocol::Answer::error(protocol::command_not_found_text(verdict.name.command)));
    return AdmissionOutcome::kCommandNotFound;
  }
  return AdmissionOutcome::kDispatched;
}

}  // namespace bridge
