/*
 * Runs a parsed command through the bridge's judge and admit steps under one fixed set of rules,
 * then aborts if what comes out is not what a page should read back. The echo handler, the
 * responder and the log callback all write through one global pointer into an Outcome local to the
 * call, and the checks start once admission has returned. The reply and script checks strip their
 * own wrapping and hand JSON data to a shared comparison with the echoed arguments. The wrong-key,
 * console-error and failure-reply checks need none of that state.
 */
#include "bridge_path.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "bridge/admission.hpp"
#include "bridge/callback_script.hpp"
#include "bridge/ipc_request.hpp"
#include "protocol/group.hpp"
#include "protocol/names.hpp"
#include "records/catalogue.hpp"
#include "support/url.hpp"
#include "support/utf8.hpp"
#include "support/z85.hpp"

namespace fuzz {
namespace {

using Json = nlohmann::json;

// Unlike assert, this still works when NDEBUG is defined.
void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "bridge output check failed: %s\n", what);
    std::abort();
  }
}

// What one admission produced.
struct Outcome {
  std::optional<protocol::Answer> answer;
  std::optional<protocol::RequestBody> echoed;  // the arguments the echo command answered with
  std::optional<std::string> log_line;
};

// Admission calls back into the group and the log; the targets run one input at a time.
Outcome* current = nullptr;

// Sees the bare command name, while the grant is filed under the full kEchoCommand text. Returning
// false leaves any other name unhandled.
bool echo(protocol::Invocation& invocation) {
  if (invocation.command != "echo") {
    return false;
  }
  protocol::RequestBody& body = invocation.request.body;
  protocol::Answer answer = std::holds_alternative<protocol::RawBytes>(body)
                                ? protocol::Answer::ok_raw(std::get<protocol::RawBytes>(body))
                                : protocol::Answer::ok(std::get<Json>(body));
  // Must come after the answer is built, because the move empties the request body that the answer
  // is made from.
  current->echoed = std::move(body);
  invocation.responder.respond(std::move(answer));
  return true;
}

catalogue::CapabilitySet echo_grant() {
  using Kind = catalogue::ExecutionContext::Kind;
  catalogue::CapabilitySet grants = catalogue::build_capability_set();
  // Assigning through the index replaces any entry already filed under this name; the program's
  // other grants stay as built.
  grants.allowed_commands[std::string(kEchoCommand)] = {
      {{Kind::kLocal, {}}, {"*"}, {"*"}},
      {{Kind::kRemote, "*"}, {"*"}, {"*"}},
  };
  return grants;
}

support::Url document_url() {
  auto url = support::Url::parse(kDocumentAddress);
  check(url.has_value(), "the document address does not parse");
  return std::move(*url);
}

// Built on the first call and reused for later inputs. The rules hold plain pointers to the two
// statics above them, which therefore have to live at least as long. The log callback reads
// `current` when it runs, so one rules object serves a new Outcome each time.
const bridge::AdmissionRules& rules() {
  static const catalogue::AccessAuthority authority(catalogue::build_permission_catalogue(),
                                                    echo_grant());
  static const protocol::GroupRegistry groups(
      {{.name = "echo", .commands = {"echo"}, .handle = echo}});
  static const bridge::AdmissionRules rules{
      .authority = &authority,
      .invoke_key = std::string(kRunKey),
      .page_location = document_url(),
      .groups = &groups,
      .log_line = [](std::string_view line) { current->log_line = std::string(line); },
  };
  return rules;
}

Json read_json(std::string_view text, const char* what) {
  // With exceptions turned off, a parse failure comes back as a discarded value, which the next
  // check turns into an abort.
  Json value = Json::parse(text, nullptr, false);
  check(!value.is_discarded(), what);
  return value;
}

