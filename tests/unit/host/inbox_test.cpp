#include "host/inbox.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <nlohmann/json.hpp>

#include "bridge/callback_script.hpp"
#include "fake_engine.hpp"
#include "host/app.hpp"
#include "host/page_location.hpp"
#include "protocol/command.hpp"
#include "protocol/texts.hpp"
#include "records/context.hpp"

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr std::string_view kDeniedCommand = "ipc://localhost/plugin%3Awindow%7Cset_title";

// What the fake carriers saw, by the name of the request or text.
struct Seen : testing_support::EngineLog {
  std::vector<std::string>
      answers;  // "<name> <status> <body>", "<name> dropped", "<name> <script>"
  std::vector<std::size_t> releases;  // how many answers had been given at each memory release
};

class InboxTest : public ::testing::Test {
 protected:
  InboxTest()
      : app_(host::App::create(host::Builder(), context::build_context()).value()),
        bridge_(bridge::Bridge::create(
                    app_.context(), app_.groups(),
                    host::base_location(app_.context().settings.build, host::current_build_kind()))
                    .value()),
        inbox_(host::Inbox::create(
            *bridge_,
            {.to_main_thread = [](host::Task task) { task(); },
             .later = [this](std::function<void()> task) { turns_.push_back(task); },
             .off_main_thread =
                 [this](std::function<void()> work, std::function<void()> done) {
                   parses_.emplace_back(std::move(work), std::move(done));
                 },
             .release_memory = [this] { seen_.releases.push_back(seen_.answers.size()); }})) {
    bridge_->set_log_line([this](std::string_view line) { log_.emplace_back(line); });
  }

  const std::string& key() const { return bridge_->admission_rules().invoke_key; }

  // A request whose answer goes to seen_.answers.
  std::unique_ptr<host::SchemeRequest> request(host::SchemeHead head, const std::string& name,
                                               testing_support::FakeBody body) {
    return std::make_unique<testing_support::FakeSchemeRequest>(
        std::move(head), std::move(body),
        [this, name](testing_support::FakeSchemeRequest::Answer answer) {
          const auto& response = answer.response;
          seen_.answers.push_back(
              response ? name + " " + std::to_string(response->status) + " " +
                             std::string(response->body.begin(), response->body.end())
                       : name + " dropped");
        },
        &seen_, name);
  }

  // A JSON body is {"title":"aaa...a"}.
  void post(const std::string& name, std::size_t size, const std::string& key_header,
            bool json = false) {
    host::SchemeHead head{.window = "main", .method = "POST", .uri = std::string(kDeniedCommand)};
    if (json) {
      head.headers.add("Content-Type", "application/json");
    }
    head.headers.add("Origin", "https://tessaline.example");
    head.headers.add("Host-Callback", "1");
    head.headers.add("Host-Error", "2");
    if (!key_header.empty()) {
      head.headers.add("Host-Invoke-Key", key_header);
    }
    inbox_->on_ipc_request(
        request(std::move(head), name, {size, json ? "{\"title\":\"" : "", json ? "\"}" : ""}),
        &kLabels);
  }

  void send_text(const std::string& name, std::string text, std::size_t units,
                 std::size_t utf8_bytes = 0) {
    auto message = std::make_unique<testing_support::FakePortMessage>(
        std::make_shared<const std::string>(std::move(text)), &seen_, name);
    message->set_lengths(units, utf8_bytes);
    inbox_->on_port_message(
        std::move(message), document_, kLabels,
        [this, name](std::string script) { seen_.answers.push_back(name + " " + script); });
  }

  // The document the port messages come from, which reported its token; its messages carry it.
  static std::shared_ptr<const bridge::CommittedDocument> reported_document() {
    auto document = std::make_shared<const bridge::CommittedDocument>("https://tessaline.example/");
    document->token = kToken;
    return document;
  }
  // A script the bridge runs for that document.
  static std::string in_document(std::string_view script) {
    return bridge::document_script(kToken, script);
  }

