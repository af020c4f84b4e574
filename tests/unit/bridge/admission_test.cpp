/*
 * Tests how a command request's origin, invoke key and name are turned into an outcome and an
 * answer. Small helpers build URLs, origins and a hand-made authority, on which classification,
 * key comparison, name splitting and lookup are tested one at a time. Whole requests go through
 * judge and then admit, once against a real app's catalogue and groups and once against a registry
 * built in the test. The verdict is taken before the request is moved into admit, and the answer
 * comes back through a responder that a dropped request leaves unused. The log line tests hold to
 * one rule: the run's key does not appear, however the received bytes are cut or escaped.
 */
#include "bridge/admission.hpp"

#include <gtest/gtest.h>

#include "bridge/script_list.hpp"
#include "host/app.hpp"
#include "records/context.hpp"

namespace {

using bridge::RequestOrigin;
using catalogue::ExecutionContext;
using catalogue::ResolvedCommand;
using protocol::Answer;

// Twenty distinct characters, the length of a real run key. As no character repeats, a shortened,
// reversed or shifted copy cannot equal it by chance.
constexpr std::string_view kKey = "0123456789abcdefghij";

// For text known to parse: the result is unwrapped without a check, so a bad URL in a case is a
// mistake in the test and not an input to try.
support::Url url(std::string_view text) {
  return support::Url::parse(text).value();
}

// Built by hand rather than through classify_origin, so a lookup test does not depend on how
// origins are classified.
RequestOrigin local() {
  return {RequestOrigin::Kind::kLocal, url("https://tessaline.example")};
}

RequestOrigin remote(std::string_view text) {
  return {RequestOrigin::Kind::kRemote, url(text)};
}

TEST(Admission, ClassifiesOrigins) {
  const auto page = url("https://tessaline.example/desktop");
  struct Case {
    const char* origin;
    bool local;
  };
  // The port is compared after defaults are filled in, so :443 equals no port for https but :8443
  // does not. Host case is ignored, and a subdomain is another origin.
  for (const Case& c : {
           Case{"host://localhost", true},
           Case{"host://localhost/index.html", true},
           Case{"https://tessaline.example", true},
           Case{"https://tessaline.example:443/other", true},
           Case{"https://TESSALINE.example/", true},
           Case{"tess://anything", false},
           Case{"http://tessaline.example", false},
           Case{"https://tessaline.example:8443", false},
           Case{"https://sub.tessaline.example", false},
           Case{"https://other.example", false},
           Case{"host://elsewhere", false},
           Case{"ipc://localhost", false},
       }) {
    const RequestOrigin origin = bridge::classify_origin(url(c.origin), page);
    EXPECT_EQ(origin.kind == RequestOrigin::Kind::kLocal, c.local) << c.origin;
    // The classified origin keeps its full URL, path included, since grants for remote pages are
    // matched against a URL pattern later on.
    EXPECT_EQ(origin.url, url(c.origin));
  }
  // A development build's service origin.
  EXPECT_EQ(
      bridge::classify_origin(url("http://localhost:3001"), url("http://localhost:3001/desktop"))
          .kind,
      RequestOrigin::Kind::kLocal);
  // One digit of the port is the whole difference here: 3002 against the page's 3001 makes the
  // origin remote.
  EXPECT_EQ(
      bridge::classify_origin(url("http://localhost:3002"), url("http://localhost:3001/desktop"))
          .kind,
      RequestOrigin::Kind::kRemote);
}

// Equality has to hold over the whole length: neither a common prefix nor a common suffix is
// enough.
TEST(Admission, ComparesKeysExactly) {
  const std::string key(kKey);
  EXPECT_TRUE(bridge::invoke_keys_equal(key, key));
  // Near misses, in order: empty, first character missing, one character too many, first character
  // changed, last character in the other case, and the same characters reversed.
  for (const std::string& other :
       {std::string(""), key.substr(1), key + "x", "1" + key.substr(1), key.substr(0, 19) + "J",
        std::string(key.rbegin(), key.rend())}) {
    EXPECT_FALSE(bridge::invoke_keys_equal(other, key)) << other;
  }
  // The arguments swapped: an empty second key must not match just because there is nothing left
  // to compare.
  EXPECT_FALSE(bridge::invoke_keys_equal(key, ""));
}

// The group runs from "plugin:" to the first bar and the command from there to the next bar, so
// "plugin:window|set_title|tail" gives "window" and "set_title". The prefix is case-sensitive and
// needs its colon; without it the name is no group command and both parts stay empty.
TEST(Admission, SplitsCommandNames) {
  struct Case {
    const char* name;
    bool is_group;
    const char* group;
    const char* command;
  };
  for (const Case& c : {
           Case{"plugin:window|set_title", true, "window", "set_title"},
           Case{"plugin:window|set_title|tail", true, "window", "set_title"},
           Case{"plugin:window", true, "window", ""},
           Case{"plugin:|x", true, "", "x"},
           Case{"plugin", false, "", ""},
           Case{"my_command", false, "", ""},
           Case{"Plugin:window|x", false, "", ""},
       }) {
    const protocol::CommandName name = protocol::split_command_name(c.name);
    EXPECT_EQ(name.is_group, c.is_group) << c.name;
    EXPECT_EQ(name.group, c.group) << c.name;
    EXPECT_EQ(name.command, c.command) << c.name;
  }
}

catalogue::AccessAuthority granting_authority() {
  catalogue::CapabilitySet set;
  const ExecutionContext local_context{ExecutionContext::Kind::kLocal, {}};
  const ExecutionContext remote_context{ExecutionContext::Kind::kRemote, "https://*.example/*"};
  // Entries are keyed by the full name, prefix and bar included. The two entries fill different
  // label lists, and one matching list is enough: the webview "web-1" is granted although its
  // window is called "other".
  set.allowed_commands["plugin:window|set_title"] = {
      ResolvedCommand{local_context, {"main"}, {}},
      ResolvedCommand{remote_context, {}, {"web-*"}},
  };
  set.allowed_commands["plugin:window|close"] = {ResolvedCommand{local_context, {"*"}, {}}};
  // The denial carries a remote context, so it leaves the local grant for the same command
  // standing.
  set.denied_commands["plugin:window|close"] = {ResolvedCommand{remote_context, {"*"}, {}}};
  return catalogue::AccessAuthority({}, std::move(set));
}

TEST(Admission, LooksCommandsUpByContextAndLabelGlobs) {
  const auto authority = granting_authority();
  struct Case {
    const char* name;
    protocol::WebviewLabels labels;
    RequestOrigin origin;
    std::size_t granted;  // 0: no access
  };
  const Case cases[] = {
      {"plugin:window|set_title", {"main", "main"}, local(), 1},
      {"plugin:window|set_title", {"other", "web-1"}, local(), 0},
      {"plugin:window|set_title", {"other", "web-1"}, remote("https://a.example/x"), 1},
      {"plugin:window|set_title", {"main", "main"}, remote("https://a.example/x"), 0},
      {"plugin:window|set_title", {"other", "web-1"}, remote("https://a.other/x"), 0},
      {"plugin:window|set_title", {"other", "web-"}, remote("https://a.example/x"), 1},
      {"plugin:window|set_title", {"other", "xweb-1"}, remote("https://a.example/x"), 0},
      {"plugin:window|close", {"main", "main"}, local(), 1},
      // The denial wins for remote pages even where nothing is granted to them.
      {"plugin:window|close", {"main", "main"}, remote("https://a.example/x"), 0},
      {"plugin:window|minimize", {"main", "main"}, local(), 0},
  };
  for (const Case& c : cases) {
    const auto access = bridge::lookup_command(authority, c.name, c.labels, c.origin);
    // No access is counted as 0, so one number covers both refusal and how many entries matched.
    EXPECT_EQ(access ? access->size() : 0u, c.granted)
        << c.name << " " << c.labels.window << "/" << c.labels.webview << " "
        << c.origin.url.text();
  }
}

// Admission against the run's real catalogue and groups.
class AdmitTest : public ::testing::Test {
 protected:
  // The rules hold plain pointers into the app's authority and groups. The app is declared ahead
  // of them, so it is built first and destroyed last, and the pointers stay good for the length of
  // a test.
  AdmitTest() : app_(host::App::create(host::Builder(), context::build_context()).value()) {
    rules_.authority = app_.context().access_authority.get();
    rules_.invoke_key = std::string(kKey);
    rules_.page_location = url("https://tessaline.example/desktop");
    rules_.groups = &app_.groups();
    // Captures the fixture itself, so lines from several calls of run gather in one log until a
    // test clears it.
    rules_.log_line = [this](std::string_view line) { log_.emplace_back(line); };
  }