// The JSON text a runCallback argument stands for: the argument itself, or the text inside
// JSON.parse('...') with its quoting undone as the page's script engine would undo it.
std::string data_text(std::string_view expression) {
  constexpr std::string_view kOpen = "JSON.parse('";
  constexpr std::string_view kClose = "')";
  if (!expression.starts_with(kOpen)) {
    return std::string(expression);
  }
  // The size test stops the opening and closing marks from sharing a quote: JSON.parse(') is 13
  // characters and passes both the prefix and suffix tests, but the marks need 14, so the length
  // computed below would wrap around.
  check(expression.size() >= kOpen.size() + kClose.size() && expression.ends_with(kClose),
        "JSON.parse call not closed");
  const std::string_view quoted =
      expression.substr(kOpen.size(), expression.size() - kOpen.size() - kClose.size());
  std::string text;
  text.reserve(quoted.size());
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    const char c = quoted[i];
    // Sees only unescaped characters, since an escaped one is consumed together with its backslash
    // further down.
    check(c != '\'' && c != '\n' && c != '\r', "a quote or line break ends the script string");
    if (c != '\\') {
      text += c;
      continue;
    }
    check(++i < quoted.size(), "the script string ends in a backslash");
    // Undoes the script layer only. Two backslashes and an n become one backslash and an n, which
    // the JSON parser later reads as a line break.
    switch (quoted[i]) {
      case '\\':
      case '\'':
        text += quoted[i];
        break;
      case 'n':
        text += '\n';
        break;
      case 'r':
        text += '\r';
        break;
      default:
        check(false, "an escape the JSON text does not hold");
    }
  }
  return text;
}

// The page must read back exactly what the command answered.
void check_data(const Json& data, const protocol::Answer& answer, const Outcome& outcome) {
  // Only the script carrier brings bytes here, written as an array of numbers: bytes 1 and 255
  // must read back as [1,255]. The size is compared first, so the loop stays inside both.
  if (const auto* raw = std::get_if<protocol::RawBytes>(&answer.body)) {
    check(data.is_array() && data.size() == raw->size(), "bytes answered as another array");
    for (std::size_t i = 0; i < raw->size(); ++i) {
      check(data[i].is_number_unsigned() && data[i].get<unsigned>() == (*raw)[i],
            "bytes answered with another value");
    }
    return;
  }
  // Echo answers raw for raw, so once the branch above is passed the echoed arguments hold Json
  // and std::get cannot throw.
  if (outcome.echoed && answer.kind == protocol::Answer::Kind::kOk) {
    check(data == std::get<Json>(*outcome.echoed), "the echo answer differs from its arguments");
  } else {
    check(data.is_string(), "a refusal that is not a text");
  }
}

void check_reply(const protocol::Response& reply) {
  // Without it the page sees a failure even though the command ran.
  check(reply.header("Access-Control-Allow-Origin") == "*", "a reply the page cannot read");
}

void check_answer_reply(const protocol::Answer& answer, const Outcome& outcome) {
  const protocol::Response reply = bridge::answer_reply(answer);
  check_reply(reply);
  const bool ok = answer.kind == protocol::Answer::Kind::kOk;
  // A refused command also replies with status 200; only the Host-Response header tells the two
  // endings apart.
  check(reply.status == 200 && reply.header("Host-Response") == (ok ? "ok" : "error"),
        "the reply does not say how the command ended");
  if (const auto* raw = std::get_if<protocol::RawBytes>(&answer.body)) {
    check(reply.header("Content-Type") == protocol::kOctetStream && reply.body == *raw,
          "bytes replied as something else");
    return;
  }
  check(reply.header("Content-Type") == protocol::kJson, "JSON replied as something else");
  const std::string_view body(reinterpret_cast<const char*>(reply.body.data()), reply.body.size());
  check_data(read_json(body, "the reply body is not JSON"), answer, outcome);
}

void check_answer_script(const protocol::Answer& answer, std::uint32_t success, std::uint32_t error,
                         const Outcome& outcome) {
  const std::string script = bridge::answer_script(answer, success, error);
  // The page registers two callbacks and the answer's kind picks one: with success 7 and error 8,
  // an error answer must call 8.
  const std::uint32_t id = answer.kind == protocol::Answer::Kind::kOk ? success : error;
  const std::string open = "window.__HOST_INTERNALS__.runCallback(" + std::to_string(id) + ", ";
  check(script.starts_with(open) && script.ends_with(')'), "not a call of the answer's callback");
  const std::string_view argument =
      std::string_view(script).substr(open.size(), script.size() - open.size() - 1);
  check_data(read_json(data_text(argument), "the callback data is not JSON"), answer, outcome);
}