  std::string port_message() const { return port_message(key()); }
  // In the transport's order: the callback ids, then the key last.
  static std::string port_message(const std::string& invoke_key, std::uint32_t callback = 11,
                                  std::uint32_t error = 12) {
    return nlohmann::ordered_json{{"cmd", "plugin:webview|print"},
                                  {"options", {{"customProtocolIpcBlocked", true}}},
                                  {"payload", nlohmann::json::object()},
                                  {"callback", callback},
                                  {"error", error},
                                  {"__HOST_DOCUMENT_TOKEN__", kToken},
                                  {"__HOST_INVOKE_KEY__", invoke_key}}
        .dump();
  }
  // An `ipc` request whose body is none, with these callback ids.
  void post_with_ids(const std::string& name, const std::string& key_header, std::uint32_t callback,
                     std::uint32_t error) {
    host::SchemeHead head{.window = "main", .method = "POST", .uri = std::string(kDeniedCommand)};
    head.headers.add("Origin", "https://tessaline.example");
    head.headers.add("Host-Callback", std::to_string(callback));
    head.headers.add("Host-Error", std::to_string(error));
    head.headers.add("Host-Invoke-Key", key_header);
    inbox_->on_ipc_request(request(std::move(head), name, {}), &kLabels);
  }

  // Runs one waiting turn of the main loop, else the waiting parse; false when nothing waits.
  bool step() {
    if (!turns_.empty()) {
      auto task = std::move(turns_.front());
      turns_.pop_front();
      task();
      return true;
    }
    if (!parses_.empty()) {
      auto [work, done] = std::move(parses_.front());
      parses_.pop_front();
      work();
      done();
      return true;
    }
    return false;
  }
  void settle() {
    while (step()) {
    }
  }

  static inline const protocol::WebviewLabels kLabels{"main", "main"};
  static inline const std::string kDenied =
      "200 \"Command plugin:window|set_title not allowed by ACL\"";
  static constexpr std::string_view kToken = "00112233445566778899aabbccddeeff";
  static inline const std::string kPrintDenied = in_document(
      "window.__HOST_INTERNALS__.runCallback(12, \"Command plugin:webview|print not "
      "allowed by ACL\")");
  static inline const std::string kTooLarge =
      in_document("console.error(" + nlohmann::json(protocol::kMessageTooLargeText).dump() + ")");
  std::shared_ptr<const bridge::CommittedDocument> document_ = reported_document();
  host::App app_;
  std::unique_ptr<bridge::Bridge> bridge_;
  std::deque<std::function<void()>> turns_;
  std::deque<std::pair<std::function<void()>, std::function<void()>>> parses_;
  std::shared_ptr<host::Inbox> inbox_;
  std::vector<std::string> log_;
  Seen seen_;
};

TEST_F(InboxTest, KeepsArrivalOrderAcrossCarriersWhileALongBodyIsReadOverSeveralTurns) {
  // 2.5 MiB of JSON: three turns of reading, then a parse on a worker.
  const std::size_t long_size = 5 * kMiB / 2;
  post("long", long_size, key(), true);
  send_text("text", port_message(), 100);
  post("short", 3, key());

  EXPECT_EQ(seen_.bytes_read["long"], host::kBodyBytesPerTurn);
  EXPECT_TRUE(seen_.answers.empty());
  EXPECT_EQ(seen_.texts_taken["text"], 0);
  EXPECT_EQ(seen_.bytes_read["short"], 0u);

  ASSERT_TRUE(step());
  EXPECT_EQ(seen_.bytes_read["long"], 2 * host::kBodyBytesPerTurn);
  ASSERT_TRUE(step());
  EXPECT_EQ(seen_.bytes_read["long"], long_size);
  // The body is complete and its parse waits on a worker: nothing behind it is handled.
  EXPECT_TRUE(turns_.empty());
  ASSERT_EQ(parses_.size(), 1u);
  EXPECT_TRUE(seen_.answers.empty());
  EXPECT_EQ(seen_.texts_taken["text"], 0);

  settle();
  EXPECT_EQ(seen_.answers, (std::vector<std::string>{"long " + kDenied, "text " + kPrintDenied,
                                                     "short " + kDenied}));
}

