#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bridge/admission.hpp"
#include "bridge/ipc_request.hpp"
#include "bridge/port_message.hpp"
#include "protocol/group.hpp"
#include "records/context.hpp"
#include "support/error.hpp"

namespace bridge {

// A document that committed in a web view, as its port messages are judged: its address, and
// that address parsed once for all of them (none when it is not UTF-8 or not a URL; what such a
// document sends is ignored).
struct CommittedDocument {
  explicit CommittedDocument(std::string committed_address);

  // `script` made to run in this document alone (bridge::document_script); none while its token
  // is unknown, as nothing can then tell this document from the next.
  std::optional<std::string> script_for(std::string_view script) const;

  std::string address;
  std::optional<support::Url> url;
  // The token the document reported in its first port message (with the run's key); set once,
  // on the main thread, by the bridge, which is why it may change in a shared record.
  mutable std::string token;
};

// The page bridge of one run: the invoke key (made once per run), the injected script list,
// and the native end of the command transport. Lives on the main thread.
class Bridge {
 public:
  // Fails when no random bytes can be had for the invoke key. `page_location` is the service's
  // location, whose origin is local; the context and the groups outlive the bridge.
  static support::Result<std::unique_ptr<Bridge>> create(const context::Context& context,
                                                         const protocol::GroupRegistry& groups,
                                                         support::Url page_location);

  // The scripts injected at document start into every top-level document of a web view,
  // in order.
  std::vector<std::string> page_scripts(const protocol::WebviewLabels& labels) const;

  // The `ipc` scheme in two steps, so that a body is read only for a request that needs it.
  // First, on the main thread, the method, the web view (`labels` is null when it is unknown)
  // and the headers: either the reply to send at once, or the parsed head whose body is to be
  // read.
  using IpcStart = std::variant<protocol::Response, CommandHead>;
  IpcStart start_ipc_request(std::string_view method, std::string_view uri,
                             protocol::HeaderMap headers,
                             const protocol::WebviewLabels* labels) const;
  // Then the body (any thread): a JSON body is built into a tree only for a command admission
  // will hand on, and only checked for any other (a wrong key, a refusal), whose body nothing
  // reads. The verdict that decided it comes along for admission.
  support::Result<JudgedCommand> complete_ipc_command(CommandHead head, protocol::RawBytes body,
                                                      const protocol::WebviewLabels& labels) const;
  // Then, on the main thread: answers
  // through `reply` once, at once or later from any thread, unless admission drops the request.
  void admit_ipc_command(support::Result<JudgedCommand> command,
                         const protocol::WebviewLabels& labels,
                         std::function<void(protocol::Response)> reply) const;

  // The "ipc" message port, in two steps, so that a long text can be read off the main thread:
  // reading (any thread) gives nothing for a text that is to be ignored, else the parsed message
  // with admission's verdict on its command, or why it failed; admitting (main thread) reports
  // the failure or admits the command. `document` posted the text; `evaluate` runs a script in
  // that page; answers and parse failures arrive through it, each made to run only in the
  // document it is for: an answer in the one whose token the command carried, a parse failure in
  // the one whose token the document reported (none before).
  struct JudgedPortMessage {
    ParsedPortMessage message;
    AdmissionVerdict verdict;  // none worked out for a document-start report
  };
  using PortReading = std::optional<support::Result<JudgedPortMessage>>;
  PortReading read_port_message(std::string_view text, const CommittedDocument& document,
                                const protocol::WebviewLabels& labels) const;
  void admit_port_message(PortReading reading, const CommittedDocument& document,
                          const protocol::WebviewLabels& labels,
                          std::function<void(std::string)> evaluate) const;

  const AdmissionRules& admission_rules() const { return rules_; }
  // Where the wrong-key lines go (standard error unless replaced).
  void set_log_line(std::function<void(std::string_view)> log_line) {
    rules_.log_line = std::move(log_line);
  }

 private:
  Bridge(const context::Context& context, const protocol::GroupRegistry& groups,
         support::Url page_location, std::string invoke_key);

  const context::Context& context_;
  const protocol::GroupRegistry& groups_;
  AdmissionRules rules_;
  // Heads are read on the main thread only.
  mutable OriginCache origins_;
};

}  // namespace bridge
