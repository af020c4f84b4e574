#include "bridge/bridge.hpp"

#include <gtest/gtest.h>

#include "host/app.hpp"
#include "host/page_location.hpp"
#include "ipc_request_support.hpp"
#include "records/context.hpp"

namespace {

class BridgeTest : public ::testing::Test {
 protected:
  // The bridge is made from the context and groups of app_, so app_ has to be initialised first.
  // Members are initialised in the order of their declaration, not in the order written here.
  BridgeTest()
      : app_(host::App::create(host::Builder(), context::build_context()).value()),
        bridge_(bridge::Bridge::create(
                    app_.context(), app_.groups(),
                    host::base_location(app_.context().settings.build, host::current_build_kind()))
                    .value()) {
    // The line arrives as a view, so it is copied into a string that tests can still read after
    // the call.
    bridge_->set_log_line([this](std::string_view line) { log_.emplace_back(line); });
  }

  const std::string& key() const { return bridge_->admission_rules().invoke_key; }

  testing_support::IpcRequest post(std::string uri, std::string key_header) const {
    testing_support::IpcRequest request{"POST", std::move(uri), {}, {}};
    request.headers.add("Content-Type", "application/json");
    request.headers.add("Origin", "https://tessaline.example");
    request.headers.add("Host-Callback", "1");
    request.headers.add("Host-Error", "2");
    request.headers.add("Host-Invoke-Key", key_header);
    return request;
  }

  std::vector<protocol::Response> send(const testing_support::IpcRequest& request,
                                       const protocol::WebviewLabels* labels = &kLabels) {
    // The steps the inbox takes, the body at hand.
    std::vector<protocol::Response> replies;
    const auto reply = [&](protocol::Response answer) { replies.push_back(std::move(answer)); };
    testing_support::IpcRequest copy = request;
    auto start = bridge_->start_ipc_request(copy.method, copy.uri, std::move(copy.headers), labels);
    if (auto* answer = std::get_if<protocol::Response>(&start)) {
      reply(std::move(*answer));
    } else {
      bridge_->admit_ipc_command(
          bridge_->complete_ipc_command(std::get<bridge::CommandHead>(std::move(start)),
                                        std::move(copy.body), *labels),
          *labels, reply);
    }
    return replies;
  }

  std::vector<std::string> post_message(const std::string& text,
                                        const bridge::CommittedDocument& document) {
    std::vector<std::string> scripts;
    bridge_->admit_port_message(bridge_->read_port_message(text, document, kLabels), document,
                                kLabels,
                                [&](std::string script) { scripts.push_back(std::move(script)); });
    return scripts;
  }
  std::vector<std::string> post_message(const std::string& text,
                                        const std::string& address = "https://tessaline.example/") {
    const bridge::CommittedDocument document{address};
    document.token = kReportedToken;
    return post_message(text, document);
  }
  // What the document's transport posts first.
  std::string report(std::string_view token, std::string_view with_key) const {
    return nlohmann::json{{"__HOST_DOCUMENT_TOKEN__", token}, {"__HOST_INVOKE_KEY__", with_key}}
        .dump();
  }

  static constexpr std::string_view kReportedToken = "00112233445566778899aabbccddeeff";
  static constexpr std::string_view kMessageToken = "0123456789abcdef0123456789abcdef";