TEST_F(InboxTest, RefusesABodyOverTheLimitWithoutReadingItsRest) {
  struct Case {
    std::size_t size;
    std::string answer;
    std::size_t bytes_read;
  };
  const std::size_t limit = protocol::kMaxCommandBytes;
  const Case cases[] = {
      {limit, "body " + kDenied, limit},
      {limit + 1, "body 500 " + std::string(protocol::kBodyTooLargeText), limit + 1},
      {4 * limit, "body 500 " + std::string(protocol::kBodyTooLargeText), limit + 1},
  };
  for (const Case& c : cases) {
    seen_ = {};
    post("body", c.size, key());
    settle();
    EXPECT_EQ(seen_.answers, std::vector<std::string>{c.answer}) << c.size;
    EXPECT_EQ(seen_.bytes_read["body"], c.bytes_read) << c.size;
  }
}

TEST_F(InboxTest, RefusesAPortMessageOverTheLimitBeforeCopyingIt) {
  const std::string too_large = kTooLarge;
  send_text("over", port_message(), protocol::kMaxCommandBytes + 1);
  send_text("at", port_message(), protocol::kMaxCommandBytes);
  // Few enough UTF-16 units, but more bytes as UTF-8 than the limit allows.
  send_text("wide", port_message(), protocol::kMaxCommandBytes / 2, protocol::kMaxCommandBytes + 1);
  settle();
  EXPECT_EQ(seen_.answers, (std::vector<std::string>{"over " + too_large, "at " + kPrintDenied,
                                                     "wide " + too_large}));
  EXPECT_EQ(seen_.texts_taken["over"], 0);
  EXPECT_EQ(seen_.texts_taken["at"], 1);
}

TEST_F(InboxTest, FailsADroppedRequestAndAnswersAHeaderFailureWithoutItsBody) {
  // The run key is random: change its first character to one it does not have.
  std::string wrong_key = key();
  wrong_key[0] = wrong_key[0] == 'x' ? 'y' : 'x';
  post("wrong key", 10, wrong_key);
  post("no key", 10, "");
  settle();
  EXPECT_EQ(seen_.answers, (std::vector<std::string>{
                               "wrong key dropped",
                               "no key 500 " + std::string(protocol::kInvokeKeyTexts.missing)}));
  EXPECT_EQ(log_.size(), 1u);
  EXPECT_EQ(seen_.bodies_opened["no key"], 0);
  EXPECT_EQ(seen_.bytes_read["no key"], 0u);
}

// A release comes after large input, before input that arrives later or waited for a parse, and
// once for all the input handled in one turn.
TEST_F(InboxTest, GivesMemoryBackOnceAfterLargeInput) {
  const std::string too_large = "text " + kTooLarge;
  struct Case {
    std::string name;
    std::function<void()> send;
    std::vector<std::string> answers;
    std::vector<std::size_t> releases;  // after how many answers
  };
  const std::size_t large = host::kReleaseMemoryBytes;
  const Case cases[] = {
      {"small input only",
       [&] {
         post("body", large - 1, key(), true);
         send_text("text", port_message(), large - 1);
       },
       {"body " + kDenied, "text " + kPrintDenied},
       {}},
      {"a large body, read over turns and parsed on a worker",
       [&] {
         post("body", large, key(), true);
         post("short", 3, key());
       },
       {"body " + kDenied, "short " + kDenied},
       {1}},
      // Refused in the turn that read its end, with the short one waiting behind it.
      {"a large body over the limit, never parsed",
       [&] {
         post("body", 2 * protocol::kMaxCommandBytes, key());
         post("short", 3, key());
       },
       {"body 500 " + std::string(protocol::kBodyTooLargeText), "short " + kDenied},
       {2}},
      {"a large text",
       [&] {
         send_text("text", port_message(), large);
         post("short", 3, key());
       },
       {"text " + kPrintDenied, "short " + kDenied},
       {1}},
      // What comes while a release waits is handled in one turn after it, with one release.
      {"a flood of texts over the limit",
       [&] {
         for (int i = 0; i < 4; ++i) {
           send_text("text", port_message(), protocol::kMaxCommandBytes + 1);
         }
       },
       {too_large, too_large, too_large, too_large},
       {1, 4}},
  };
  for (const Case& c : cases) {
    seen_ = {};
    c.send();
    settle();
    EXPECT_EQ(seen_.answers, c.answers) << c.name;
    EXPECT_EQ(seen_.releases, c.releases) << c.name;
  }
}

