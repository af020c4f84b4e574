/*
 * Checks how a request to the ipc scheme becomes a command, and how answers and failures become
 * replies. Most tests start from one well-formed request, change a header, the body or the URI
 * through request_with, and send it through parse_command_request, which reads the head first and
 * the body after it. failure_of reduces the outcome to a text, so whole tables of faults can be
 * compared with the messages expected. The origin cache, the command name decoder and the replies
 * are tested directly, without a request.
 */
#include "bridge/ipc_request.hpp"

#include <gtest/gtest.h>

#include <map>

#include "ipc_request_support.hpp"
#include "protocol/texts.hpp"

namespace {

using testing_support::IpcRequest;

// A well-formed request with the given headers changed (nullopt removes one).
IpcRequest request_with(const std::map<std::string, std::optional<std::string>>& changes,
                        std::string body = "{\"value\":\"x\"}",
                        std::string uri = "ipc://localhost/plugin%3Awindow%7Cset_title") {
  std::map<std::string, std::optional<std::string>> headers = {
      {"Content-Type", "application/json"},
      {"Host-Invoke-Key", "0123456789abcdefghij"},
      {"Origin", "http://localhost:3001"},
      {"Host-Callback", "17"},
      {"Host-Error", "18"},
  };
  // A nullopt overwrites the default here and is skipped when the headers are added, which is how
  // a header gets removed. The map compares names with case, so a change must spell the name as
  // the defaults do; "origin" would be added beside "Origin" instead of replacing it.
  for (const auto& [name, value] : changes) {
    headers[name] = value;
  }
  IpcRequest request{"POST", std::move(uri), {}, protocol::RawBytes(body.begin(), body.end())};
  for (const auto& [name, value] : headers) {
    if (value) {
      request.headers.add(name, *value);
    }
  }
  return request;
}

// Gives the error message, or "<parsed>" when the request was accepted, so that an unexpected
// success shows up as a plain text mismatch. The request is copied for the call, since parsing
// moves the headers and body out of its argument.
std::string failure_of(const IpcRequest& request) {
  auto parsed = testing_support::parse_command_request(request);
  return parsed ? "<parsed>" : parsed.error().message;
}

TEST(IpcRequestParser, ReadsAWellFormedRequest) {
  const auto command = testing_support::parse_command_request(request_with({})).value();
  EXPECT_EQ(command.cmd, "plugin:window|set_title");
  EXPECT_EQ(command.callback, 17u);
  EXPECT_EQ(command.error, 18u);
  EXPECT_EQ(command.invoke_key, "0123456789abcdefghij");
  EXPECT_EQ(command.origin.origin(), "http://localhost:3001");
  EXPECT_EQ(std::get<nlohmann::json>(command.body), (nlohmann::json{{"value", "x"}}));
  // The headers stay with the command after the ids have been read from them, and are found
  // whatever the case of the name.
  EXPECT_EQ(command.headers.get("host-callback"), "17");
}

TEST(IpcRequestParser, GivesEachFailureItsText) {
  struct Case {
    std::map<std::string, std::optional<std::string>> changes;
    std::string body;
    std::string text;
  };
  const std::string json = "{}";
  // Each row spoils one header of a request that is otherwise well formed. Bytes outside printable
  // ASCII are reported as not being a string, before the value is read as a URL or number: "1\x7f"
  // fails that way, "17 " as not numeric. 4294967296 is one more than a u32 holds. An empty
  // content type is unknown, whereas an absent one means raw bytes.
  const Case cases[] = {
      {{{"Content-Type", "json"}}, json, "unknown content type"},
      {{{"Content-Type", ""}}, json, "unknown content type"},
      {{{"Host-Invoke-Key", std::nullopt}}, json, "missing Host-Invoke-Key header"},
      {{{"Host-Invoke-Key", "k\xC3\xA9y"}}, json, "Host invoke key header value must be a string"},
      {{{"Origin", std::nullopt}}, json, "missing Origin header"},
      {{{"Origin", "http://\xC3\xA9.example"}}, json, "Origin header value must be a string"},
      {{{"Origin", "null"}}, json, "Origin header is not a valid URL"},
      {{{"Origin", "http://"}}, json, "Origin header is not a valid URL"},
      {{{"Origin", "/relative"}}, json, "Origin header is not a valid URL"},
      {{{"Host-Callback", std::nullopt}}, json, "missing Host-Callback header"},
      {{{"Host-Callback", "1\x7f"}}, json, "Host callback header value must be a string"},
      {{{"Host-Callback", "-1"}}, json, "Host callback header value must be a numeric string"},
      {{{"Host-Callback", "17 "}}, json, "Host callback header value must be a numeric string"},
      {{{"Host-Callback", ""}}, json, "Host callback header value must be a numeric string"},
      {{{"Host-Callback", "4294967296"}},
       json,
       "Host callback header value must be a numeric string"},
      {{{"Host-Error", std::nullopt}}, json, "missing Host-Error header"},
      {{{"Host-Error", "\xFF"}}, json, "Host error header value must be a string"},
      {{{"Host-Error", "x"}}, json, "Host error header value must be a numeric string"},
      {{{"Content-Type", "text/plain"}}, json, "content type text/plain is not implemented"},
      {{{"Content-Type", "Text/HTML; charset=utf-8"}},
       json,
       "content type Text/HTML; charset=utf-8 is not implemented"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failure_of(request_with(c.changes, c.body)), c.text) << c.text;
  }
}

TEST(IpcRequestParser, ReportsTheJsonReadersMessage) {
  const std::string message = failure_of(request_with({}, "{"));
  EXPECT_NE(message.find("parse error"), std::string::npos) << message;
  // The byte 0xFF occurs nowhere in valid UTF-8, so a string holding it fails in the reader
  // although the brackets and quotes match.
  EXPECT_NE(failure_of(request_with({}, "{\"a\":\"\xFF\"}")).find("parse error"),
            std::string::npos);
}

TEST(IpcRequestParser, StopsAtTheFirstFailureInOrder) {
  // Content type first, then key, origin, callback, error, body.
  EXPECT_EQ(failure_of(request_with({{"Content-Type", "??"}, {"Host-Invoke-Key", std::nullopt}})),
            "unknown content type");
  // Three faults at once, key, origin and body; only the key may be reported.
  EXPECT_EQ(
      failure_of(request_with({{"Host-Invoke-Key", std::nullopt}, {"Origin", std::nullopt}}, "{")),
      "missing Host-Invoke-Key header");
  EXPECT_EQ(failure_of(request_with({{"Origin", "null"}, {"Host-Callback", std::nullopt}})),
            "Origin header is not a valid URL");
  EXPECT_EQ(failure_of(request_with({{"Host-Callback", "x"}, {"Host-Error", std::nullopt}})),
            "Host callback header value must be a numeric string");
  EXPECT_EQ(failure_of(request_with({{"Host-Error", std::nullopt}}, "{")),
            "missing Host-Error header");
}

TEST(IpcRequestParser, ReadsBodiesByContentType) {
  // An empty JSON body is an empty object.
  EXPECT_EQ(std::get<nlohmann::json>(
                testing_support::parse_command_request(request_with({}, "")).value().body),
            nlohmann::json::object());
  // Raw bytes pass through untouched, also when the content type is absent or not text.
  const std::string bytes("\x00\xFF{", 3);
  // The bytes begin with a zero and are not JSON, so any attempt to parse them would fail. The
  // last type starts like JSON but holds bytes that are not text, and so counts as no content
  // type.
  for (const auto& type : std::vector<std::optional<std::string>>{
           "application/octet-stream", std::nullopt, "application/json\xC3\xA9"}) {
    const auto command =
        testing_support::parse_command_request(request_with({{"Content-Type", type}}, bytes))
            .value();
    EXPECT_EQ(std::get<protocol::RawBytes>(command.body),
              protocol::RawBytes(bytes.begin(), bytes.end()));
  }
  // Media type parameters do not change the kind of body.
  const auto command =
      testing_support::parse_command_request(
          request_with({{"Content-Type", "application/json; charset=UTF-8"}}, "[1]"))
          .value();
  EXPECT_EQ(std::get<nlohmann::json>(command.body), nlohmann::json::array({1}));
  // Callback ids with a plus sign, and the largest u32.
  const auto ids = testing_support::parse_command_request(
                       request_with({{"Host-Callback", "+17"}, {"Host-Error", "4294967295"}}))
                       .value();
  EXPECT_EQ(ids.callback, 17u);
  EXPECT_EQ(ids.error, 4294967295u);
}

TEST(IpcRequestParser, BoundsBodySizeAndNesting) {
  EXPECT_NE(protocol::kBodyTooLargeText.find(std::to_string(protocol::kMaxCommandBytes)),
            std::string::npos);
  const std::string at_limit(protocol::kMaxCommandBytes, 'x');
  // A body of x's is not JSON either, so getting the size text for application/json shows that the
  // size is checked before the reader runs.
  for (const char* type : {"application/octet-stream", "application/json"}) {
    EXPECT_EQ(failure_of(request_with({{"Content-Type", type}}, at_limit + "x")),
              protocol::kBodyTooLargeText)
        << type;
  }
  const auto command = testing_support::parse_command_request(
                           request_with({{"Content-Type", "application/octet-stream"}}, at_limit))
                           .value();
  EXPECT_EQ(std::get<protocol::RawBytes>(command.body).size(), protocol::kMaxCommandBytes);

  // A million levels of arrays: refused as JSON that does not parse, never written out.
  const std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
  EXPECT_EQ(failure_of(request_with({}, deep)), "JSON nested deeper than 512 levels");
  // The headers are judged before the body is looked at.
  EXPECT_EQ(failure_of(request_with({{"Host-Invoke-Key", std::nullopt}}, at_limit + "x")),
            "missing Host-Invoke-Key header");
}

// The origin of the last head is kept for the next: the same text gives the same URL, another
// text is parsed afresh, and a text that is no URL is refused every time.
TEST(IpcRequestParser, KeepsTheLastOriginParsed) {
  bridge::OriginCache origins;
  // The order matters, as one cache serves the whole loop: a first parse, a repeat, a replacement,
  // a refusal twice over, and a return to the first text after other texts have come between.
  for (const char* text :
       {"https://tessaline.example", "https://tessaline.example", "http://localhost:3001",
        "not a url", "not a url", "https://tessaline.example"}) {
    auto cached = origins.parse(text);
    auto fresh = support::Url::parse(text);
    // Has to stop the test on a mismatch, because the cached result is dereferenced below on the
    // strength of the fresh one.
    ASSERT_EQ(cached.has_value(), fresh.has_value()) << text;
    if (fresh) {
      EXPECT_EQ(cached->text(), fresh->text());
      EXPECT_TRUE(cached->same_origin(*fresh)) << text;
    }
  }
}

TEST(IpcRequestParser, DecodesTheCommandName) {
  struct Case {
    const char* uri;
    const char* name;
  };
  // Query and fragment are cut off, and %2F becomes a slash within the name. Three escapes can
  // form one character, as %E2%82%AC does, while %FF and %C3 are each invalid UTF-8 and turn into
  // one U+FFFD apiece. A percent sign without two hex digits after it stays as written, and a URI
  // without a path gives an empty name.
  for (const Case& c : {
           Case{"ipc://localhost/plugin%3Awebview%7Cprint", "plugin:webview|print"},
           Case{"ipc://localhost/plugin:shell|open?x=1#f", "plugin:shell|open"},
           Case{"ipc://localhost/a%2Fb%20c", "a/b c"},
           Case{"ipc://localhost/%E2%82%AC", "\xE2\x82\xAC"},
           Case{"ipc://localhost/%FF%C3", "\xEF\xBF\xBD\xEF\xBF\xBD"},
           Case{"ipc://localhost/100%", "100%"},
           Case{"ipc://localhost/%zz%4", "%zz%4"},
           Case{"ipc://localhost/", ""},
           Case{"ipc://localhost", ""},
           Case{"ipc://localhost?x", ""},
       }) {
    EXPECT_EQ(bridge::command_name_of(c.uri), c.name) << c.uri;
  }
}

TEST(IpcReplies, CarryStatusHeadersAndBody) {
  struct Case {
    protocol::Response reply;
    unsigned status;
    std::string content_type;
    std::string host_response;
    std::string body;
  };
  // A command that fails is still answered with status 200 and is told apart by Host-Response
  // "error"; status 500 is for requests that never got as far as an answer.
  const Case cases[] = {
      {bridge::preflight_reply(), 200, "", "", ""},
      {bridge::method_not_allowed_reply(), 405, "text/plain", "",
       "only POST and OPTIONS are allowed"},
      {bridge::failure_reply("missing Origin header"), 500, "text/plain", "",
       "missing Origin header"},
      {bridge::failure_reply(protocol::kNoWebviewText), 500, "text/plain", "",
       "failed to acquire webview reference"},
      {bridge::answer_reply(protocol::Answer::ok(nlohmann::json{{"a", 1}})), 200,
       "application/json", "ok", R"({"a":1})"},
      {bridge::answer_reply(protocol::Answer::ok_raw({0, 255})), 200, "application/octet-stream",
       "ok", std::string("\x00\xFF", 2)},
      {bridge::answer_reply(protocol::Answer::error("Command x not found")), 200,
       "application/json", "error", R"("Command x not found")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.reply.status, c.status) << c.body;
    EXPECT_EQ(c.reply.header("Content-Type"), c.content_type) << c.body;
    EXPECT_EQ(c.reply.header("Host-Response"), c.host_response) << c.body;
    EXPECT_EQ(std::string(c.reply.body.begin(), c.reply.body.end()), c.body);
    EXPECT_EQ(c.reply.header("Access-Control-Allow-Origin"), "*") << c.body;
    // Browsers hide such a header from cross-origin scripts unless it is exposed, and without it a
    // page could not tell an error from a result.
    EXPECT_EQ(c.reply.header("Access-Control-Expose-Headers"), "Host-Response") << c.body;
  }
  EXPECT_EQ(bridge::preflight_reply().header("Access-Control-Allow-Headers"), "*");
}

}  // namespace