  struct Result {
    bridge::AdmissionOutcome outcome;
    std::optional<protocol::Answer> answer;
  };

  // Sends one request through both steps with empty labels. The defaults are a local origin, the
  // right key and no headers, so a test names only what it varies.
  Result run(std::string cmd, std::string origin = "https://tessaline.example",
             std::string key = std::string(kKey), protocol::HeaderMap headers = {}) {
    protocol::CommandRequest request{.cmd = std::move(cmd),
                                     .callback = 1,
                                     .error = 2,
                                     .origin = url(origin),
                                     .body = nlohmann::json::object(),
                                     .headers = std::move(headers),
                                     .invoke_key = std::move(key)};
    // The responder writes here by reference, so a group has to answer before admit returns. It
    // stays empty when nothing answers, which is how a dropped request differs from one answered
    // with an error.
    std::optional<protocol::Answer> answer;
    // Judged while the request is still whole: the next statement moves it away, and reading cmd,
    // key or origin after that would see moved-from strings.
    bridge::AdmissionVerdict verdict =
        bridge::judge(rules_, request.cmd, request.invoke_key, request.origin, {});
    const auto outcome =
        bridge::admit(rules_, {std::move(request), std::move(verdict)}, {},
                      protocol::Responder([&](protocol::Answer a) { answer = std::move(a); }));
    return {outcome, std::move(answer)};
  }