// The inbox's phases, one waiting turn or parse at a time: a long JSON body is read over turns,
// parsed on a worker while a command behind it waits, and memory is given back before the
// waiting command is handled.
TEST_F(InboxTest, GoesThroughItsPhasesOneWaitAtATime) {
  using Phase = host::Inbox::Phase;
  struct Row {
    const char* what;
    std::function<void()> act;
    Phase phase;
    std::size_t answers;
  };
  const std::size_t long_size = 5 * kMiB / 2;
  const Row rows[] = {
      {"nothing yet", [] {}, Phase::kReady, 0},
      {"a long body arrives: its first MiB is read", [&] { post("long", long_size, key(), true); },
       Phase::kAwaitingTurn, 0},
      {"a short command queues behind it", [&] { post("short", 3, key()); }, Phase::kAwaitingTurn,
       0},
      {"the second turn reads the second MiB", [&] { ASSERT_TRUE(step()); }, Phase::kAwaitingTurn,
       0},
      {"the third turn reads the rest and starts the parse", [&] { ASSERT_TRUE(step()); },
       Phase::kParsing, 0},
      {"the parse ends: the large input went, a release waits", [&] { ASSERT_TRUE(step()); },
       Phase::kAwaitingRelease, 1},
      {"the release, then the short command", [&] { ASSERT_TRUE(step()); }, Phase::kReady, 2},
      {"nothing is left to wait for", [&] { EXPECT_FALSE(step()); }, Phase::kReady, 2},
  };
  for (const Row& row : rows) {
    row.act();
    EXPECT_EQ(inbox_->phase(), row.phase) << row.what;
    EXPECT_EQ(seen_.answers.size(), row.answers) << row.what;
  }
  EXPECT_EQ(seen_.releases, std::vector<std::size_t>{1});
}

// A window whose web process ended: what its documents queued is let go, each ipc request failed
// (the engine would otherwise keep it and its body), and what other windows sent goes on.
TEST_F(InboxTest, ForgetsWhatAWindowQueuedWhenItsDocumentsAreGone) {
  post("long", 5 * kMiB / 2, key(), true);  // reads over turns: everything behind it waits
  post("short", 3, key());
  send_text("text", port_message(), 100);
  inbox_->forget_window("main");
  settle();
  EXPECT_EQ(seen_.answers, (std::vector<std::string>{"long dropped", "short dropped"}));
  EXPECT_EQ(seen_.texts_taken["text"], 0);
  post("after", 3, key());
  settle();
  EXPECT_EQ(seen_.answers.back(), "after " + kDenied);
}

// A flood of port messages behind a long read: the window's share of the inbox is bounded (the
// rest is dropped, with one line), and a turn handles at most a budget's worth, so the loop
// keeps turning while the backlog drains.
TEST_F(InboxTest, BoundsWhatAWindowHasWaitingAndDrainsABacklogOverTurns) {
  post("long", 5 * kMiB / 2, key(), true);
  const std::size_t flood = 2 * host::kMaxQueuedItems + 500;
  for (std::size_t i = 0; i < flood; ++i) send_text("tiny", port_message(), 100);
  // The page's own texts take the others' places, then those kept for the key, where the long
  // body has one: the texts past both are let go at once, each answered with its error.
  const std::size_t overflow = flood - 2 * host::kMaxQueuedItems + 1;
  EXPECT_EQ(seen_.texts_let_go["tiny"], static_cast<int>(overflow));
  EXPECT_EQ(seen_.answers.size(), overflow);
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_NE(log_[0].find("sent more than the inbox holds"), std::string::npos) << log_[0];

  const std::size_t most_per_turn = host::kBodyBytesPerTurn / host::kPortMessageCost;
  std::size_t before = seen_.answers.size();
  std::size_t turns = 0;
  while (step()) {
    ++turns;
    EXPECT_LE(seen_.answers.size() - before, most_per_turn) << "turn " << turns;
    before = seen_.answers.size();
  }
  EXPECT_EQ(seen_.answers.size(), overflow + 2 * host::kMaxQueuedItems);
  EXPECT_GT(turns, 2 * host::kMaxQueuedItems / most_per_turn);
  // Caught up: the window may send again, and a new flood would get a line of its own.
  send_text("after", port_message(), 100);
  settle();
  EXPECT_EQ(seen_.answers.back(), "after " + kPrintDenied);
  EXPECT_EQ(log_.size(), 1u);
}