  // Static because the default argument of send takes its address, which a non-static member could
  // not supply.
  static inline const protocol::WebviewLabels kLabels{"main", "main"};
  host::App app_;
  std::unique_ptr<bridge::Bridge> bridge_;
  std::vector<std::string> log_;
};

std::string body_of(const protocol::Response& reply) {
  return std::string(reply.body.begin(), reply.body.end());
}

TEST_F(BridgeTest, AnswersTheSchemeByMethodWebViewAndAdmission) {
  EXPECT_EQ(key().size(), 20u);
  testing_support::IpcRequest get{"GET", "ipc://localhost/x", {}, {}};
  auto replies = send(get);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].status, 405u);

  get.method = "OPTIONS";
  replies = send(get);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].status, 200u);
  EXPECT_EQ(replies[0].header("Access-Control-Allow-Headers"), "*");

  replies = send(post("ipc://localhost/plugin%3Awindow%7Cset_title", key()), nullptr);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].status, 500u);
  EXPECT_EQ(body_of(replies[0]), "failed to acquire webview reference");

  auto missing_key = post("ipc://localhost/plugin%3Awindow%7Cset_title", key());
  missing_key.headers = {};
  missing_key.headers.add("Origin", "https://tessaline.example");
  replies = send(missing_key);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].status, 500u);
  EXPECT_EQ(body_of(replies[0]), "missing Host-Invoke-Key header");

  replies = send(post("ipc://localhost/plugin%3Awindow%7Cset_title", key()));
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].status, 200u);
  EXPECT_EQ(replies[0].header("Host-Response"), "error");
  EXPECT_EQ(body_of(replies[0]), "\"Command plugin:window|set_title not allowed by ACL\"");

  EXPECT_TRUE(log_.empty());
  // The run key is random: change its first character to one it does not have.
  std::string wrong_key = key();
  wrong_key[0] = wrong_key[0] == 'x' ? 'y' : 'x';
  replies = send(post("ipc://localhost/plugin%3Awindow%7Cset_title", wrong_key));
  EXPECT_TRUE(replies.empty());
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_EQ(log_[0].find(key()), std::string::npos);
}

// Every script the port brings runs only in one document: an answer in the one whose token the
// command carried, a console error in the one whose token the committed document reported.
std::string in_document(std::string_view token, std::string_view script) {
  return "if(window.__HOST_DOCUMENT_TOKEN__===\"" + std::string(token) + "\"){" +
         std::string(script) + "\n}";
}

TEST_F(BridgeTest, AnswersTheMessagePortWithEvaluatedCallbacks) {
  const nlohmann::json message = {{"cmd", "plugin:webview|print"},
                                  {"callback", 11},
                                  {"error", 12},
                                  {"payload", nlohmann::json::object()},
                                  {"options", {{"customProtocolIpcBlocked", true}}},
                                  {"__HOST_DOCUMENT_TOKEN__", kMessageToken},
                                  {"__HOST_INVOKE_KEY__", key()}};
  EXPECT_EQ(post_message(message.dump()), std::vector<std::string>{in_document(
                                              kMessageToken,
                                              "window.__HOST_INTERNALS__.runCallback(12, \"Command "
                                              "plugin:webview|print not allowed by ACL\")")});

  auto fetch = message;
  fetch["cmd"] = "plugin:__HOST_CHANNEL__|fetch";
  fetch["options"] = {{"headers", {{"Host-Channel-Id", "4000000000"}}}};
  EXPECT_EQ(post_message(fetch.dump(), "http://elsewhere.example:8080/page"),
            std::vector<std::string>{in_document(
                kMessageToken, "window.__HOST_INTERNALS__.runCallback(12, \"data not found\")")});

  auto bad = message;
  bad["callback"] = -1;
  const std::string bad_callback =
      "console.error(\"invalid value for `callback`: expected an unsigned 32-bit integer\")";
  EXPECT_EQ(post_message(bad.dump()),
            std::vector<std::string>{in_document(kReportedToken, bad_callback)});

  // Ignored: text that is not UTF-8, and documents whose address is not a URL.
  EXPECT_TRUE(post_message("{\"cmd\":\"\xFF\"}").empty());
  EXPECT_TRUE(post_message(message.dump(), "about blank").empty());

  auto wrong = message;
  wrong["__HOST_INVOKE_KEY__"] = key().substr(0, 19);
  EXPECT_TRUE(post_message(wrong.dump()).empty());
  EXPECT_EQ(log_.size(), 1u);
}