void check_line(std::string_view line, std::string_view run_key) {
  // The key must not be empty, since an empty text is found at position 0 and would fail every
  // line. Callers pass 20 characters.
  check(line.find(run_key) == std::string_view::npos, "the wrong-key line shows the run key");
  // Where char is signed, bytes from 0x80 up are negative and fail the lower bound; where it is
  // unsigned they fail the upper one.
  check(std::ranges::all_of(line, [](char c) { return c >= 0x20 && c < 0x7F; }),
        "the wrong-key line holds an unescaped byte");
  // Each received text shows at most kLoggedValueBytes bytes, plus the rest of a key that
  // straddles the cut, every byte escaped to at most four.
  const std::size_t per_text = 4 * (bridge::kLoggedValueBytes + run_key.size()) + 64;
  // Two received texts, the name and the key, plus 128 for the fixed wording. With a 20-character
  // key the limit is 8 * kLoggedValueBytes + 416.
  check(line.size() <= 2 * per_text + 128, "the wrong-key line is not short");
}

// Whether the bridge could have made this key: the Z85 text of 16 bytes.
bool could_be_run_key(std::string_view text) {
  // Z85 writes 4 bytes as 5 characters, so 16 bytes take 20.
  if (text.size() != kRunKey.size()) {
    return false;
  }
  const auto bytes = support::z85::decode(text);
  return bytes && bytes->size() == 16;
}

}  // namespace

void admit_and_answer(protocol::CommandRequest request) {
  Outcome outcome;
  current = &outcome;
  // Both ids are copied now because the request is moved into admission before the script check
  // needs them.
  const std::uint32_t success = request.callback;
  const std::uint32_t error = request.error;
  bridge::AdmissionVerdict verdict =
      bridge::judge(rules(), request.cmd, request.invoke_key, request.origin, {});
  bridge::admit(
      rules(), {std::move(request), std::move(verdict)}, protocol::WebviewLabels{},
      protocol::Responder([](protocol::Answer answer) { current->answer = std::move(answer); }));
  // The answer or log line must have arrived by now. A later callback would meet a null pointer
  // instead of writing into an Outcome that no longer exists.
  current = nullptr;
  // Only a wrong key goes unanswered: a command in flight never loses its callback.
  check(outcome.answer.has_value() != outcome.log_line.has_value(),
        "a request neither answered nor dropped once");
  if (outcome.log_line) {
    check_line(*outcome.log_line, kRunKey);
  }
  if (outcome.answer) {
    // Both forms are checked, whichever carrier the request came by.
    check_answer_reply(*outcome.answer, outcome);
    check_answer_script(*outcome.answer, success, error, outcome);
  }
}

void check_wrong_key_lines(std::string_view cmd, std::string_view received_key) {
  check_line(bridge::wrong_key_line(cmd, received_key, kRunKey), kRunKey);
  if (could_be_run_key(received_key)) {
    // Here the received key plays the run key, so the search for a leaked key also covers names
    // that contain it.
    check_line(bridge::wrong_key_line(cmd, {}, received_key), received_key);
  }
}

void check_console_error(std::string_view message) {
  const std::string script = bridge::console_error_script(message);
  constexpr std::string_view kOpen = "console.error(";
  check(script.starts_with(kOpen) && script.ends_with(')'), "not a console.error call");
  const Json text =
      read_json(std::string_view(script).substr(kOpen.size(), script.size() - kOpen.size() - 1),
                "the console.error argument is not JSON");
  check(text.is_string(), "the console.error argument is not a text");
  // JSON text is UTF-8, so a message with invalid bytes cannot come back unchanged; for those,
  // only a string is required.
  if (support::is_valid_utf8(message)) {
    check(text.get_ref<const std::string&>() == message, "the page reads another message");
  }
}

void check_failure_reply(std::string_view message) {
  const protocol::Response reply = bridge::failure_reply(message);
  check_reply(reply);
  // The message travels as plain bytes, not JSON, and unlike a refused command it carries status
  // 500.
  check(reply.status == 500 && std::string_view(reinterpret_cast<const char*>(reply.body.data()),
                                                reply.body.size()) == message,
        "the failure reply does not carry the message");
}

}  // namespace fuzz