// A keyless flood fills the window's share of the queue; the page's own requests, which carry
// the run's key, still find a place, while a keyless request is dropped like the flood.
TEST_F(InboxTest, KeepsPlacesForRequestsWithTheRunsKey) {
  std::string wrong_key = key();
  wrong_key[0] = wrong_key[0] == 'x' ? 'y' : 'x';
  post("long", 5 * kMiB / 2, wrong_key, true);
  for (std::size_t i = 0; i < host::kMaxQueuedItems; ++i) send_text("tiny", port_message(), 100);
  post("keyed", 10, key());
  post("keyless", 10, wrong_key);
  EXPECT_EQ(seen_.answers, std::vector<std::string>{"keyless dropped"});
  settle();
  EXPECT_EQ(seen_.answers.back(), "keyed " + kDenied);
}

// The same over the message port, where the key is known only from how the text ends: the
// page's own message still finds a place behind a keyless flood.
TEST_F(InboxTest, KeepsPlacesForMessagesWithTheRunsKey) {
  std::string wrong_key = key();
  wrong_key[0] = wrong_key[0] == 'x' ? 'y' : 'x';
  const std::string flood = port_message(wrong_key);
  post("long", 5 * kMiB / 2, wrong_key, true);
  for (std::size_t i = 0; i < host::kMaxQueuedItems; ++i) {
    send_text("tiny", flood, flood.size());
  }
  send_text("keyless", flood, flood.size());
  // Ends as a keyed message would, but only after the key's place in the text.
  send_text("key elsewhere", port_message() + " ", port_message().size() + 1);
  send_text("keyed", port_message(), port_message().size());
  EXPECT_EQ(seen_.texts_let_go["keyless"], 1);
  EXPECT_EQ(seen_.texts_let_go["key elsewhere"], 1);
  EXPECT_EQ(seen_.texts_let_go["keyed"], 0);
  settle();
  EXPECT_EQ(seen_.texts_taken["keyless"] + seen_.texts_taken["key elsewhere"], 0);
  ASSERT_FALSE(seen_.answers.empty());
  EXPECT_EQ(seen_.answers.back(), "keyed " + kPrintDenied);
}

// A text over the limit is let go when it arrives, not when its turn comes; its refusal keeps
// its place in the order.
TEST_F(InboxTest, LetsGoOfATextOverTheLimitAsItArrives) {
  post("long", 5 * kMiB / 2, key(), true);
  send_text("huge", "", protocol::kMaxCommandBytes + 1);
  EXPECT_EQ(seen_.texts_let_go["huge"], 1);
  EXPECT_EQ(seen_.texts_taken["huge"], 0);
  settle();
  ASSERT_EQ(seen_.answers.size(), 2u);
  EXPECT_EQ(seen_.answers[1], "huge " + kTooLarge);
}

// A request whose head the backend found past its limit is answered at once, its body unread.
TEST_F(InboxTest, AnswersARequestWithAnOversizedHeadAtOnce) {
  host::SchemeHead head{.window = "main", .method = "POST", .oversized = true};
  inbox_->on_ipc_request(request(std::move(head), "big head", {100, "", ""}), &kLabels);
  EXPECT_EQ(seen_.answers,
            std::vector<std::string>{"big head 431 " + std::string(protocol::kHeadTooLargeText)});
  EXPECT_EQ(seen_.bodies_opened["big head"], 0);
  EXPECT_EQ(protocol::kHeadTooLargeText, "request head too large: the limit is 65536 bytes");
}