// A command without a token of the transport's form names no document, so its answer runs
// nowhere; what stands in a token's place is never copied into a script.
TEST_F(BridgeTest, AnswersNoPortCommandWithoutADocumentToken) {
  struct Case {
    const char* name;
    nlohmann::json token;  // null: no token member
  };
  const std::vector<Case> cases = {
      {"none", nullptr},
      {"one digit short", std::string(kMessageToken.substr(1))},
      {"one digit more", std::string(kMessageToken) + "0"},
      {"upper-case digits", "0123456789ABCDEF0123456789ABCDEF"},
      {"a quote that would end the script's text", "0123456789abcdef0123456789abcde\""},
      {"a number", 12345},
      {"an object", {{"a", std::string(kMessageToken)}}},
      {"long", std::string(1 << 20, 'a')},
  };
  for (const Case& c : cases) {
    nlohmann::json message = {{"cmd", "plugin:webview|print"},
                              {"callback", 11},
                              {"error", 12},
                              {"payload", nlohmann::json::object()}};
    if (!c.token.is_null()) message["__HOST_DOCUMENT_TOKEN__"] = c.token;
    message["__HOST_INVOKE_KEY__"] = key();
    EXPECT_EQ(post_message(message.dump()), std::vector<std::string>{}) << c.name;
  }
  EXPECT_TRUE(log_.empty());
}

// The document's first message reports its token, once: only with the run's key, and a later
// report (a frame's, say, or one sent for the document before) changes nothing.
TEST_F(BridgeTest, LearnsADocumentsTokenFromItsFirstReport) {
  const std::string broken = "{\"cmd\":1}";
  const std::string broken_error = "console.error(\"invalid type for `cmd`: expected a string\")";
  const bridge::CommittedDocument document{"https://tessaline.example/"};
  // Until the document reports, nothing tells it from the next: its console errors wait for no
  // one and are let go.
  EXPECT_EQ(post_message(broken, document), std::vector<std::string>{});
  EXPECT_EQ(post_message(report(kReportedToken, "not-the-key"), document),
            std::vector<std::string>{});
  EXPECT_EQ(document.token, "");
  // A token of another form is no report (a message missing its `cmd`).
  EXPECT_EQ(post_message(report(std::string(31, 'a'), key()), document),
            std::vector<std::string>{});
  EXPECT_EQ(document.token, "");
  EXPECT_EQ(post_message(report(kReportedToken, key()), document), std::vector<std::string>{});
  EXPECT_EQ(document.token, kReportedToken);
  EXPECT_EQ(post_message(report(kMessageToken, key()), document), std::vector<std::string>{});
  EXPECT_EQ(document.token, kReportedToken);
  EXPECT_EQ(post_message(broken, document),
            std::vector<std::string>{in_document(kReportedToken, broken_error)});
  EXPECT_TRUE(log_.empty());
}

// A JSON body is built into a tree only for a command admission hands on: a wrong key or a
// refusal never reads it. It is still checked first, so a malformed body gets its parse error
// whatever becomes of the command.
TEST_F(BridgeTest, BuildsAJsonBodyOnlyForACommandThatReadsIt) {
  const auto complete = [&](const std::string& command, const std::string& key_header,
                            std::string_view body) {
    testing_support::IpcRequest request = post("ipc://localhost/" + command, key_header);
    auto head = bridge::parse_command_head(request.uri, std::move(request.headers));
    return bridge_->complete_ipc_command(std::move(head.value()),
                                         protocol::RawBytes(body.begin(), body.end()), kLabels);
  };
  const std::string body = R"({"value":[{},{},{"x":1}]})";
  const std::string channel_fetch = "plugin%3A__HOST_CHANNEL__%7Cfetch";
  const std::string refused = "plugin%3Awindow%7Cset_title";
  EXPECT_EQ(std::get<nlohmann::json>(complete(channel_fetch, key(), body).value().request.body),
            nlohmann::json::parse(body));
  for (const auto& [command, key_header] :
       {std::pair{refused, key()}, std::pair{channel_fetch, std::string("not the key")}}) {
    EXPECT_TRUE(std::get<nlohmann::json>(complete(command, key_header, body).value().request.body)
                    .is_null())
        << command;
    auto broken = complete(command, key_header, R"({"value":[{},{})");
    ASSERT_FALSE(broken);
    EXPECT_NE(broken.error().message.find("parse error"), std::string::npos);
  }
}

}  // namespace
