// Feeds the ipc request parser: the input is split into a method, an address, header lines
// ("name: value") and a body, as the web view would hand them over.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>

#include "bridge/ipc_request.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  bridge::IpcRequest request;
  request.method = input.ConsumeBool() ? "POST" : input.ConsumeRandomLengthString(8);
  request.uri = "ipc://localhost/" + input.ConsumeRandomLengthString(64);
  const int header_count = input.ConsumeIntegralInRange(0, 8);
  for (int i = 0; i < header_count; ++i) {
    static constexpr const char* kNames[] = {"Content-Type",  "Host-Invoke-Key", "Origin",
                                             "Host-Callback", "Host-Error",      "Host-Channel-Id"};
    const std::string name = input.ConsumeBool() ? kNames[input.ConsumeIntegralInRange(0, 5)]
                                                 : input.ConsumeRandomLengthString(16);
    request.headers.add(name, input.ConsumeRandomLengthString(64));
  }
  const std::string body = input.ConsumeRemainingBytesAsString();
  request.body.assign(body.begin(), body.end());

  auto parsed = bridge::parse_command_request(request);
  const bridge::IpcReply reply = parsed ? bridge::answer_reply(bridge::Answer::error(parsed->cmd))
                                        : bridge::failure_reply(parsed.error().message);
  return reply.status == 0 ? -1 : 0;
}