// Every command with the run's key that finds no place, over either carrier, settles at once
// with one error answer to its own error callback: its body is never opened, its text never
// copied (only its end read for the ids) and let go at once. Keyless ones get nothing, as a
// wrong key's would, and nothing of the overflow waits in the queue.
TEST_F(InboxTest, AnswersEveryKeyedCommandThatFindsNoPlaceOnceAndNoOther) {
  std::string wrong_key = key();
  wrong_key[0] = wrong_key[0] == 'x' ? 'y' : 'x';
  // A long read holds the queue; keyless texts take the others' places, the page's own the
  // places kept for the key (the long body has one).
  post("long", 5 * kMiB / 2, key(), true);
  const std::string keyless_text = port_message(wrong_key);
  for (std::size_t i = 0; i < host::kMaxQueuedItems; ++i) {
    send_text("queued", keyless_text, keyless_text.size());
  }
  for (std::size_t i = 1; i < host::kMaxQueuedItems; ++i) {
    send_text("queued", port_message(), port_message().size());
  }
  ASSERT_TRUE(seen_.answers.empty());

  const std::size_t each = 300;
  std::map<std::string, std::size_t> sent;
  for (std::size_t i = 0; i < each; ++i) {
    const auto callback = static_cast<std::uint32_t>(1000 + 2 * i);
    post_with_ids("keyed request", key(), callback, callback + 1);
    post_with_ids("keyless request", wrong_key, callback, callback + 1);
    const std::string keyed_text = port_message(key(), callback, callback + 1);
    send_text("keyed text " + std::to_string(i), keyed_text, keyed_text.size());
    send_text("keyless text", port_message(wrong_key, callback, callback + 1), keyed_text.size());
    // The page's own, but its ids are not where the transport puts them: nothing to answer.
    send_text("ids elsewhere",
              nlohmann::ordered_json{{"cmd", "plugin:webview|print"},
                                     {"callback", callback},
                                     {"error", callback + 1},
                                     {"payload", nlohmann::json::object()},
                                     {"__HOST_INVOKE_KEY__", key()}}
                  .dump(),
              keyed_text.size());
  }
  const std::string request_error =
      "keyed request 500 " + protocol::too_many_requests_text(host::kMaxQueuedItems);
  const std::string text_error =
      nlohmann::json(protocol::too_many_messages_text(host::kMaxQueuedItems, host::kMaxQueuedUnits))
          .dump();
  std::map<std::string, std::size_t> counted;
  for (const std::string& answer : seen_.answers) {
    if (answer == request_error) {
      ++counted["keyed request answered"];
    } else if (answer == "keyless request dropped") {
      ++counted["keyless request failed"];
    } else if (answer.starts_with("keyed text ")) {
      // Each text's own error callback, once.
      const std::size_t i = std::stoul(answer.substr(11));
      const std::string expected =
          "keyed text " + std::to_string(i) + " " +
          in_document("window.__HOST_INTERNALS__.runCallback(" + std::to_string(1000 + 2 * i + 1) +
                      ", " + text_error + ")");
      EXPECT_EQ(answer, expected);
      ++counted["keyed text answered"];
    } else {
      ++counted["other: " + answer.substr(0, 80)];
    }
  }
  EXPECT_EQ(counted, (std::map<std::string, std::size_t>{{"keyed request answered", each},
                                                         {"keyless request failed", each},
                                                         {"keyed text answered", each}}));
  for (std::size_t i = 0; i < each; ++i) {
    const std::string name = "keyed text " + std::to_string(i);
    EXPECT_EQ(seen_.texts_let_go[name], 1) << name;
    EXPECT_EQ(seen_.endings_read[name], 1) << name;
  }
  EXPECT_EQ(seen_.texts_let_go["keyless text"], static_cast<int>(each));
  EXPECT_EQ(seen_.texts_let_go["ids elsewhere"], static_cast<int>(each));
  EXPECT_EQ(seen_.endings_read["keyless text"], 0);
  EXPECT_EQ(seen_.bodies_opened["keyed request"] + seen_.bodies_opened["keyless request"], 0);
  EXPECT_EQ(log_.size(), 1u);

  // Nothing of the overflow is handled later: the queue drains to the refusals of what it held.
  const std::size_t answered = seen_.answers.size();
  settle();
  EXPECT_EQ(seen_.answers.size() - answered, host::kMaxQueuedItems);
  for (std::size_t i = 0; i < each; ++i) {
    EXPECT_EQ(seen_.texts_taken["keyed text " + std::to_string(i)], 0);
  }
  EXPECT_EQ(seen_.texts_taken["keyless text"] + seen_.texts_taken["ids elsewhere"], 0);
}

}  // namespace
