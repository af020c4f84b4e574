// The host's own cost per command: the real inbox and bridge, fed the way the GTK backend feeds
// them, with no display and no engine. Each command is handed over, then the loop runs until
// nothing waits, as one command after another would go in the program.
//
//   command_path                  every case: 100 warm-up commands, then 5 x 1,000 (5 and
//                                 5 x 20 for the 1 MiB body), median ns per command
//   command_path CASE             that case alone, the same way
//   command_path CASE N           exactly N commands of that case once (for callgrind, where
//                                 the difference between two N is the cost of the commands)
//
// Cases: ipc, port, ipc-4k, port-4k, ipc-wrong-key-1m. Every answer is counted and the last
// one compared with what the page must get; anything else ends the run with status 1.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/bridge.hpp"
#include "bridge/callback_script.hpp"
#include "host/app.hpp"
#include "host/backend.hpp"
#include "host/inbox.hpp"
#include "host/page_location.hpp"
#include "protocol/texts.hpp"
#include "records/context.hpp"
#include "unit/host/fake_backend.hpp"

namespace {

constexpr std::string_view kCommand = "plugin:app|name";
constexpr std::string_view kCommandUri = "ipc://localhost/plugin%3Aapp%7Cname";
constexpr int kRepetitions = 5;

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "command_path: %s\n", why.c_str());
  std::exit(1);
}

// What the fake carriers saw. Only the last answer is kept, so recording costs the same for
// every command.
struct Seen {
  std::size_t responses = 0;
  std::size_t failures = 0;
  std::optional<protocol::Response> last_response;
  std::size_t scripts = 0;
  std::string last_script;
  std::size_t log_lines = 0;
  std::size_t releases = 0;
};

// An `ipc` request whose body is in memory, shared by every request of a case.
class Request final : public host::SchemeRequest {
 public:
  Request(host::SchemeHead head, std::shared_ptr<const std::string> body, Seen& seen)
      : SchemeRequest(std::move(head)), body_(std::move(body)), seen_(seen) {}

  bool open_body() override { return !body_->empty(); }
  support::Result<std::size_t> read_body(std::span<std::uint8_t> into) override {
    const std::size_t count = std::min(into.size(), body_->size() - offset_);
    std::memcpy(into.data(), body_->data() + offset_, count);
    offset_ += count;
    return count;
  }
  void respond(protocol::Response response) override {
    ++seen_.responses;
    seen_.last_response = std::move(response);
  }
  void fail() override { ++seen_.failures; }

 private:
  std::shared_ptr<const std::string> body_;
  std::size_t offset_ = 0;
  Seen& seen_;
};

// The main loop: tasks for the main thread run at once (the program's poster does that on the
// main thread), later turns and the end of a parse are queued and run in order. A long parse
// runs on this thread before its end is queued, so callgrind counts it without a thread start.
class Loop {
 public:
  host::InboxScheduler scheduler(Seen& seen) {
    return {
        .to_main_thread = [](host::Task task) { task(); },
        .later = [this](std::function<void()> task) { turns_.push_back(std::move(task)); },
        .off_main_thread =
            [this](std::function<void()> work, std::function<void()> done) {
              work();
              work = nullptr;
              turns_.push_back(std::move(done));
            },
        .release_memory = [&seen] { ++seen.releases; },
    };
  }
  void run() {
    while (!turns_.empty()) {
      std::function<void()> task = std::move(turns_.front());
      turns_.pop_front();
      task();
    }
  }

 private:
  std::deque<std::function<void()>> turns_;
};

// About 4 KiB of JSON shaped like what a page sends: strings, numbers, arrays, nested objects.
nlohmann::json payload_4k() {
  nlohmann::json items = nlohmann::json::array();
  for (int i = 0; items.dump().size() < 3990; ++i) {
    items.push_back({{"id", i},
                     {"name", "item number " + std::to_string(i)},
                     {"tags", {"alpha", "beta", "gamma"}},
                     {"done", i % 2 == 0},
                     {"size", 1024.5 * i}});
  }
  return {{"title", "A window title with some words in it"},
          {"path", "/home/user/Documents/report.txt"},
          {"items", std::move(items)}};
}

// `[{},{},...]` of exactly 1 MiB, trailing spaces making up the rest.
std::string array_1m() {
  constexpr std::size_t kSize = std::size_t{1} << 20;
  std::string text = "[{}";
  while (text.size() + 4 <= kSize) text += ",{}";
  text += "]";
  text.resize(kSize, ' ');
  return text;
}

