/*
 * Carries commands from two page transports, the `ipc` scheme and the message port, to one
 * admission path and brings the answers back. An ipc request passes through `start_ipc_request`,
 * `complete_ipc_command` and `admit_ipc_command`; a port text through `read_port_message` and
 * `admit_port_message`. On both, `judge` gives its verdict before the arguments are built, and
 * `admit` later acts on that verdict without judging again. Both read the key and rules in
 * `rules_`; the port also depends on the document's token, set by its first accepted report.
 */
#include "bridge/bridge.hpp"

#include "bridge/callback_script.hpp"
#include "bridge/invoke_key.hpp"
#include "bridge/script_list.hpp"
#include "protocol/texts.hpp"
#include "support/diagnostics.hpp"
#include "support/utf8.hpp"

namespace bridge {

CommittedDocument::CommittedDocument(std::string committed_address)
    : address(std::move(committed_address)) {
  // `address` keeps the received text even when `url` stays empty; `read_port_message` then judges
  // nothing and `admit_port_message` returns early.
  if (support::is_valid_utf8(address)) {
    if (auto parsed = support::Url::parse(address)) url = std::move(*parsed);
  }
}

std::optional<std::string> CommittedDocument::script_for(std::string_view script) const {
  if (token.empty()) return std::nullopt;
  return document_script(token, script);
}

Bridge::Bridge(const context::Context& context, const protocol::GroupRegistry& groups,
               support::Url page_location, std::string invoke_key)
    : context_(context), groups_(groups) {
  // A borrowed pointer: the context keeps the authority alive.
  rules_.authority = context.access_authority.get();
  rules_.invoke_key = std::move(invoke_key);
  rules_.page_location = std::move(page_location);
  rules_.groups = &groups;
  rules_.log_line = support::write_line;
}

support::Result<std::unique_ptr<Bridge>> Bridge::create(const context::Context& context,
                                                        const protocol::GroupRegistry& groups,
                                                        support::Url page_location) {
  auto key = make_invoke_key();
  if (!key) {
    return std::unexpected(key.error());
  }
  // `judge` takes the authority's lock without testing the pointer, so a context lacking one must
  // fail here.
  if (!context.access_authority) {
    return support::fail("the application context has no access authority");
  }
  // The constructor is private, which std::make_unique could not reach.
  return std::unique_ptr<Bridge>(
      new Bridge(context, groups, std::move(page_location), std::move(*key)));
}

std::vector<std::string> Bridge::page_scripts(const protocol::WebviewLabels& labels) const {
  const auto& context = context_;
  ScriptListInput input;
  // The same key `judge` compares with later, so commands sent by these scripts can pass.
  input.values.invoke_key = rules_.invoke_key;
  input.values.window_label = labels.window;
  input.values.webview_label = labels.webview;
  input.groups = &groups_;
  input.with_global_api = context.settings.app.with_global_api;
  return build_script_list(input);
}

Bridge::IpcStart Bridge::start_ipc_request(std::string_view method, std::string_view uri,
                                           protocol::HeaderMap headers,
                                           const protocol::WebviewLabels* labels) const {
  // A preflight carries no command, so it is answered before the labels or headers matter.
  if (method == "OPTIONS") {
    return preflight_reply();
  }
  if (method != "POST") {
    return method_not_allowed_reply();
  }
  if (!labels) {
    return failure_reply(protocol::kNoWebviewText);
  }
  // The cache is handed over for writing from a const method and without a lock, which ties this
  // step to one thread.
  auto head = parse_command_head(uri, std::move(headers), &origins_);
  if (!head) {
    return failure_reply(head.error().message);
  }
  return std::move(*head);
}

void Bridge::admit_ipc_command(support::Result<JudgedCommand> command,
                               const protocol::WebviewLabels& labels,
                               std::function<void(protocol::Response)> reply) const {
  // A request whose body failed is answered with that error and never reaches `admit`, so no group
  // sees it.
  if (!command) {
    reply(failure_reply(command.error().message));
    return;
  }
  admit(rules_, std::move(*command), labels,
        protocol::Responder(
            [reply = std::move(reply)](protocol::Answer answer) { reply(answer_reply(answer)); }));
}

Bridge::PortReading Bridge::read_port_message(std::string_view text,
                                              const CommittedDocument& document,
                                              const protocol::WebviewLabels& labels) const {
  // The size is tested first, so the scan never covers more than kMaxCommandBytes. A longer text
  // is not ignored here; it goes on to `parse_port_message`.
  if (text.size() <= protocol::kMaxCommandBytes && !support::is_valid_utf8(text)) {
    return std::nullopt;
  }
  AdmissionVerdict verdict;
  // The callback fills `verdict` in the middle of the parse and tells the parser whether the
  // command will be dispatched. Where nothing is judged, `verdict` keeps its default, kDropped.
  auto message = parse_port_message(text, [&](const ParsedPortMessage& parsed) {
    if (!document.url) return false;
    verdict = judge(rules_, parsed.cmd, parsed.invoke_key, *document.url, labels);
    return verdict.outcome == AdmissionOutcome::kDispatched;
  });
  if (!message) {
    return std::unexpected(message.error());
  }
  return JudgedPortMessage{std::move(*message), std::move(verdict)};
}

support::Result<JudgedCommand> Bridge::complete_ipc_command(
    CommandHead head, protocol::RawBytes body, const protocol::WebviewLabels& labels) const {
  // Refers into `head`, so `judge` must be done with it before `head` is moved below.
  const protocol::CommandRequest& command = head.command;
  AdmissionVerdict verdict = judge(rules_, command.cmd, command.invoke_key, command.origin, labels);
  // For any outcome but kDispatched, `admit` uses just the command's name and key, so a refused
  // command can go on without its arguments built.
  const bool read = verdict.outcome == AdmissionOutcome::kDispatched;
  auto completed = complete_command(std::move(head), std::move(body),
                                    read ? JsonBuild::kWhole : JsonBuild::kNothing);
  if (!completed) {
    return std::unexpected(completed.error());
  }
  return JudgedCommand{std::move(*completed), std::move(verdict)};
}

void Bridge::admit_port_message(PortReading reading, const CommittedDocument& document,
                                const protocol::WebviewLabels& labels,
                                std::function<void(std::string)> evaluate) const {
  if (!reading || !document.url) {
    return;
  }
  // The optional was tested above; this tests the Result inside it, which holds an error when the
  // parse failed.
  if (!*reading) {
    if (auto script = document.script_for(console_error_script(reading->error().message))) {
      evaluate(std::move(*script));
    }
    return;
  }
  ParsedPortMessage& message = (*reading)->message;
  if (message.kind == ParsedPortMessage::Kind::kDocumentStart) {
    // Only the document's own transport has the key; the first report is the document's.
    if (document.token.empty() && invoke_keys_equal(message.invoke_key, rules_.invoke_key)) {
      document.token = std::move(message.document_token);
    }
    // A report never reaches `admit`: one with a wrong key writes no log line, and a second one
    // leaves the token as it was.
    return;
  }
  protocol::CommandRequest command{
      .cmd = std::move(message.cmd),
      .callback = message.callback,
      .error = message.error,
      .origin = *document.url,
      .body = std::move(message.payload),
      .headers = std::move(message.headers),
      .invoke_key = std::move(message.invoke_key),
  };
  // Copied out because `command` is moved into `admit`, while the responder may need both numbers
  // long after.
  const std::uint32_t success = command.callback;
  const std::uint32_t error = command.error;
  // An answer runs only in the document whose transport sent the command, which its token names;
  // a command without one has no document to answer (the transport always sends one).
  admit(rules_, JudgedCommand{std::move(command), std::move((*reading)->verdict)}, labels,
        protocol::Responder([evaluate = std::move(evaluate), success, error,
                             token = std::move(message.document_token)](protocol::Answer answer) {
          if (!token.empty())
            evaluate(document_script(token, answer_script(answer, success, error)));
        }));
}

}  // namespace bridge
