// Native answers in the real engine: channel messages (inline, fetched over the ipc scheme,
// end) and a large answer wrapped in JSON.parse, delivered to a page the bridge is attached
// to. Runs under a virtual display; prints one line per check and "N passed, N failed".
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "bridge/bridge.hpp"
#include "bridge/callback_script.hpp"
#include "bridge/channel.hpp"
#include "probe.hpp"
#include "records/context.hpp"

namespace {

using nlohmann::json;
using namespace engine_probe;

constexpr const char* kPage = R"(<!doctype html><html><body><script>
  window.received = [];
  window.answers = [];
  window.fetchFailures = [];
  const internals = window.__HOST_INTERNALS__;
  const onError = console.error;
  console.error = (...args) => { window.fetchFailures.push(String(args[0])); onError(...args); };
  window.setUp = () => [
    internals.transformCallback((message) => {
      const copy = Object.assign({}, message);
      if (copy.message instanceof ArrayBuffer) {
        copy.message = { bytes: Array.from(new Uint8Array(copy.message)) };
      }
      window.received.push(copy);
    }),
    internals.transformCallback((answer) => window.answers.push(answer), true),
  ];
</script></body></html>)";

// The page's documents start on the development origin, which the bridge treats as its own.
constexpr const char* kPageAddress = "http://localhost:3001/desktop";

}  // namespace

int main() {
  use_private_folders();
  Engine engine;
  if (!engine.start(host::Builder(), context::build_context())) {
    return 1;
  }
  Probe probe;
  if (!open_page(probe, engine, {}, kPage, kPageAddress)) {
    return 1;
  }

  const auto ids = evaluate(probe.view, "window.setUp()");
  if (!ids || !ids->is_array() || ids->size() != 2) {
    std::puts("FAIL - the page registers its callbacks");
    return 1;
  }
  const auto channel_id = (*ids)[0].get<std::uint32_t>();
  const auto answer_id = (*ids)[1].get<std::uint32_t>();
  // The runtime's way of running a script in the page.
  const auto evaluate_in_page = [&](std::string script) {
    engine.window->native->run_script(script);
  };

  // One message of each kind, on both sides of the inline limits.
  const json small = {{"kind", "small"}, {"text", std::string(100, 's')}};
  const json large = {{"kind", "large"}, {"text", std::string(bridge::kMaxInlineJson, 'l')}};
  const protocol::RawBytes small_raw = {0, 1, 255};
  protocol::RawBytes large_raw(bridge::kMaxInlineRaw);
  for (std::size_t i = 0; i < large_raw.size(); ++i) large_raw[i] = static_cast<std::uint8_t>(i);
  {
    bridge::Channel channel(channel_id, evaluate_in_page);
    channel.send(small);
    channel.send(large);
    channel.send_raw(small_raw);
    channel.send_raw(large_raw);
  }
  const json expected = json::array({
      {{"message", small}, {"index", 0}},
      {{"message", large}, {"index", 1}},
      {{"message", {{"bytes", small_raw}}}, {"index", 2}},
      {{"message", {{"bytes", large_raw}}}, {"index", 3}},
      {{"end", true}, {"index", 4}},
  });
  std::optional<json> received;
  spin_until(
      [&] {
        received = evaluate(probe.view, "window.received");
        return received && received->size() >= expected.size();
      },
      std::chrono::seconds(20));
  // Fetched messages arrive after the inline ones; order by index.
  json sorted = received.value_or(json::array());
  std::sort(sorted.begin(), sorted.end(),
            [](const json& a, const json& b) { return a["index"] < b["index"]; });
  probe.check(sorted == expected, "channel messages reach the page whole, with their indexes",
              sorted.dump().substr(0, 300));
  probe.check(evaluate(probe.view, "window.fetchFailures") == json::array(),
              "the large messages were fetched without a failure");
  probe.check(
      !bridge::ChannelDataStore::process().take(0) && !bridge::ChannelDataStore::process().take(1),
      "fetched messages leave the channel data store");

  // An answer above the JSON.parse threshold, with quotes and backslashes to escape.
  json big = json::object();
  for (int i = 0; i < 400; ++i) big["k" + std::to_string(i)] = "it's a \\ \"quoted\" value\n";
  const std::string text = protocol::to_json_text(big);
  probe.check(bridge::data_expression(text).starts_with("JSON.parse('"),
              "the big answer is wrapped in JSON.parse");
  evaluate_in_page(bridge::answer_script(protocol::Answer::ok(big), answer_id, 0));
  const std::optional<json> answers = wait_for_entries(probe.view, "window.answers");
  probe.check(answers == json::array({big}), "the wrapped answer reaches the page unchanged");

  engine.window->native.reset();
  std::printf("%d passed, %d failed\n", probe.passed, probe.failed);
  return probe.failed == 0 ? 0 : 1;
}