struct Case {
  std::string_view name;
  enum class Carrier { kIpc, kPort } carrier;
  enum class Body { kEmpty, k4k, kWrongKey1m } body;
  // Timed runs: commands before the first repetition, and in each.
  std::size_t warm_up = 100;
  std::size_t per_repetition = 1000;
};

constexpr Case kCases[] = {
    {"ipc", Case::Carrier::kIpc, Case::Body::kEmpty},
    {"port", Case::Carrier::kPort, Case::Body::kEmpty},
    {"ipc-4k", Case::Carrier::kIpc, Case::Body::k4k},
    {"port-4k", Case::Carrier::kPort, Case::Body::k4k},
    // A 1 MiB body takes tens of milliseconds.
    {"ipc-wrong-key-1m", Case::Carrier::kIpc, Case::Body::kWrongKey1m, 5, 20},
};

class Harness {
 public:
  explicit Harness(const Case& which)
      : case_(which),
        app_(make_app()),
        location_(host::base_location(app_.context().settings.build, host::current_build_kind())),
        bridge_(make_bridge(app_, location_)),
        inbox_(host::Inbox::create(*bridge_, loop_.scheduler(seen_))),
        document_(std::make_shared<const bridge::CommittedDocument>(location_.text())) {
    bridge_->set_log_line([this](std::string_view) { ++seen_.log_lines; });
    const std::string& key = bridge_->admission_rules().invoke_key;
    const nlohmann::json payload =
        which.body == Case::Body::k4k ? payload_4k() : nlohmann::json::object();
    if (which.carrier == Case::Carrier::kIpc) {
      std::string sent_key = key;
      std::shared_ptr<const std::string> body;
      if (which.body == Case::Body::kWrongKey1m) {
        sent_key[0] = sent_key[0] == 'a' ? 'b' : 'a';
        body = std::make_shared<const std::string>(array_1m());
      } else {
        body = std::make_shared<const std::string>(payload.dump());
      }
      body_ = std::move(body);
      head_.window = "main";
      head_.method = "POST";
      head_.uri = std::string(kCommandUri);
      head_.path = "/plugin%3Aapp%7Cname";
      head_.headers.add("Content-Type", "application/json");
      head_.headers.add("Origin", location_.origin());
      head_.headers.add("Host-Callback", "1");
      head_.headers.add("Host-Error", "2");
      head_.headers.add("Host-Invoke-Key", sent_key);
    } else {
      text_ = std::make_shared<const std::string>(nlohmann::json{
          {"cmd", kCommand},
          {"callback", 1},
          {"error", 2},
          {"payload", payload},
          {"options", {{"customProtocolIpcBlocked", true}}},
          {"__HOST_DOCUMENT_TOKEN__", kDocumentToken},
          {"__HOST_INVOKE_KEY__", key}}.dump());
    }
  }

  std::string describe() const {
    const std::size_t size = body_ ? body_->size() : text_->size();
    return std::string(case_.name) + ": " + std::to_string(size) + " bytes, page at " +
           location_.text();
  }

  // One command handed over as the backend would, then the loop run dry.
  void one() {
    if (case_.carrier == Case::Carrier::kIpc) {
      inbox_->on_ipc_request(std::make_unique<Request>(head_, body_, seen_), &kLabels);
    } else {
      inbox_->on_port_message(std::make_unique<testing_support::FakePortMessage>(text_), document_,
                              kLabels, [this](std::string script) {
                                ++seen_.scripts;
                                seen_.last_script = std::move(script);
                              });
    }
    loop_.run();
  }

  // Fails the run unless each of `count` commands got the answer its case must get.
  void check(std::size_t count) const {
    const std::string refused = protocol::refused_text(kCommand);
    if (inbox_->phase() != host::Inbox::Phase::kReady) fail("the inbox is still waiting");
    if (case_.body == Case::Body::kWrongKey1m) {
      // Dropped: the request ends with no response, one line names the wrong key, and the
      // memory is given back after each.
      if (seen_.failures != count || seen_.responses || seen_.scripts || seen_.log_lines != count ||
          seen_.releases != count) {
        fail("expected " + std::to_string(count) + " dropped requests, got " + tally());
      }
      return;
    }
    switch (case_.carrier) {
      case Case::Carrier::kIpc: {
        if (seen_.responses != count || seen_.failures || seen_.scripts || seen_.log_lines) {
          fail("expected " + std::to_string(count) + " refusals, got " + tally());
        }
        const protocol::Response& response = *seen_.last_response;
        const std::string body(response.body.begin(), response.body.end());
        const bool error_header =
            std::ranges::find(response.headers,
                              std::pair<std::string, std::string>{"Host-Response", "error"}) !=
            response.headers.end();
        if (response.status != 200 || !error_header || body != "\"" + refused + "\"") {
          fail("unexpected answer: " + std::to_string(response.status) + " " + body);
        }
        break;
      }
      case Case::Carrier::kPort:
        if (seen_.scripts != count || seen_.responses || seen_.failures || seen_.log_lines) {
          fail("expected " + std::to_string(count) + " answer scripts, got " + tally());
        }
        if (seen_.last_script !=
            bridge::document_script(
                kDocumentToken, "window.__HOST_INTERNALS__.runCallback(2, \"" + refused + "\")")) {
          fail("unexpected answer script: " + seen_.last_script);
        }
        break;
    }
  }