  host::App app_;
  bridge::AdmissionRules rules_;
  std::vector<std::string> log_;
};

// The run's catalogue grants none of these group commands, so being local does not help, and an
// unknown group gets the same refusal as a known one. A name without the prefix goes on to be not
// found. Error texts repeat the name as sent, which is why the empty name leaves two spaces in
// "Command  not found".
TEST_F(AdmitTest, RefusesEveryGroupCommandAndFindsNoOtherName) {
  using Outcome = bridge::AdmissionOutcome;
  struct Case {
    const char* cmd;
    const char* origin;
    Outcome outcome;
    std::string text;
  };
  const Case cases[] = {
      {"plugin:window|set_title", "https://tessaline.example", Outcome::kRefused,
       "Command plugin:window|set_title not allowed by ACL"},
      {"plugin:window|set_title", "https://other.example", Outcome::kRefused,
       "Command plugin:window|set_title not allowed by ACL"},
      {"plugin:webview|print", "host://localhost", Outcome::kRefused,
       "Command plugin:webview|print not allowed by ACL"},
      {"plugin:window|start_dragging", "https://tessaline.example", Outcome::kRefused,
       "Command plugin:window|start_dragging not allowed by ACL"},
      {"plugin:shell|open", "https://tessaline.example", Outcome::kRefused,
       "Command plugin:shell|open not allowed by ACL"},
      {"plugin:window|set_title|tail", "https://tessaline.example", Outcome::kRefused,
       "Command plugin:window|set_title|tail not allowed by ACL"},
      {"plugin:nosuch|x", "https://tessaline.example", Outcome::kRefused,
       "Command plugin:nosuch|x not allowed by ACL"},
      {"plugin:__HOST_CHANNEL__|other", "https://tessaline.example", Outcome::kRefused,
       "Command plugin:__HOST_CHANNEL__|other not allowed by ACL"},
      {"plugin:__HOST_CHANNEL__|fetch|x", "https://tessaline.example", Outcome::kRefused,
       "Command plugin:__HOST_CHANNEL__|fetch|x not allowed by ACL"},
      {"plugin", "https://tessaline.example", Outcome::kCommandNotFound,
       "Command plugin not found"},
      {"greet", "https://other.example", Outcome::kCommandNotFound, "Command greet not found"},
      {"", "https://tessaline.example", Outcome::kCommandNotFound, "Command  not found"},
      // The channel fetch is let through for any origin and answered by its group.
      {"plugin:__HOST_CHANNEL__|fetch", "https://other.example", Outcome::kDispatched,
       "missing channel id header"},
      {"plugin:__HOST_CHANNEL__|fetch", "host://localhost", Outcome::kDispatched,
       "missing channel id header"},
  };
  for (const Case& c : cases) {
    const Result result = run(c.cmd, c.origin);
    EXPECT_EQ(result.outcome, c.outcome) << c.cmd;
    // An empty answer is unequal to any error, so a request that was never answered fails here
    // too.
    EXPECT_EQ(result.answer, protocol::Answer::error(c.text)) << c.cmd;
  }
  // With an id the fetch gets past "missing channel id header" to "data not found", which shows
  // that the request's headers reach the group.
  protocol::HeaderMap headers;
  headers.add("Host-Channel-Id", "12345");
  EXPECT_EQ(run(std::string(protocol::kChannelFetchCommand), "https://other.example",
                std::string(kKey), headers)
                .answer,
            protocol::Answer::error("data not found"));
  // Refusals and unknown names are told to the page alone; a log line is kept for wrong keys.
  EXPECT_TRUE(log_.empty());
}

TEST_F(AdmitTest, DropsAWrongKeyWithOneLogLine) {
  const std::string run_key(kKey);
  for (const std::string& key : {"1" + run_key.substr(1), std::string(""), run_key + "x"}) {
    // Cleared for each key, so the count below is per request and not a running total.
    log_.clear();
    const Result result = run("plugin:window|set_title", "https://tessaline.example", key);
    EXPECT_EQ(result.outcome, bridge::AdmissionOutcome::kDropped);
    EXPECT_FALSE(result.answer.has_value());
    ASSERT_EQ(log_.size(), 1u);
    // This matters most for the last key, which is the run's key plus "x": echoing it unchanged
    // would write the real key to the log.
    EXPECT_EQ(log_[0].find(run_key), std::string::npos) << log_[0];
    EXPECT_EQ(log_[0].find('\n'), std::string::npos);
  }
  // Even a key refused by the channel-fetch exception is dropped.
  EXPECT_EQ(
      run(std::string(protocol::kChannelFetchCommand), "https://tessaline.example", "x").outcome,
      bridge::AdmissionOutcome::kDropped);
}

// Line breaks, control bytes and bytes above ASCII become \x and two hex digits, while quotes and
// backslashes get a backslash. The two bytes C3 A9 are therefore written as \xc3\xa9, not as one
// character.
TEST(WrongKeyLine, EscapesWhatWasReceivedAndNeverShowsTheRunKey) {
  const std::string line = bridge::wrong_key_line("plugin:x|y\n", "a\nb\"c\\\x1b[2J\xC3\xA9", kKey);
  EXPECT_EQ(line,
            "Tessaline: dropped the command request \"plugin:x|y\\x0a\": its invoke key did not "
            "match (received \"a\\x0ab\\\"c\\\\\\x1b[2J\\xc3\\xa9\")");
  // Here the command name is the key as well, so both values have to be redacted. Two keys in a
  // row give two markers, not one.
  const std::string containing =
      bridge::wrong_key_line(std::string(kKey), "x" + std::string(kKey) + std::string(kKey), kKey);
  EXPECT_EQ(containing.find(kKey), std::string::npos) << containing;
  EXPECT_NE(containing.find("x_redacted__redacted_"), std::string::npos) << containing;
}

TEST(WrongKeyLine, ShowsABoundedPartOfHugeValues) {
  // One byte can take four characters once escaped: the line must not grow with the input.
  const std::string huge_name(8 << 20, '\x01');
  const std::string huge_key(8 << 20, 'k');
  const std::string line = bridge::wrong_key_line(huge_name, huge_key, kKey);
  // Two values of at most 200 bytes at four characters each make 1600, and 200 more are left for
  // the wording: under 1800 characters for 16 MiB received.
  EXPECT_LT(line.size(), 2 * 4 * bridge::kLoggedValueBytes + 200) << line.size();
  EXPECT_EQ(line.find('\n'), std::string::npos);
  // The note gives the size received, 8 << 20 = 8388608, not the size shown. The key's note ends
  // in a second bracket because it stands inside "(received ...)".
  EXPECT_NE(line.find("\\x01\" (cut; 8388608 bytes in all)"), std::string::npos) << line;
  EXPECT_NE(line.find("kkk\" (cut; 8388608 bytes in all))"), std::string::npos) << line;

  // A value at the limit is shown whole; one byte more is cut.
  const std::string at_limit(bridge::kLoggedValueBytes, 'a');
  EXPECT_EQ(bridge::wrong_key_line("x", at_limit, kKey).find("cut"), std::string::npos);
  EXPECT_NE(bridge::wrong_key_line("x", at_limit + "a", kKey).find("(cut; 201 bytes in all)"),
            std::string::npos);

  // The run's key straddling the cut is still redacted, not shown in part.
  for (std::size_t before : {bridge::kLoggedValueBytes - 19, bridge::kLoggedValueBytes - 1,
                             bridge::kLoggedValueBytes - 10}) {
    // With a limit of 200 the key starts at byte 181, 199 or 190, leaving 19, 1 or 10 of its
    // characters before the cut.
    const std::string received = std::string(before, 'z') + std::string(kKey) + "tail";
    const std::string straddling = bridge::wrong_key_line("x", received, kKey);
    EXPECT_EQ(straddling.find(kKey.substr(0, 5)), std::string::npos) << straddling;
    // Needed beside the check above: with one key character before the cut, a leaked "0" would not
    // contain the five characters searched for. The marker has to stand directly at the cut.
    EXPECT_NE(straddling.find("_redacted_\" (cut;"), std::string::npos) << straddling;
  }

  // Keys whose ends can meet the marker or overlap themselves: the key never shows, the line
  // stays short.
  struct Case {
    std::string key;
    std::string received;
  };
  // Starts and ends with "a", so in the chain the last character of one key is the first of the
  // next: 1 + 100000 * 19 = 1900001 bytes of overlapping keys.
  const std::string overlapping = "abcdefghij012345678a";
  std::string chain = "a";
  for (int i = 0; i < 100000; ++i) chain += overlapping.substr(1);
  // The first two values are the key followed by the key without its first one or two characters,
  // so a marker ending in those characters would spell it again. The last one puts an overlapping
  // key across the cut, starting at byte 190.
  for (const Case& c : {
           Case{">bcdefghij0123456789", ">bcdefghij0123456789bcdefghij0123456789"},
           Case{"d>bcdefghij012345678", "d>bcdefghij012345678bcdefghij012345678"},
           Case{overlapping, chain},
           Case{overlapping, std::string(190, 'z') + chain},
       }) {
    // The same value is given as name and as key, since either place could show the run's key.
    const std::string line = bridge::wrong_key_line(c.received, c.received, c.key);
    EXPECT_EQ(line.find(c.key), std::string::npos) << line;
    EXPECT_LT(line.size(), 2 * 4 * bridge::kLoggedValueBytes + 200) << c.key;
  }
}

TEST(WrongKeyLine, EscapesCannotSpellTheKey) {
  // Z85 keys hold "x" and hex digits: the escape of a received byte plus the received text
  // after it can spell the key, so the line is redacted as it is written, and a key that
  // straddles the cut goes whole rather than leave its start.
  struct Case {
    std::string key;
    std::string cmd;
    std::string shown;
  };
  // One byte short of the limit, so whatever byte follows is the last one shown before the cut.
  const std::string ahead(199, 'z');
  // In the third character onwards of an escape the key can begin: byte 9A is written \x9a, and
  // with "Z4Tq..." after it the line would read 9aZ4Tq..., the key itself. Searching the received
  // bytes would not find it, as they hold no "9a".
  for (const Case& c : {
           // The hex digits of the second byte of a two-byte character start the key.
           Case{"9aZ4Tq.mK:v+R8w&yLp!",
                "\xC2\x9A"
                "Z4Tq.mK:v+R8w&yLp!",
                R"("\xc2\x_redacted_")"},
           Case{"x9aZ4Tq.mK:v+R8w&yLp",
                "\x9A"
                "Z4Tq.mK:v+R8w&yLp",
                R"("\_redacted_")"},
           Case{"aZ4Tq.mK:v+R8w&yLp!Q",
                "\x9A"
                "Z4Tq.mK:v+R8w&yLp!Q",
                R"("\x9_redacted_")"},
           Case{"9aZ4Tq.mK:v+R8w&yLp!",
                "\x19\x9A"
                "Z4Tq.mK:v+R8w&yLp!-",
                R"("\x19\x_redacted_-")"},
           // The byte whose escape starts the key is the last one before the cut.
           Case{"9aZ4Tq.mK:v+R8w&yLp!",
                ahead + "\x9A"
                        "Z4Tq.mK:v+R8w&yLp!",
                "\"" + ahead + R"(\x_redacted_")"},
           Case{"9aZ4Tq.mK:v+R8w&yLp!",
                ahead + "\x9A"
                        "Z4Tq.mK:v+R8w&yLp!tail",
                "\"" + ahead + R"(\x_redacted_" (cut; 222 bytes in all))"},
           Case{"9aZ4Tq.mK:v+R8w&yLp!",
                ahead.substr(1) + "\x9A"
                                  "Z4Tq.mK:v+R8w&yLp!",
                "\"" + ahead.substr(1) + R"(\x_redacted_")"},
           // Only the start of the key before the cut, the rest of it after: still no prefix.
           Case{"Z4Tq.mK:v+R8w&yLp!Qa", ahead + "Z4Tq.mK:v+R8w&yLp!Qa" + "\x01",
                "\"" + ahead + R"(_redacted_" (cut; 220 bytes in all))"},
           // An escape that only looks like the key's start shows as it is.
           Case{"9aZ4Tq.mK:v+R8w&yLp!",
                "\x9A"
                "Z4Tq",
                R"("\x9aZ4Tq")"},
       }) {
    const std::string line = bridge::wrong_key_line(c.cmd, "", c.key);
    // Compared whole, so the text around the marker is pinned too. A value of 199 + 1 + 18 = 218
    // bytes has no cut note when the redacted key was its end; with "tail" after it, bytes are
    // left out and the note says 222.
    EXPECT_EQ(line, "Tessaline: dropped the command request " + c.shown +
                        ": its invoke key did not match (received \"\")");
    EXPECT_EQ(line.find(c.key), std::string::npos) << line;
  }
}

// Covers what follows a passed access check: a group that handles the command, one that declines
// it, and a group that does not exist.
TEST(AdmitDispatch, HandsGrantedCommandsToTheirGroup) {
  auto authority = granting_authority();
  std::vector<std::string> seen;
  const protocol::GroupRegistry groups({
      protocol::CommandGroup{.name = "window",
                             .handle =
                                 [&](protocol::Invocation& invocation) {
                                   // Returning false without answering leaves the reply to admit,
                                   // which turns it into "Command close not found", naming the
                                   // bare command.
                                   if (invocation.command != "set_title") {
                                     return false;
                                   }
                                   // Records what the group was handed: the command without its
                                   // prefix, the window label, and the one grant that matched.
                                   seen.push_back(invocation.command + " " +
                                                  invocation.labels.window + " " +
                                                  std::to_string(invocation.access.size()));
                                   invocation.responder.respond(protocol::Answer::ok(nullptr));
                                   return true;
                                 }},
  });
  bridge::AdmissionRules rules{.authority = &authority,
                               .invoke_key = std::string(kKey),
                               .page_location = url("https://tessaline.example/desktop"),
                               .groups = &groups};
  const auto admit = [&](std::string cmd) {
    std::optional<protocol::Answer> answer;
    protocol::CommandRequest request{.cmd = std::move(cmd),
                                     .origin = url("https://tessaline.example"),
                                     .invoke_key = std::string(kKey)};
    const protocol::WebviewLabels labels{"main", "main"};
    bridge::AdmissionVerdict verdict =
        bridge::judge(rules, request.cmd, request.invoke_key, request.origin, labels);
    const auto outcome =
        bridge::admit(rules, {std::move(request), std::move(verdict)}, labels,
                      protocol::Responder([&](protocol::Answer a) { answer = std::move(a); }));
    return std::make_pair(outcome, answer);
  };
  EXPECT_EQ(admit("plugin:window|set_title"),
            std::make_pair(bridge::AdmissionOutcome::kDispatched,
                           std::optional(protocol::Answer::ok(nullptr))));
  EXPECT_EQ(seen, std::vector<std::string>{"set_title main 1"});
  EXPECT_EQ(admit("plugin:window|close"),
            std::make_pair(bridge::AdmissionOutcome::kCommandNotFound,
                           std::optional(protocol::Answer::error("Command close not found"))));

  // The rules point at this authority, so a change in place counts from the next call on. The
  // grant takes the command past the access check, leaving the missing group as the reason it
  // fails.
  authority.allowed_commands["plugin:tray|new"] = {
      ResolvedCommand{{ExecutionContext::Kind::kLocal, {}}, {"main"}, {}}};
  EXPECT_EQ(admit("plugin:tray|new"),
            std::make_pair(bridge::AdmissionOutcome::kGroupNotFound,
                           std::optional(protocol::Answer::error("plugin tray not found"))));

  // With an application manifest, application commands need a grant too.
  authority.has_app_manifest = true;
  // No entry names greet yet, so it stops at the access check and gets the refusal text.
  EXPECT_EQ(
      admit("greet"),
      std::make_pair(bridge::AdmissionOutcome::kRefused,
                     std::optional(protocol::Answer::error("Command greet not allowed by ACL"))));
  // The grant only opens the access check: greet belongs to no group, so it ends as not found
  // instead of refused.
  authority.allowed_commands["greet"] = {
      ResolvedCommand{{ExecutionContext::Kind::kLocal, {}}, {"main"}, {}}};
  EXPECT_EQ(admit("greet"),
            std::make_pair(bridge::AdmissionOutcome::kCommandNotFound,
                           std::optional(protocol::Answer::error("Command greet not found"))));
}

}  // namespace
