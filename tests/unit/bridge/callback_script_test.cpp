/*
 * Pins down the JavaScript text the bridge writes to hand answers, guarded scripts and error
 * messages to a page. The data_expression tests settle how an answer's JSON becomes an argument;
 * the answer_script tests then check that argument inside the whole runCallback call, for small,
 * invalid and large answers. Nothing here runs a script: the tests compare strings, so in the
 * exact comparisons one changed space fails.
 */
#include "bridge/callback_script.hpp"

#include <gtest/gtest.h>

namespace {

// The frame {"a":""} takes 8 characters, so a length of 10240 gives 10232 x's. A length below 8
// would wrap the unsigned subtraction round to a huge count.
std::string object_text_of_length(std::size_t length) {
  // {"a":"xxx..."} with as many x as needed.
  return "{\"a\":\"" + std::string(length - 8, 'x') + "\"}";
}

TEST(DataExpression, WrapsLongObjectsAndArraysInJsonParse) {
  const std::string at_limit = object_text_of_length(bridge::kJsonParseThreshold);
  ASSERT_EQ(at_limit.size(), 10240u);
  EXPECT_EQ(bridge::data_expression(at_limit), at_limit);
  const std::string above = object_text_of_length(bridge::kJsonParseThreshold + 1);
  EXPECT_EQ(bridge::data_expression(above), "JSON.parse('" + above + "')");

  const std::string array = "[" + std::string(10240, ' ') + "]";
  EXPECT_TRUE(bridge::data_expression(array).starts_with("JSON.parse('[ "));
  // Strings and other values stay as they are whatever their length.
  const std::string string = "\"" + std::string(20000, 'x') + "\"";
  EXPECT_EQ(bridge::data_expression(string), string);
  const std::string number = std::string(20000, '1');
  EXPECT_EQ(bridge::data_expression(number), number);
}

TEST(DataExpression, EscapesWhatWouldEndTheScriptString) {
  const std::string padding(10240, ' ');
  // The padding takes the text over the threshold; shorter text would come back unescaped.
  // Backslashes are doubled, the single quote gets one and the line breaks become \n and \r, while
  // double quotes need nothing inside a single-quoted string.
  const std::string text = "{\"a\":\"b\\\"c'd\\\\\"," + padding + "\n\r}";
  EXPECT_EQ(bridge::data_expression(text),
            "JSON.parse('{\"a\":\"b\\\\\"c\\'d\\\\\\\\\"," + padding + "\\n\\r}')");
}

TEST(AnswerScript, CallsRunCallbackWithTheAnswer) {
  struct Case {
    protocol::Answer answer;
    std::string script;
  };
  const Case cases[] = {
      {protocol::Answer::ok(nlohmann::json{{"a", 1}}),
       R"(window.__HOST_INTERNALS__.runCallback(17, {"a":1}))"},
      {protocol::Answer::ok(nullptr), "window.__HOST_INTERNALS__.runCallback(17, null)"},
      {protocol::Answer::ok_raw({0, 7, 255}),
       "window.__HOST_INTERNALS__.runCallback(17, [0,7,255])"},
      {protocol::Answer::ok_raw({}), "window.__HOST_INTERNALS__.runCallback(17, [])"},
      {protocol::Answer::error("Command plugin:webview|print not allowed by ACL"),
       R"(window.__HOST_INTERNALS__.runCallback(4294967295, "Command plugin:webview|print not allowed by ACL"))"},
      {protocol::Answer::error("</script>\u2028\"'"),
       "window.__HOST_INTERNALS__.runCallback(4294967295, \"</script>\u2028\\\"'\")"},
  };
  for (const Case& c : cases) {
    // Ok answers must name id 17 and errors the other id, which is also the largest u32: a signed
    // conversion would print it as -1.
    EXPECT_EQ(bridge::answer_script(c.answer, 17, 4294967295u), c.script);
  }
}

TEST(AnswerScript, SendsInvalidJsonToTheErrorCallbackAsAMessage) {
  // Pasted in as it is, this text would close the call early and run the alert, so it has to parse
  // as JSON before it becomes an argument.
  const auto answer = protocol::Answer::ok_body(protocol::JsonText{"{\"a\":1}); alert(1); ({"});
  const std::string script = bridge::answer_script(answer, 1, 2);
  ASSERT_TRUE(script.starts_with("window.__HOST_INTERNALS__.runCallback(2, \"")) << script;
  EXPECT_EQ(script.find("alert(1); ("), std::string::npos);
  EXPECT_NE(script.find("parse error"), std::string::npos) << script;
}

TEST(AnswerScript, WrapsLargeRawAnswers) {
  const protocol::RawBytes bytes(6000, 1);  // "[1,1,...]" is 12,001 bytes
  const std::string script = bridge::answer_script(protocol::Answer::ok_raw(bytes), 3, 4);
  EXPECT_TRUE(script.starts_with("window.__HOST_INTERNALS__.runCallback(3, JSON.parse('[1,1,"));
  EXPECT_TRUE(script.ends_with("1,1]'))"));
}

// The token is compared before anything of the script runs, its arguments included; a script
// ending in a line comment still closes.
TEST(DocumentScript, RunsTheScriptOnlyWhereThePagesTokenIsTheOneGiven) {
  EXPECT_EQ(bridge::document_script("00112233445566778899aabbccddeeff", "f(1) // x"),
            "if(window.__HOST_DOCUMENT_TOKEN__===\"00112233445566778899aabbccddeeff\"){f(1) // "
            "x\n}");
}

TEST(ConsoleErrorScript, QuotesTheMessage) {
  EXPECT_EQ(bridge::console_error_script("missing field `cmd`\n\")"),
            "console.error(\"missing field `cmd`\\n\\\")\")");
}

}  // namespace