 private:
  static host::App make_app() {
    auto app = host::App::create(host::Builder(), context::build_context());
    if (!app) fail("no app: " + app.error().message);
    return std::move(*app);
  }
  static std::unique_ptr<bridge::Bridge> make_bridge(const host::App& app,
                                                     const support::Url& location) {
    auto bridge = bridge::Bridge::create(app.context(), app.groups(), location);
    if (!bridge) fail("no bridge: " + bridge.error().message);
    return std::move(*bridge);
  }
  std::string tally() const {
    return std::to_string(seen_.responses) + " responses, " + std::to_string(seen_.failures) +
           " failures, " + std::to_string(seen_.scripts) + " scripts, " +
           std::to_string(seen_.log_lines) + " log lines, " + std::to_string(seen_.releases) +
           " releases";
  }

  static inline const protocol::WebviewLabels kLabels{"main", "main"};
  // The posting document's, as its transport sends it with every port message.
  static constexpr std::string_view kDocumentToken = "00112233445566778899aabbccddeeff";
  const Case& case_;
  Seen seen_;
  Loop loop_;
  host::App app_;
  support::Url location_;
  std::unique_ptr<bridge::Bridge> bridge_;
  std::shared_ptr<host::Inbox> inbox_;
  std::shared_ptr<const bridge::CommittedDocument> document_;
  host::SchemeHead head_;
  std::shared_ptr<const std::string> body_;
  std::shared_ptr<const std::string> text_;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// N commands once; the answers are checked after the last.
void run_once(const Case& which, std::size_t count) {
  Harness harness(which);
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < count; ++i) harness.one();
  const double elapsed = seconds_since(start);
  harness.check(count);
  std::printf("%s: %zu commands, %.0f ns per command\n", std::string(which.name).c_str(), count,
              elapsed * 1e9 / static_cast<double>(count));
}

// The warm-up, then the repetitions; prints the median.
void run_timed(const Case& which) {
  Harness harness(which);
  for (std::size_t i = 0; i < which.warm_up; ++i) harness.one();
  std::vector<double> per_command;
  for (int repetition = 0; repetition < kRepetitions; ++repetition) {
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < which.per_repetition; ++i) harness.one();
    per_command.push_back(seconds_since(start) * 1e9 / static_cast<double>(which.per_repetition));
  }
  harness.check(which.warm_up + kRepetitions * which.per_repetition);
  std::ranges::sort(per_command);
  std::printf("%-18s %10.0f ns per command (median of %d x %zu; min %.0f, max %.0f)  [%s]\n",
              std::string(which.name).c_str(), per_command[per_command.size() / 2], kRepetitions,
              which.per_repetition, per_command.front(), per_command.back(),
              harness.describe().c_str());
}

const Case* find_case(std::string_view name) {
  for (const Case& which : kCases) {
    if (which.name == name) return &which;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 1) {
    for (const Case& which : kCases) run_timed(which);
    return 0;
  }
  const Case* which = find_case(argv[1]);
  if (!which || argc > 3) {
    std::fprintf(stderr, "usage: command_path [CASE [N]]\ncases:");
    for (const Case& known : kCases) std::fprintf(stderr, " %s", std::string(known.name).c_str());
    std::fprintf(stderr, "\n");
    return 2;
  }
  if (argc == 2) {
    run_timed(*which);
    return 0;
  }
  char* end = nullptr;
  const unsigned long long count = std::strtoull(argv[2], &end, 10);
  if (*end != '\0' || argv[2][0] == '\0' || count == 0) {
    std::fprintf(stderr, "command_path: N must be a number above 0\n");
    return 2;
  }
  run_once(*which, count);
  return 0;
}
