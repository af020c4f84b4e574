// Feeds the ipc request parser a request as the web view hands it over, then does what the
// bridge does with it: the failure reply, or admission and the answer (see bridge_path.hpp).
// The input is text: the method on the first line, the address on the second, then
// "Name: value" header lines up to an empty line; all that follows is the body, so a body can
// be as long as the input.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "bridge/admission.hpp"
#include "bridge/ipc_request.hpp"
#include "bridge_path.hpp"

namespace {

std::string_view next_line(std::string_view& rest) {
  const std::size_t end = rest.find('\n');
  const std::string_view line = rest.substr(0, end);
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string_view method = next_line(rest);
  const std::string_view uri = next_line(rest);
  protocol::HeaderMap headers;
  while (!rest.empty()) {
    const std::string_view line = next_line(rest);
    if (line.empty()) {
      break;
    }
    const std::size_t colon = line.find(':');
    std::string_view value = colon == std::string_view::npos ? "" : line.substr(colon + 1);
    value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
    headers.add(line.substr(0, colon), value);
  }
  // The bridge answers every other method without reading the request.
  if (method != "POST") {
    return 0;
  }
  // As the bridge does: a JSON body is built only for a request with the run's key.
  auto head = bridge::parse_command_head(uri, std::move(headers));
  if (!head) {
    fuzz::check_failure_reply(head.error().message);
    return 0;
  }
  const bool keyed = bridge::invoke_keys_equal(head->command.invoke_key, fuzz::kRunKey);
  auto command =
      bridge::complete_command(std::move(*head), protocol::RawBytes(rest.begin(), rest.end()),
                               keyed ? bridge::JsonBuild::kWhole : bridge::JsonBuild::kNothing);
  if (!command) {
    fuzz::check_failure_reply(command.error().message);
    return 0;
  }
  fuzz::check_wrong_key_lines(command->cmd, command->invoke_key);
  fuzz::admit_and_answer(std::move(*command));
  return 0;
}
