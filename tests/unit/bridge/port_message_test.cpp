#include "bridge/port_message.hpp"

#include <gtest/gtest.h>

#include <cstdio>

#include "../allocation_count.hpp"
#include "protocol/texts.hpp"

namespace {

using nlohmann::json;

constexpr std::string_view kKey = "0123456789abcdefghij";
// A well-formed message with members replaced (a null in `changes` removes one).
std::string message_with(const json& changes) {
  // The flag under options is true so that reading it can be told from the false a message without
  // it gives. The member "ignored" belongs to no field, so each successful parse also shows that
  // unknown members are accepted.
  json message = {{"cmd", "plugin:window|set_title"},
                  {"callback", 17},
                  {"error", 18},
                  {"payload", {{"value", "x"}}},
                  {"options", {{"customProtocolIpcBlocked", true}}},
                  {"__HOST_INVOKE_KEY__", "0123456789abcdefghij"},
                  {"ignored", 1}};
  // Because null means removal, this helper cannot produce a member that is present and null; a
  // test that needs one edits the parsed text itself.
  for (const auto& [name, value] : changes.items()) {
    if (value.is_null()) {
      message.erase(name);
    } else {
      // A member is replaced whole, not merged: changing options to hold just headers also drops
      // customProtocolIpcBlocked.
      message[name] = value;
    }
  }
  return message.dump();
}

// An unexpected success becomes "<parsed>", so the comparison fails with a readable value instead
// of asking a successful result for its error.
std::string failure_of(const std::string& text) {
  auto parsed = bridge::parse_port_message(text);
  return parsed ? "<parsed>" : parsed.error().message;
}

TEST(ParsedPortMessage, ReadsEveryMember) {
  const auto message = bridge::parse_port_message(message_with(json::object())).value();
  EXPECT_EQ(message.cmd, "plugin:window|set_title");
  EXPECT_EQ(message.callback, 17u);
  EXPECT_EQ(message.error, 18u);
  EXPECT_EQ(message.payload, (json{{"value", "x"}}));
  EXPECT_TRUE(message.custom_protocol_ipc_blocked);
  EXPECT_EQ(message.invoke_key, "0123456789abcdefghij");
  EXPECT_TRUE(message.headers.entries().empty());

  // 4294967295 is 2^32 - 1, the largest callback accepted. The new options object has no
  // customProtocolIpcBlocked, which therefore reads as false.
  const auto with_headers =
      bridge::parse_port_message(
          message_with({{"options", {{"headers", {{"Host-Channel-Id", "5"}}}}},
                        {"callback", 4294967295u},
                        {"payload", {1, 2}}}))
          .value();
  // The header was sent as Host-Channel-Id; the lookup in lower case shows that names match
  // whatever their case.
  EXPECT_EQ(with_headers.headers.get("host-channel-id"), "5");
  EXPECT_FALSE(with_headers.custom_protocol_ipc_blocked);
  EXPECT_EQ(with_headers.callback, 4294967295u);
  // Headers may be absent or null; both parse.
  for (const json& options : {json::object(), json::object({{"headers", nullptr}})}) {
    EXPECT_TRUE(bridge::parse_port_message(message_with({{"options", options}})).has_value());
  }
  // Null options have to be set directly, since message_with would remove the member. Null and
  // absent are then tried in turn.
  auto without_options = json::parse(message_with(json::object()));
  without_options["options"] = nullptr;
  EXPECT_TRUE(bridge::parse_port_message(without_options.dump()).has_value());
  without_options.erase("options");
  EXPECT_TRUE(bridge::parse_port_message(without_options.dump()).has_value());
}

// The payload of a message whose command will not read it (another key, a refusal) is checked
// but never built: a page can make a tree cost thirty times its text. The decision sees the rest
// of the message, and every failure reads the same either way.
TEST(ParsedPortMessage, BuildsThePayloadOnlyWhenItIsRead) {
  std::vector<std::string> asked;
  // The returned callback records what it was shown and gives a fixed answer. It holds `asked` by
  // reference, so it must not outlive this test.
  const auto reads_if = [&](bool read) {
    return [&asked, read](const bridge::ParsedPortMessage& message) {
      asked.push_back(message.cmd + " " + message.invoke_key);
      return read;
    };
  };
  // The second payload is [[1,{"a":[]}],2], which mixes nested arrays and objects where the first
  // is a flat object.
  for (const json& payload : {json{{"value", "x"}}, json{{1, {{"a", json::array()}}}, 2}}) {
    const std::string text = message_with({{"payload", payload}});
    EXPECT_EQ(bridge::parse_port_message(text, reads_if(true)).value().payload, payload);
    const auto unread = bridge::parse_port_message(text, reads_if(false)).value();
    EXPECT_TRUE(unread.payload.is_null()) << payload;
    EXPECT_EQ(unread.invoke_key, kKey);
  }
  // Two payloads, each parsed with both answers, make four calls: the decision is asked once per
  // parse. This has to be compared before the parses below, which add to the same list.
  EXPECT_EQ(asked, std::vector<std::string>(4, "plugin:window|set_title " + std::string(kKey)));
  // Scalars cost no more than their text, and are kept as they were sent.
  EXPECT_EQ(
      bridge::parse_port_message(message_with({{"payload", "y"}}), reads_if(false)).value().payload,
      "y");
  // With duplicate members the last counts, as it does for every other member.
  const std::string twice = R"({"cmd":"a","callback":1,"error":2,"payload":[1],"payload":{"b":2},)"
                            R"("__HOST_INVOKE_KEY__":"0123456789abcdefghij"})";
  // The key comes after both payloads in this text, so the payload's place among the members does
  // not matter to the result.
  EXPECT_EQ(bridge::parse_port_message(twice, reads_if(true)).value().payload, (json{{"b", 2}}));
  // Without its last character the text lacks the closing brace. The payload itself is complete,
  // yet declining to read it must not hide the syntax error after it.
  auto broken = bridge::parse_port_message(twice.substr(0, twice.size() - 1), reads_if(false));
  ASSERT_FALSE(broken);
  EXPECT_NE(broken.error().message.find("parse error"), std::string::npos);
}

// A message admission will not hand on (another key, a refused command) builds no member of
// itself beyond the scalars it reads, whatever the member's name: options of a million values or
// headers cost a tree of hundreds of MiB, and a frame without the key can send them again and
// again. Handed on, the same message builds them.
TEST(ParsedPortMessage, BuildsNothingOfAMessageThatIsNotHandedOn) {
  constexpr std::size_t kValues = 1'000'000;
  std::string numbers;
  std::string headers;
  for (std::size_t i = 0; i < kValues; ++i) {
    numbers += (i ? "," : "") + std::to_string(i % 10);
    headers += (i ? ",\"h" : "\"h") + std::to_string(i) + "\":\"v\"";
  }
  const std::string head = R"({"cmd":"plugin:window|set_title","callback":1,"error":2,)";
  const std::string tail = R"(,"__HOST_INVOKE_KEY__":"0123456789abcdefghij"})";
  struct Case {
    const char* shape;
    std::string members;
  };
  const Case cases[] = {
      {"options of a million values", R"("payload":{},"options":{"x":[)" + numbers + "]}"},
      {"a million headers", R"("payload":{},"options":{"headers":{)" + headers + "}}"},
      {"a million headers after the last member read",
       R"("payload":null)" + tail.substr(0, tail.size() - 1) + R"(,"options":{"headers":{)" +
           headers + "}}"},
      {"a payload of a million values", R"("payload":[)" + numbers + "]"},
      {"a member of another name", R"("payload":1,"headers":{)" + headers + "}"},
      {"a million members of other names", R"("payload":1,)" + headers},
  };
  // Far more than the scalars read, far less than any tree of a million values.
  constexpr std::size_t kUnbuiltBytes = 256 * 1024;
  for (const Case& c : cases) {
    const std::string text = head + c.members + tail;
    ASSERT_TRUE(nlohmann::json::accept(text)) << c.shape;
    bool asked = false;
    const std::size_t unbuilt = test::bytes_allocated_by([&] {
      const auto message = bridge::parse_port_message(text, [&](const auto&) {
        asked = true;
        return false;
      });
      ASSERT_TRUE(message) << c.shape << ": " << message.error().message;
      EXPECT_EQ(message->cmd, "plugin:window|set_title");
      EXPECT_TRUE(message->headers.entries().empty()) << c.shape;
    });
    EXPECT_TRUE(asked) << c.shape;
    EXPECT_LT(unbuilt, kUnbuiltBytes) << c.shape;
    const std::size_t built = test::bytes_allocated_by(
        [&] { ASSERT_TRUE(bridge::parse_port_message(text, [](const auto&) { return true; })); });
    std::printf("# %s: %zu bytes allocated when not handed on, %zu when handed on\n", c.shape,
                unbuilt, built);
  }
  // Handed on, the headers are all there.
  const auto built = bridge::parse_port_message(head + cases[1].members + tail).value();
  EXPECT_EQ(built.headers.entries().size(), kValues);
  EXPECT_EQ(built.headers.get("h999999"), "v");
}

// Each case spoils one member of the good message, so the text expected can come from that member
// alone.
TEST(ParsedPortMessage, NamesWhatIsWrong) {
  struct Case {
    json changes;
    std::string text;
  };
  // A null change removes the member, hence the "missing field" texts. For callback, 4294967296 is
  // the first value past 32 bits, and neither 1.5 nor the string "17" is converted. Header
  // failures quote the name and value: a string appears raw, line break included, and the number 5
  // as its JSON.
  const Case cases[] = {
      {{{"cmd", nullptr}}, "missing field `cmd`"},
      {{{"cmd", 5}}, "invalid type for `cmd`: expected a string"},
      {{{"callback", nullptr}}, "missing field `callback`"},
      {{{"callback", -1}}, "invalid value for `callback`: expected an unsigned 32-bit integer"},
      {{{"callback", 4294967296u}},
       "invalid value for `callback`: expected an unsigned 32-bit integer"},
      {{{"callback", 1.5}}, "invalid value for `callback`: expected an unsigned 32-bit integer"},
      {{{"callback", "17"}}, "invalid value for `callback`: expected an unsigned 32-bit integer"},
      {{{"error", nullptr}}, "missing field `error`"},
      {{{"error", true}}, "invalid value for `error`: expected an unsigned 32-bit integer"},
      {{{"payload", nullptr}}, "missing field `payload`"},
      {{{"__HOST_INVOKE_KEY__", nullptr}}, "missing field `__HOST_INVOKE_KEY__`"},
      {{{"__HOST_INVOKE_KEY__", json::array()}},
       "invalid type for `__HOST_INVOKE_KEY__`: expected a string"},
      {{{"options", "x"}}, "invalid type for `options`: expected an object or null"},
      {{{"options", {{"customProtocolIpcBlocked", 1}}}},
       "invalid type for `options.customProtocolIpcBlocked`: expected a boolean"},
      {{{"options", {{"headers", json::array()}}}},
       "invalid type for `options.headers`: expected an object"},
      {{{"options", {{"headers", {{"a b", "v"}}}}}}, "invalid header `a b`: `v`"},
      {{{"options", {{"headers", {{"", "v"}}}}}}, "invalid header ``: `v`"},
      {{{"options", {{"headers", {{"x", "a\nb"}}}}}}, "invalid header `x`: `a\nb`"},
      {{{"options", {{"headers", {{"x", 5}}}}}}, "invalid header `x`: `5`"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failure_of(message_with(c.changes)), c.text) << c.changes.dump();
  }
  // Valid JSON of the wrong kind gets its own text, not a parse error.
  EXPECT_EQ(failure_of("[1]"), "invalid type: expected a message object");
  // In order: no text, an unfinished object, a byte that is not UTF-8 inside a string, and a word
  // that is not JSON.
  for (const char* text : {"", "{", "{\"cmd\":\"\xFF\"}", "nope"}) {
    EXPECT_NE(failure_of(text).find("parse error"), std::string::npos) << text;
  }
}

TEST(ParsedPortMessage, BoundsSizeAndNestingInEveryPosition) {
  // The message quotes the limit as a number, so changing the constant without the text fails
  // here.
  EXPECT_NE(protocol::kMessageTooLargeText.find(std::to_string(protocol::kMaxCommandBytes)),
            std::string::npos);
  // The payload string alone has as many bytes as the limit, so the members around it push the
  // whole text over.
  const std::string big = message_with({{"payload", std::string(protocol::kMaxCommandBytes, 'x')}});
  EXPECT_EQ(failure_of(big), protocol::kMessageTooLargeText);

  // A header value nested a million levels deep once brought the process down when the
  // failure message wrote it out; every position is refused before anything is built.
  const std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
  // The deep value is tried as a header value, the payload, the command and the whole message. The
  // last two would also fail for missing members or for not being an object, so the nesting
  // failure has to come first.
  for (
      const std::string& text : {
          R"({"cmd":"x","callback":1,"error":2,"__HOST_INVOKE_KEY__":"k","options":{"headers":{"a":)" +
              deep + "}}}",
          R"({"cmd":"x","callback":1,"error":2,"__HOST_INVOKE_KEY__":"k","payload":)" + deep + "}",
          R"({"cmd":)" + deep + "}",
          deep,
      }) {
    EXPECT_EQ(failure_of(text), "JSON nested deeper than 512 levels");
  }
}

// The ids and the document token come from the text's end alone, as the transport writes them
// before the key; any other ending gives none, so nothing is answered to ids that were not the
// page's, nor in a document the text does not name.
TEST(KeyedMessageCallbacks, ReadsTheIdsAndTokenBeforeTheKey) {
  const std::string keyed = bridge::keyed_message_ending(kKey);
  const std::string head = R"({"cmd":"plugin:window|set_title","options":{},"payload":"x",)";
  const std::string token = "00112233445566778899aabbccddeeff";
  const std::string token_member = R"("__HOST_DOCUMENT_TOKEN__":")" + token + R"(",)";
  using Ids = std::optional<bridge::CallbackIds>;
  const auto ids = [&](std::uint32_t success, std::uint32_t error) {
    return Ids{bridge::CallbackIds{success, error, token}};
  };
  struct Case {
    std::string ids;  // between the payload and the key
    Ids expected;
  };
  const Case cases[] = {
      {R"("callback":17,"error":18,)" + token_member, ids(17, 18)},
      {R"("callback":0,"error":4294967295,)" + token_member, ids(0, 4294967295u)},
      {R"("callback":4294967296,"error":1,)" + token_member, std::nullopt},
      {R"("callback":17,"error":42949672950,)" + token_member, std::nullopt},
      {R"("callback":017,"error":18,)" + token_member, std::nullopt},
      {R"("callback":-1,"error":18,)" + token_member, std::nullopt},
      {R"("callback":17,"error":18.5,)" + token_member, std::nullopt},
      {R"("callback":17,"error":"18",)" + token_member, std::nullopt},
      {R"("error":18,"callback":17,)" + token_member, std::nullopt},
      {R"("callback":17, "error":18,)" + token_member, std::nullopt},
      {R"("callback":17,"error":18)" + token_member, std::nullopt},
      {R"(x"callback":17,"error":18,)" + token_member, std::nullopt},
      // The token: missing, too short, too long, not lowercase hex, or before the ids.
      {R"("callback":17,"error":18,)", std::nullopt},
      {R"("callback":17,"error":18,"__HOST_DOCUMENT_TOKEN__":"0011",)", std::nullopt},
      {R"("callback":17,"error":18,"__HOST_DOCUMENT_TOKEN__":"f)" + token + R"(",)", std::nullopt},
      {R"("callback":17,"error":18,"__HOST_DOCUMENT_TOKEN__":"00112233445566778899AABBCCDDEEFF",)",
       std::nullopt},
      {token_member + R"("callback":17,"error":18,)", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::string text = head + c.ids + keyed;
    // What the inbox reads of a message: its last units, never more.
    const std::string ending =
        text.substr(text.size() - std::min(text.size(), bridge::kCallbackIdsUnits + keyed.size()));
    EXPECT_EQ(bridge::keyed_message_callbacks(ending, keyed), c.expected) << c.ids;
  }
  // A message as short as its ids, read whole; and one that ends with another key.
  EXPECT_EQ(
      bridge::keyed_message_callbacks(R"({"callback":1,"error":2,)" + token_member + keyed, keyed),
      ids(1, 2));
  EXPECT_EQ(bridge::keyed_message_callbacks(head + R"("callback":1,"error":2,)" + token_member +
                                                bridge::keyed_message_ending("another-key"),
                                            keyed),
            Ids{});
  // The longest ids fit in what is read, the comma before them included.
  const std::string longest =
      head + R"("callback":4294967295,"error":4294967295,)" + token_member + keyed;
  EXPECT_EQ(bridge::keyed_message_callbacks(
                longest.substr(longest.size() - bridge::kCallbackIdsUnits - keyed.size()), keyed),
            ids(4294967295u, 4294967295u));
}

}  // namespace

namespace {

// The posting document's token is taken only in the transport's form: 32 lowercase hex digits.
TEST(ParsedPortMessage, TakesTheDocumentTokenOnlyInItsOwnForm) {
  const std::string token = "0123456789abcdef0123456789abcdef";
  struct Case {
    const char* name;
    json value;  // null: no token member
    std::string taken;
  };
  const std::vector<Case> cases = {
      {"the transport's form", token, token},
      {"absent", nullptr, ""},
      {"empty", "", ""},
      {"short", token.substr(1), ""},
      {"long", token + "0", ""},
      {"upper case", "0123456789ABCDEF0123456789ABCDEF", ""},
      {"not hex", "0123456789abcdef0123456789abcdeg", ""},
      {"a quote", "0123456789abcdef0123456789abcde\"", ""},
      {"a number", 1, ""},
      {"an array", json::array({token}), ""},
  };
  for (const Case& c : cases) {
    const auto message =
        bridge::parse_port_message(message_with({{"__HOST_DOCUMENT_TOKEN__", c.value}}));
    ASSERT_TRUE(message.has_value()) << c.name;
    EXPECT_EQ(message->document_token, c.taken) << c.name;
    EXPECT_EQ(message->kind, bridge::ParsedPortMessage::Kind::kCommand) << c.name;
  }
}

// The transport's first message in a document holds only its token and the key; without a
// token of the right form, or without a key, it is a message missing its members.
TEST(ParsedPortMessage, ReadsADocumentStartReport) {
  const std::string token = "00112233445566778899aabbccddeeff";
  const auto report = bridge::parse_port_message(
      json{{"__HOST_DOCUMENT_TOKEN__", token}, {"__HOST_INVOKE_KEY__", kKey}}.dump());
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->kind, bridge::ParsedPortMessage::Kind::kDocumentStart);
  EXPECT_EQ(report->document_token, token);
  EXPECT_EQ(report->invoke_key, kKey);

  EXPECT_EQ(
      failure_of(json{{"__HOST_DOCUMENT_TOKEN__", "x"}, {"__HOST_INVOKE_KEY__", kKey}}.dump()),
      protocol::missing_field_text("cmd"));
  EXPECT_EQ(failure_of(json{{"__HOST_DOCUMENT_TOKEN__", token}}.dump()),
            protocol::missing_field_text("cmd"));
  EXPECT_EQ(failure_of(json{{"__HOST_DOCUMENT_TOKEN__", token}, {"__HOST_INVOKE_KEY__", 5}}.dump()),
            protocol::missing_field_text("cmd"));
}

}  // namespace
